#include "browser/test_hooks/page_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <signal.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/test_hooks/page_test_hook_names.h"
#include "browser/page/offscreen_widget_view.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_names.h"
#include "browser/page/page_services.h"
#include "common/api/message_port.h"
#include "common/bindings/clone_serializer.h"
#include "ipc/runtime_interfaces.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "browser/session_context.h"
#include "browser/session_script_settings.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/spare_renderer.h"
#include "platform/content/devtools_agent_host.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::base::Value;
using platform::binding::ScriptArguments;

// Frame ids inside general event arguments become a dictionary; navigation events list the same
// two numbers flat instead.
platform::base::Value FrameValue(const PageFrameIds& ids) {
  Value::Dict dict;
  dict.Set(kPageHookProcessIdKey, ids.process_id);
  dict.Set(kPageHookRoutingIdKey, ids.routing_id);
  return Value(std::move(dict));
}

// Turns one event argument into a plain value that can be stored and cloned, with one overload for
// each kind of argument. A new alternative in PageEventValue needs its own overload here. A
// nullptr becomes an empty Value, so the argument keeps its position in the event.
Value ArgumentValue(const PageEventValue& value) {
  struct {
    Value operator()(std::nullptr_t) const { return Value(); }
    Value operator()(bool b) const { return Value(b); }
    Value operator()(int i) const { return Value(i); }
    Value operator()(const std::string& s) const { return Value(std::string_view(s)); }
    Value operator()(const std::u16string& s) const { return Value(std::u16string_view(s)); }
    Value operator()(const std::vector<std::string>& list) const {
      Value::List out;
      for (const std::string& s : list) out.Append(std::string_view(s));
      return Value(std::move(out));
    }
    Value operator()(const RenderProcessGoneDetails& d) const {
      Value::Dict dict;
      dict.Set(kProcessGoneReasonKey, std::string_view(d.reason));
      dict.Set(kProcessGoneExitCodeKey, d.exit_code);
      return Value(std::move(dict));
    }
    Value operator()(const PageFrameIds& ids) const { return FrameValue(ids); }
  } visitor;
  return std::visit(visitor, value);
}

// One page of the hooks: its platform page, the router of its events and
// the list they are recorded in.
class HookPage : public PageEventSink {
 public:
  // The flags go in with the creation parameters, so they have to be complete before the page is
  // made. The router gets this object as its sink and may report to it from then on.
  HookPage(SessionContext* context, uint32_t renderer_flags) {
    content::WebContents::CreateParams params(context);
    params.renderer_flags = renderer_flags;
    contents_ = content::WebContents::Create(params);
    router_ = std::make_unique<PageEventRouter>(contents_.get(), this);
  }
  // The router was given a bare pointer to the contents, so it goes first. Doing both here, before
  // the members' own destruction, also means that events_ and waiters_ still exist if something is
  // recorded during the teardown.
  ~HookPage() override {
    router_.reset();
    contents_.reset();
  }

  content::WebContents* contents() const { return contents_.get(); }
  const std::vector<Value>& events() const { return events_; }

  // A promise of the events from now until `until` (or the renderer's end).
  v8::Local<v8::Promise> Wait(v8::Isolate* isolate, std::string until) {
    // The current size marks where this waiter's events begin. With 5 events recorded, from is 5;
    // if 3 more come and the last one matches, the promise gets the events at 5, 6 and 7.
    Waiter waiter{std::move(until), events_.size(), PendingPromise(isolate)};
    // Taken before the waiter, and the promise in it, is moved into the list.
    v8::Local<v8::Promise> promise = waiter.promise.GetPromise();
    waiters_.push_back(std::move(waiter));
    return promise;
  }
  // Settles the newest waiter at once (nothing started).
  void SettleNewest() {
    // Takes the last waiter, so it fits only a caller that has just called Wait.
    if (waiters_.empty()) return;
    // Leaves the list before it is settled, so a later event can't settle the same promise again.
    Waiter waiter = std::move(waiters_.back());
    waiters_.pop_back();
    Settle(waiter);
  }

  // PageEventSink
  bool EmitPageEvent(std::string_view name, const PageEventArgs& args) override {
    // An event is stored as one flat list, the name first and then the arguments in their order,
    // which is the form pageEvents hands out.
    Value::List event;
    event.Append(name);
    for (const PageEventValue& value : args) event.Append(ArgumentValue(value));
    Record(name, Value(std::move(event)));
    // The answer is false for each event: the hooks only record and never act on an event
    // themselves.
    return false;
  }
  // Puts the fields at fixed places: name, URL, same document, main frame, process id, routing id.
  // Tests read them by index, so a new field belongs at the end.
  bool EmitPageNavigationEvent(std::string_view name, const NavigationEventInfo& info) override {
    Value::List event;
    event.Append(name);
    event.Append(std::string_view(info.url));
    event.Append(info.is_same_document);
    event.Append(info.is_main_frame);
    event.Append(info.frame.process_id);
    event.Append(info.frame.routing_id);
    Record(name, Value(std::move(event)));
    return false;
  }
  void EmitAudioStateEvent(bool audible) override {
    // Goes through EmitPageEvent so that the change is recorded, and can settle a waiter, like any
    // other event: the name and then one boolean.
    PageEventArgs args = {audible};
    EmitPageEvent(kPageAudioStateEvent, args);
  }
  void EmitLoadWarning(const std::string& message) override {
    Value::List event;
    event.Append(kPageHookWarningEvent);
    event.Append(std::string_view(message));
    // The pseudo event's name is passed on as well, so a script can wait for a warning by that
    // name.
    Record(kPageHookWarningEvent, Value(std::move(event)));
  }

 private:
  // One pending Wait call: the event name it ends on, the index of the first event it reports, and
  // the promise to settle.
  struct Waiter {
    std::string until;
    size_t from = 0;
    PendingPromise promise;
  };

  void Record(std::string_view name, Value event) {
    // Stored before the waiters are looked at, so the event that ends a wait is itself the last
    // one in the result.
    events_.push_back(std::move(event));
    // The end of the renderer settles every waiter whatever name it waits for, since the awaited
    // event may never come from a dead renderer. A test has to look at the last event to see which
    // of the two happened.
    const bool gone = name == kPageRenderProcessGoneEvent;
    for (size_t i = 0; i < waiters_.size();) {
      if (name == waiters_[i].until || gone) {
        Waiter waiter = std::move(waiters_[i]);
        // The next waiter moves into place i, so i stays as it is here and grows only in the other
        // branch. With waiters A and B both matching, A is erased at 0 and B is then found at 0.
        waiters_.erase(waiters_.begin() + static_cast<std::ptrdiff_t>(i));
        Settle(waiter);
      } else {
        ++i;
      }
    }
  }

  void Settle(Waiter& waiter) {
    Value::List list;
    // Clones, because events_ keeps the full history for pageEvents and several waiters may report
    // the same event.
    for (size_t i = waiter.from; i < events_.size(); ++i) list.Append(events_[i].Clone());
    waiter.promise.ResolveWithConverted(Value(std::move(list)));
  }

  std::unique_ptr<content::WebContents> contents_;
  std::unique_ptr<PageEventRouter> router_;
  std::vector<Value> events_;
  std::vector<Waiter> waiters_;
};

// Owns the pages by their script id. The map is allocated once and never deleted, so pages still
// open at exit are not torn down by a static destructor.
std::map<int, std::unique_ptr<HookPage>>& Pages() {
  static auto* pages = new std::map<int, std::unique_ptr<HookPage>>();
  return *pages;
}

// Takes the next argument as a page id. A missing id and an unknown one both throw the TypeError
// here, so callers just return on null and must not throw again. The pointer is borrowed from
// Pages() and ends with pageDestroy.
HookPage* TakePage(ScriptArguments* args) {
  int id = 0;
  if (!args->GetNext(&id)) {
    args->ThrowTypeError(kPageHookArgumentError);
    return nullptr;
  }
  auto it = Pages().find(id);
  if (it == Pages().end()) {
    args->ThrowTypeError(kPageHookArgumentError);
    return nullptr;
  }
  return it->second.get();
}

// The fallback covers three cases: no preferences at all, a missing key, and a value that is not a
// boolean. An explicit false is therefore different from a missing key.
bool PreferenceOn(const Value::Dict* prefs, std::string_view key, bool fallback) {
  if (!prefs) return fallback;
  std::optional<bool> value = prefs->FindBool(key);
  return value.value_or(fallback);
}

void OffscreenHardwareFrames(bool on) { OffscreenWidgetView::SetHardwareFramesForTesting(on); }

void PageCreate(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> options_value;
  Value options;
  // Only an object that can't be converted is an error. A missing argument or one that is no
  // object leaves options empty, and the defaults apply.
  if (args->TakeNext(&options_value) && options_value->IsObject() &&
      !platform::binding::ConvertFromV8(isolate, options_value, &options)) {
    return args->ThrowTypeError(kPageHookArgumentError);
  }
  // Null when no options were given. The page then gets the flags whose fallback is true:
  // JavaScript, context isolation, spellcheck and web security, and the sandbox too, as neither
  // Node.js setting is on.
  const Value::Dict* dict = options.is_dict() ? &options.GetDict() : nullptr;
  // Without a partition option the empty string is passed on, which picks the default session.
  v8::Local<v8::Value> partition = v8::String::Empty(isolate);
  if (dict) {
    if (const std::string* text = dict->FindString(kPagePartitionOption))
      partition = platform::binding::ConvertToV8(isolate, *text);
  }
  SessionContext* context = SessionFromHookArgument(isolate, partition, v8::Undefined(isolate));
  // No page is made and no id is used up when there is no session.
  if (!context) return;
  const Value::Dict* prefs = dict ? dict->FindDict(kPageWebPreferencesOption) : nullptr;
  uint32_t flags = 0;
  if (PreferenceOn(prefs, kPageJavascriptPreference, true)) flags |= content::kRendererFlagJavaScript;
  if (PreferenceOn(prefs, kPageNodeIntegrationPreference, false))
    flags |= content::kRendererFlagNodeIntegration;
  if (PreferenceOn(prefs, kPageContextIsolationPreference, true))
    flags |= content::kRendererFlagContextIsolation;
  // Read once because it decides two flags: its own, and the sandbox's fallback. With it on and no
  // sandbox key the page is not sandboxed; with sandbox set to true as well, both flags are set.
  const bool node_in_worker = PreferenceOn(prefs, kNodeInWorkerPreference, false);
  // As the page's preferences decide it: the explicit choice, else
  // sandboxed unless Node.js runs in the page or its workers.
  if (PreferenceOn(prefs, kPageSandboxPreference,
                   !PreferenceOn(prefs, kPageNodeIntegrationPreference, false) && !node_in_worker))
    flags |= content::kRendererFlagSandbox;
  if (PreferenceOn(prefs, kNodeInSubFramesPreference, false))
    flags |= content::kRendererFlagNodeIntegrationInSubFrames;
  if (node_in_worker) flags |= content::kRendererFlagNodeIntegrationInWorker;
  if (PreferenceOn(prefs, kSpellcheckPreference, true)) flags |= content::kRendererFlagSpellcheck;
  if (PreferenceOn(prefs, kPageWebSecurityPreference, true))
    flags |= content::kRendererFlagWebSecurity;
  if (PreferenceOn(prefs, kPageOffscreenPreference, false)) flags |= content::kRendererFlagOffscreen;
  if (dict && dict->FindBool(kPageTestIpcOption).value_or(false))
    flags |= content::kRendererFlagTestIpc;
  // Ids start at 1 and are not used again, so the id of a destroyed page can't come to mean a
  // newer one.
  static int next_id = 1;
  const int id = next_id++;
  Pages()[id] = std::make_unique<HookPage>(context, flags);
  // The page's preferences as a page object's would be (which frames may
  // send page traffic, say).
  v8::Local<v8::Value> prefs_value;
  // Reads the script object again, since PagePreferences takes a script dictionary and not the
  // converted copy used for the flags. Without an object under this key no PagePreferences are
  // created here. options_value is empty when the call had no argument, so that is checked first.
  if (!options_value.IsEmpty() && options_value->IsObject() &&
      options_value.As<v8::Object>()
          ->Get(isolate->GetCurrentContext(),
                platform::binding::StringToSymbol(isolate, kPageWebPreferencesOption))
          .ToLocal(&prefs_value) &&
      prefs_value->IsObject()) {
    PagePreferences::Create(Pages()[id]->contents(),
                            ScriptDictionary(isolate, prefs_value.As<v8::Object>()));
  }
  args->Return(id);
}

// Reads the optional event name, so the arguments before it must have been taken already. A
// missing or empty name means the stop-loading event.
std::string TakeUntil(ScriptArguments* args) {
  std::string until;
  if (!args->GetNext(&until) || until.empty()) until = std::string(kPageStopLoadingEvent);
  return until;
}

void PageLoad(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  std::string url;
  if (!args->GetNext(&url)) return args->ThrowTypeError(kPageHookArgumentError);
  // The wait begins before the load, so events raised inside LoadUrlInPage count as well.
  v8::Local<v8::Promise> promise = page->Wait(args->isolate(), TakeUntil(args));
  // When nothing was started no stop event would follow, so the promise is settled at once with
  // what the attempt itself recorded, such as a warning.
  if (!LoadUrlInPage(page->contents(), page, url, {})) page->SettleNewest();
  args->Return(v8::Local<v8::Value>(promise));
}

void PageReload(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  // Registered before Reload for the same reason as in PageLoad. The result of the reload is not
  // looked at, so only an event settles this promise.
  v8::Local<v8::Promise> promise = page->Wait(args->isolate(), TakeUntil(args));
  page->contents()->GetController().Reload(content::ReloadType::kNormal, false);
  args->Return(v8::Local<v8::Value>(promise));
}

// Looks only at events from now on. If the named event is already recorded, the promise waits for
// the next one; pageEvents shows the earlier ones.
void PageWaitFor(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  std::string name;
  if (!args->GetNext(&name)) return args->ThrowTypeError(kPageHookArgumentError);
  args->Return(v8::Local<v8::Value>(page->Wait(args->isolate(), name)));
}

void PageEvents(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  Value::List list;
  // Copies the history and leaves it in place, so a second call returns the same events and any
  // newer ones.
  for (const Value& event : page->events()) list.Append(event.Clone());
  args->Return(Value(std::move(list)));
}

// The host of the primary main frame at this moment, or null without such a frame. It is looked up
// for each call and not kept.
content::RenderProcessHost* MainProcess(HookPage* page) {
  content::RenderFrameHost* main = page->contents()->GetPrimaryMainFrame();
  return main ? main->GetProcess() : nullptr;
}

void PageKillRenderer(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  // The signal used when the script names none.
  int signal = SIGKILL;
  args->GetNext(&signal);
  content::RenderProcessHost* process = MainProcess(page);
  // False means no signal was sent, because no process was running. True means only that it was
  // sent; the end itself shows up as the renderer-gone event.
  if (!process || !process->IsInitializedAndNotDead()) return args->Return(false);
  process->Kill(signal);
  args->Return(true);
}

void PageRendererPid(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  content::RenderProcessHost* process = MainProcess(page);
  args->Return(process ? process->GetProcessId() : 0);
}

// One round trip after another, each timed, until `left` is 0.
void NextRoundTrip(platform::base::WeakPtr<content::RenderProcessHost> process, int left,
                   std::shared_ptr<std::vector<double>> times, PendingPromise promise) {
  // Ends the chain when enough answers came, when a ping failed, or when the host is gone. The
  // promise resolves in each case, so a test has to compare the number of times with the number it
  // asked for.
  if (left == 0 || !process) {
    Value::List list;
    for (double t : *times) list.Append(t);
    promise.ResolveWithConverted(Value(std::move(list)));
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  content::RenderProcessHost* host = process.get();
  // The next ping starts only in this one's callback, so requests never overlap. The callback
  // holds the host weakly because it may go between two pings, while the shared vector carries the
  // times along the chain.
  host->Ping(platform::base::BindOnce(
      [](platform::base::WeakPtr<content::RenderProcessHost> process, int left,
         std::shared_ptr<std::vector<double>> times, PendingPromise promise,
         std::chrono::steady_clock::time_point start, bool answered) {
        if (answered) {
          times->push_back(std::chrono::duration<double, std::micro>(
                               std::chrono::steady_clock::now() - start)
                               .count());
        }
        // An unanswered ping sets left to 0, which makes the next call finish. Of 3 trips with the
        // second unanswered, the result is a list of one time.
        NextRoundTrip(process, answered ? left - 1 : 0, times, std::move(promise));
      },
      process, left, times, std::move(promise), start));
}

void PageRendererRoundTrips(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  int count = 0;
  // Zero is allowed and gives an empty list without a ping. A negative count has to be refused
  // here, as it would never count down to 0.
  if (!args->GetNext(&count) || count < 0) return args->ThrowTypeError(kPageHookArgumentError);
  PendingPromise promise(args->isolate());
  v8::Local<v8::Promise> handle = promise.GetPromise();
  content::RenderProcessHost* process = MainProcess(page);
  // Without a main process the empty weak pointer makes the first call resolve with an empty list.
  NextRoundTrip(process ? process->GetWeakPtr() : platform::base::WeakPtr<content::RenderProcessHost>(),
                count, std::make_shared<std::vector<double>>(), std::move(promise));
  args->Return(v8::Local<v8::Value>(handle));
}

// Answers with a host's pid once it has one (0 if it ends or goes first),
// then deletes itself.
class LaunchWaiter : public content::RenderProcessHostObserver {
 public:
  // Starts to observe at once. The object has to be made with new, since Answer deletes it.
  LaunchWaiter(content::RenderProcessHost* host, PendingPromise promise)
      : host_(host), promise_(std::move(promise)) {
    host_->AddObserver(this);
  }

 private:
  void RenderProcessReady(content::RenderProcessHost* host) override {
    Answer(host->GetProcessId());
  }
  void RenderProcessExited(content::RenderProcessHost*, platform::base::TerminationStatus,
                           int) override {
    Answer(0);
  }
  // Ends the wait while the host can still be asked to drop its observer, so host_ is not used
  // after the host is gone.
  void RenderProcessHostDestroyed(content::RenderProcessHost*) override { Answer(0); }
  // Each of the three notifications ends here. The observer is removed first, so a later
  // notification, such as the destruction after an exit, can't settle the promise a second time.
  void Answer(int pid) {
    host_->RemoveObserver(this);
    promise_.ResolveWithConverted(Value(pid));
    // Not from inside the host's notification loop.
    platform::base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(
        FROM_HERE, std::unique_ptr<LaunchWaiter>(this));
  }

  content::RenderProcessHost* const host_;
  PendingPromise promise_;
};

void SpareRendererPid(ScriptArguments* args) {
  PendingPromise promise(args->isolate());
  v8::Local<v8::Promise> handle = promise.GetPromise();
  content::RenderProcessHost* spare = content::SpareRenderer::Get().host();
  // Three cases: no live spare gives 0 at once, a ready one gives its pid at once, and one still
  // starting gets a LaunchWaiter that answers later and owns itself.
  if (!spare || !spare->IsInitializedAndNotDead())
    promise.ResolveWithConverted(Value(0));
  else if (spare->IsReady())
    promise.ResolveWithConverted(Value(spare->GetProcessId()));
  else
    new LaunchWaiter(spare, std::move(promise));
  args->Return(v8::Local<v8::Value>(handle));
}

void SpareRendererIdle(ScriptArguments* args) {
  PendingPromise promise(args->isolate());
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // The waiting is left to SpareRenderer; the callback only passes its pid on to the promise.
  content::SpareRenderer::Get().WhenIdle(platform::base::BindOnce(
      [](PendingPromise promise, int pid) { promise.ResolveWithConverted(Value(pid)); },
      std::move(promise)));
  args->Return(v8::Local<v8::Value>(handle));
}

void PageExecute(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  std::string code;
  int world = 0;
  bool gesture = false;
  if (!args->GetNext(&code)) return args->ThrowTypeError(kPageHookArgumentError);
  // Both are optional: without them the script runs in world 0 and without a user gesture.
  args->GetNext(&world);
  args->GetNext(&gesture);
  PendingPromise promise(args->isolate());
  v8::Local<v8::Promise> handle = promise.GetPromise();
  content::RenderFrameHost* main = page->contents()->GetPrimaryMainFrame();
  // Answers with a rejected promise and not a thrown error, so the script handles it like a
  // renderer that goes while the code runs.
  if (!main) {
    promise.RejectWithErrorMessage(kPageHookArgumentError);
    return args->Return(v8::Local<v8::Value>(handle));
  }
  main->ExecuteJavaScriptInWorld(
      platform::base::UTF8ToUTF16(code), world, gesture, /*await_promise=*/true,
      platform::base::BindOnce(
          [](PendingPromise promise, content::ExecuteScriptResult result) {
            // Only a lost renderer rejects. A script that throws still resolves, with the
            // exception flag and the error's name and message in the list.
            if (result.renderer_gone) {
              promise.RejectWithErrorMessage(kPageHookArgumentError);
              return;
            }
            // The order is what tests index into: exception, isError, value, errorName,
            // errorMessage.
            Value::List list;
            list.Append(result.exception);
            list.Append(result.is_error);
            list.Append(std::move(result.value));
            list.Append(result.error_name);
            list.Append(result.error_message);
            promise.ResolveWithConverted(Value(std::move(list)));
          },
          std::move(promise)));
  args->Return(v8::Local<v8::Value>(handle));
}

// Asks the contents for their present state and does not search the recorded events, so an old
// renderer-gone event alone doesn't make it true.
void PageCrashed(ScriptArguments* args) {
  if (HookPage* page = TakePage(args)) args->Return(page->contents()->IsCrashed());
}

void PageDestroy(ScriptArguments* args) {
  int id = 0;
  if (!args->GetNext(&id)) return args->ThrowTypeError(kPageHookArgumentError);
  auto it = Pages().find(id);
  // An unknown id is ignored here, unlike in TakePage, so destroying a page twice is harmless to a
  // test's cleanup.
  if (it == Pages().end()) return;
  // Moved out so that the map entry is gone before the page is destroyed at the end of the
  // function. Anything that runs during the teardown then can't find the page by its id.
  std::unique_ptr<HookPage> page = std::move(it->second);
  Pages().erase(it);
}

void PageObject(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  WebPage::Wrapped wrapped = WebPage::FromOrCreate(args->isolate(), page->contents());
  // With an empty wrapper no return value is set, so the script gets undefined.
  if (!wrapped.wrapper.IsEmpty()) args->Return(v8::Local<v8::Value>(wrapped.wrapper));
}

// A RendererApi connection to the page's main frame; unbound when there is
// no live frame.
platform::ipc::Remote<wire::RendererApi> ConnectMainFrame(HookPage* page) {
  platform::ipc::Remote<wire::RendererApi> remote;
  content::RenderFrameHost* main = page->contents()->GetPrimaryMainFrame();
  if (!main || !main->IsRenderFrameLive()) return remote;
  // One end goes to the renderer, addressed by the frame's routing id and the interface name; the
  // other is bound here for sending.
  auto [pending_remote, receiver] = platform::ipc::CreateInterfacePipe<wire::RendererApi>();
  if (!pending_remote.is_valid()) return remote;
  main->GetProcess()->BindFrameInterface(main->GetRoutingID(),
                                         std::string(wire::RendererApi::kName),
                                         receiver.PassPipe());
  remote.Bind(std::move(pending_remote));
  return remote;
}

// The page's connection, made on first use and kept, so that the hooks'
// messages keep their order.
platform::ipc::Remote<wire::RendererApi>* MainFrameRemote(HookPage* page) {
  static auto* remotes = new std::map<HookPage*, platform::ipc::Remote<wire::RendererApi>>();
  auto& remote = (*remotes)[page];
  // A first use, or a connection that has ended, leads to a new one. Order holds only within one
  // connection, not between an old one and its replacement.
  if (!remote.is_connected()) remote = ConnectMainFrame(page);
  // Null tells the caller that no connection could be made, so nothing can be sent.
  return remote.is_bound() ? &remote : nullptr;
}

void PageSend(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  std::string channel;
  v8::Local<v8::Value> value;
  if (!args->GetNext(&channel) || !args->TakeNext(&value))
    return args->ThrowTypeError(kPageHookArgumentError);
  bool internal = false;
  args->GetNext(&internal);
  platform::ipc::CloneableMessage message;
  // A value that can't be serialized ends the call before a connection is made, and the hook
  // returns no value instead of false.
  if (!SerializeValue(args->isolate(), value, &message)) return;
  platform::ipc::Remote<wire::RendererApi>* remote = MainFrameRemote(page);
  if (!remote) return args->Return(false);
  (*remote)->SendMessage(internal, std::move(channel), std::move(message));
  // True says that the message was handed to the connection, not that the page has received it.
  args->Return(true);
}

void PageSendPorts(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  std::string channel;
  v8::Local<v8::Value> value;
  int count = 0;
  if (!args->GetNext(&channel) || !args->TakeNext(&value) || !args->GetNext(&count) || count < 0)
    return args->ThrowTypeError(kPageHookArgumentError);
  platform::ipc::CloneableMessage message;
  if (!SerializeValue(args->isolate(), value, &message)) return;
  std::vector<platform::ipc::MessagePortChannel> kept;
  // Each round makes one pipe and splits it: one end stays in this process, the other travels with
  // the message. A count of 2 gives 2 kept ends and 2 sent ones, and 0 sends the message without
  // any added port.
  for (int i = 0; i < count; ++i) {
    auto [ours, theirs] = CreateMessagePortPipe();
    kept.emplace_back(std::move(ours));
    message.ports.emplace_back(std::move(theirs));
  }
  platform::ipc::Remote<wire::RendererApi>* remote = MainFrameRemote(page);
  if (!remote) return;
  (*remote)->SendPostMessage(std::move(channel), std::move(message));
  // Wraps the kept ends as script ports only after the message went out, so the script gets no
  // ports when there was no connection.
  AppMessagePort::PortList ports =
      AppMessagePort::CreateFromTransferred(args->isolate(), std::move(kept));
  v8::Local<v8::Context> context = args->isolate()->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(args->isolate(), static_cast<int>(ports.size()));
  for (size_t i = 0; i < ports.size(); ++i)
    list->Set(context, static_cast<uint32_t>(i), ports[i].first).Check();
  args->Return(v8::Local<v8::Value>(list));
}

// Stands in for the session object's preload list, which sessions' script
// API will set.
void PageSetSessionPreloads(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> partition;
  std::vector<std::string> paths;
  if (!args->TakeNext(&partition) || !partition->IsString() || !args->GetNext(&paths))
    return args->ThrowTypeError(kPageHookArgumentError);
  SessionContext* context = SessionFromHookArgument(isolate, partition, v8::Undefined(isolate));
  if (!context) return;
  // Comes before the loop because the loop uses the result of FromContext without a null check.
  SessionScriptSettings::AttachTo(context);
  for (const std::string& path : paths)
    SessionScriptSettings::FromContext(context)->paths.emplace_back(path);
}

// The commands the pages' agent hosts got from their clients, by page.
std::map<content::WebContents*, std::vector<std::string>>& DevToolsCommands() {
  static auto* commands = new std::map<content::WebContents*, std::vector<std::string>>();
  return *commands;
}

void PageDevToolsCommands(ScriptArguments* args) {
  HookPage* page = TakePage(args);
  if (!page) return;
  Value::List list;
  // Looking up a page without commands adds an empty list for it, so the script gets an empty
  // array. Reading doesn't clear the commands.
  for (const std::string& command : DevToolsCommands()[page->contents()]) list.Append(command);
  args->Return(Value(std::move(list)));
}

void InstallHooks(v8::Local<v8::Object> exports) {
  content::DevToolsAgentHost::SetCommandObserverForTesting(
      [](content::DevToolsAgentHost* host, std::string_view message) {
        if (content::WebContents* contents = host->GetWebContents())
          DevToolsCommands()[contents].emplace_back(message);
      });
  SetModuleFunction(exports, kPageDevToolsCommandsHook, &PageDevToolsCommands);
  SetModuleFunction(exports, kPageCreateHook, &PageCreate);
  SetModuleFunction(exports, kOffscreenHardwareFramesHook, &OffscreenHardwareFrames);
  SetModuleFunction(exports, kPageLoadHook, &PageLoad);
  SetModuleFunction(exports, kPageReloadHook, &PageReload);
  SetModuleFunction(exports, kPageWaitForHook, &PageWaitFor);
  SetModuleFunction(exports, kPageEventsHook, &PageEvents);
  SetModuleFunction(exports, kPageKillRendererHook, &PageKillRenderer);
  SetModuleFunction(exports, kPageRendererPidHook, &PageRendererPid);
  SetModuleFunction(exports, kPageRendererRoundTripsHook, &PageRendererRoundTrips);
  SetModuleFunction(exports, kPageExecuteHook, &PageExecute);
  SetModuleFunction(exports, kSpareRendererPidHook, &SpareRendererPid);
  SetModuleFunction(exports, kSpareRendererIdleHook, &SpareRendererIdle);
  SetModuleFunction(exports, kPageCrashedHook, &PageCrashed);
  SetModuleFunction(exports, kPageDestroyHook, &PageDestroy);
  SetModuleFunction(exports, kPageObjectHook, &PageObject);
  SetModuleFunction(exports, kPageSendHook, &PageSend);
  SetModuleFunction(exports, kPageSendPortsHook, &PageSendPorts);
  SetModuleFunction(exports, kPageSetSessionPreloadsHook, &PageSetSessionPreloads);
}

}  // namespace

// Registers the installer and nothing more; the command observer too is set only when InstallHooks
// runs.
void InstallPageTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Lets callers use the same name in a build without test hooks, where it does nothing.
void InstallPageTestHooks() {}
}  // namespace brivanel

#endif
