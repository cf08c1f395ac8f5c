// The page object's bound members, in their binding order, with the
// conversions that serve only them.
#include <fcntl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include <v8.h>

#include "browser/api/download_request.h"
#include "browser/api/page/frame_object.h"
#include "browser/api/page_save_job.h"
#include "browser/api/page_save_names.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_bindings.h"
#include "browser/api/page/web_page_events.h"
#include "browser/api/page/web_page_module_names.h"
#include "browser/api/page/web_page_print.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/ui/devtools_embedder_view.h"
#include "browser/session_context.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/request_body_converter.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/file_path.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/binding/converter.h"
#include "platform/content/desktop_streams_registry.h"
#include "platform/content/devtools_agent_host.h"
#include "platform/content/names.h"
#include "browser/api/window/top_level_window.h"
#include "common/bindings/input_event_converter.h"
#include "common/bindings/script_object_base.h"
#include "platform/content/download/download_manager.h"
#include "platform/content/memory_instrumentation.h"
#include "browser/page/page_services.h"
#include "browser/ui/drag_utils.h"
#include "common/api/script_image.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/value_converter.h"
#include "common/node/names.h"
#include "common/node/process_bindings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/render_process_host.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/referrer_policy.h"

namespace brivanel {

namespace content = platform::content;

// Gives the script text for a disposition number. Five numbers have a text of their own; any other
// number, known to the platform or not, comes out as kDispositionOther, so callers get a usable
// text whatever they pass. A disposition that script must tell apart needs its own case here.
std::string_view WindowOpenDispositionText(int disposition) {
  switch (disposition) {
    case kDispositionNewForegroundTabValue:
      return kDispositionForegroundTab;
    case kDispositionNewBackgroundTabValue:
      return kDispositionBackgroundTab;
    case kDispositionNewPopupValue:
      return kDispositionNewPopup;
    case kDispositionNewWindowValue:
      return kDispositionNewWindow;
    case kDispositionSaveToDiskValue:
      return kDispositionSaveToDisk;
    default:
      return kDispositionOther;
  }
}

v8::Local<v8::Value> WindowOpenDispositionToV8(v8::Isolate* isolate, int disposition) {
  return platform::binding::StringToV8(isolate, WindowOpenDispositionText(disposition));
}

// ---- Saving the page --------------------------------------------------------------

// The save format argument of the save method.
struct SavePageFormat {
  // The default stands when the conversion fails: V8ToSavePageFormat writes its result on a full
  // match and otherwise leaves this field alone.
  content::SavePageType type = content::SavePageType::kHtmlOnly;
};

// Turns a script string into a save type, ignoring ASCII case. Returns false, with *out untouched,
// for an empty handle, a value that is not a string, or a text that is none of the three format
// names. Numbers and objects are refused rather than turned into strings first.
bool V8ToSavePageFormat(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        content::SavePageType* out) {
  if (value.IsEmpty() || !value->IsString()) return false;
  v8::String::Utf8Value utf8(isolate, value);
  // The UTF-8 copy can fail and then holds a null pointer, which must not reach the std::string
  // constructor below.
  if (!*utf8) return false;
  // The explicit length keeps embedded NUL characters in the text. A format name followed by a NUL
  // and more characters therefore stays longer than the name and does not match.
  std::string text(*utf8, utf8.length());
  // A to Z only: other bytes, non-ASCII ones too, stay as they are.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  struct Entry {
    std::string_view text;
    content::SavePageType type;
  };
  // Sorted by text in ascending byte order, since the lookup below is a binary search: an entry
  // placed out of order could be missed. The names must also be lower case, because the input has
  // been folded by now, for example 'M' (77) + 32 = 109, 'm'.
  static constexpr Entry kFormats[] = {
      {kSaveFormatComplete, content::SavePageType::kComplete},
      {kSaveFormatHtmlOnly, content::SavePageType::kHtmlOnly},
      {kSaveFormatMhtml, content::SavePageType::kMhtml},
  };
  const Entry* found = std::lower_bound(std::begin(kFormats), std::end(kFormats), text,
                                        [](const Entry& e, const std::string& t) { return e.text < t; });
  // lower_bound gives the first entry not less than the text, which may be a different name or the
  // end of the table. Both are ruled out before the entry is used, and the end check has to come
  // first.
  if (found == std::end(kFormats) || found->text != text) return false;
  *out = found->type;
  return true;
}

}  // namespace brivanel

namespace platform::binding {
// Lets a bound function take SavePageFormat as a plain parameter, as SavePage does. The
// specialization has to live in the converter's namespace and be seen before BuildPrototype binds
// SavePage, which is why the brivanel namespace is closed and opened again around it.
template <>
struct Converter<brivanel::SavePageFormat> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, brivanel::SavePageFormat* out) {
    return brivanel::V8ToSavePageFormat(isolate, value, &out->type);
  }
};
}  // namespace platform::binding

namespace brivanel {
namespace {

// Starts a save of the page and returns a promise for its outcome. A relative path is reported by
// rejecting the promise, not by throwing, so script handles that error in the same place as a
// failed save.
v8::Local<v8::Value> SavePage(WebPage* page, v8::Isolate* isolate, platform::base::FilePath path,
                              SavePageFormat format) {
  PendingPromise promise(isolate);
  // Taken before the promise is moved into the job; afterwards the local PendingPromise can no
  // longer give the handle that is returned to script.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  if (!path.IsAbsolute()) {
    promise.RejectWithErrorMessage(kSavePathNotAbsoluteError);
    return handle;
  }
  // The job owns itself from here and settles the promise.
  (new PageSaveJob(page->web_contents(), std::move(promise)))->Start(path, format.type);
  return handle;
}

}  // namespace

// ---- Heap snapshots ---------------------------------------------------------------

namespace {

// Owned by the renderer's reply: the connection stays open until the
// answer, and a reply dropped unanswered (the renderer went) still settles
// the promise, rejected.
class HeapSnapshotReply {
 public:
  HeapSnapshotReply(platform::ipc::Remote<wire::RendererApi> remote, PendingPromise promise)
      : remote_(std::move(remote)), promise_(std::move(promise)) {}
  // Runs when the reply callback is destroyed, whether or not it was called. After Settle there is
  // nothing left to do; otherwise the promise is moved into the posted task, because this object
  // is gone by the time the task runs.
  ~HeapSnapshotReply() {
    if (settled_) return;
    // Dropped inside the connection's teardown: reject from a task of
    // its own, where script may run.
    platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, platform::base::BindOnce(
                       [](PendingPromise promise) {
                         // The same message as a failure reported by the renderer, so script
                         // cannot tell a lost renderer from an unsuccessful snapshot.
                         promise.RejectWithErrorMessage(kHeapSnapshotFailedError);
                       },
                       std::move(promise_)));
  }

  // Called with the renderer's answer. The flag is set before the promise is touched, so the
  // destructor that follows sees the object as settled and posts no second rejection. The promise
  // is moved to a local first, which leaves this object without one while it is being resolved or
  // rejected.
  void Settle(bool success) {
    settled_ = true;
    PendingPromise promise = std::move(promise_);
    if (success)
      promise.Resolve();
    else
      promise.RejectWithErrorMessage(kHeapSnapshotFailedError);
  }

 private:
  // Not used after construction, but it must stay a member: holding it is what keeps the
  // connection open while the answer is pending.
  platform::ipc::Remote<wire::RendererApi> remote_;
  PendingPromise promise_;
  bool settled_ = false;
};

// Has the main frame's renderer write its heap snapshot into a file opened here. The browser
// process opens the path and passes the descriptor over, so the renderer never needs the path
// itself. Each failure, from opening the file to a missing or dead renderer, arrives as a
// rejection of the returned promise.
v8::Local<v8::Value> WriteHeapSnapshot(WebPage* page, v8::Isolate* isolate,
                                       platform::base::FilePath path) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // An existing file is emptied and a missing one is created, readable by everyone and writable by
  // its owner, less what the umask takes away. O_CLOEXEC keeps the descriptor from leaking into
  // programs this process starts. ScopedFd closes it on the early returns below.
  platform::ipc::ScopedFd file(
      open(path.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.is_valid()) {
    promise.RejectWithErrorMessage(std::string(kHeapSnapshotOpenError) + path.value());
    return handle;
  }
  content::WebContents* contents = page->web_contents();
  // Two separate checks follow, with two messages: having no main frame at all differs from having
  // one whose renderer is not running, as after a crash.
  content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  if (!main) {
    promise.RejectWithErrorMessage(kHeapSnapshotNoFrameError);
    return handle;
  }
  if (!main->IsRenderFrameLive()) {
    promise.RejectWithErrorMessage(kHeapSnapshotNoRendererError);
    return handle;
  }
  // One end stays here as the remote; the other is handed to the renderer process, which binds it
  // by interface name for the frame with this routing id.
  auto [pending_remote, receiver] = platform::ipc::CreateInterfacePipe<wire::RendererApi>();
  main->GetProcess()->BindFrameInterface(main->GetRoutingID(),
                                         std::string(wire::RendererApi::kName),
                                         receiver.PassPipe());
  platform::ipc::Remote<wire::RendererApi> remote(std::move(pending_remote));
  // Fetched before the remote is moved into the reply, since the local remote is empty after that.
  // The pointer is valid for as long as the reply object holds the connection.
  wire::RendererApi* api = remote.get();
  auto reply = std::make_unique<HeapSnapshotReply>(std::move(remote), std::move(promise));
  // The callback owns the reply and the reply owns the connection. When the answer comes, Settle
  // runs and the unique_ptr then goes out of scope, closing the connection. When the callback is
  // dropped without being called, the reply's destructor rejects the promise instead.
  api->SendHandleWithReply(std::move(file),
                           platform::base::BindOnce(
                               [](std::unique_ptr<HeapSnapshotReply> reply, bool success) {
                                 reply->Settle(success);
                               },
                               std::move(reply)));
  return handle;
}

// ---- Members ----------------------------------------------------------------

content::RenderFrameHost* MainFrameOf(WebPage* page) {
  // A page object can outlive its contents, so the contents are checked here before use. Callers
  // get one null to test for, whether the contents or the main frame is missing.
  content::WebContents* contents = page->web_contents();
  return contents ? contents->GetPrimaryMainFrame() : nullptr;
}

void DestroyPage(WebPage* page) { page->Destroy(); }

// The options are optional: with no argument, or one that is not an object, the dictionary stays
// empty and the page closes without waiting for its before-unload handlers. An object lacking the
// option, or holding a value that does not convert, is also meant to leave `wait` at false.
void ClosePage(WebPage* page, ScriptArguments* args) {
  ScriptDictionary options;
  v8::Local<v8::Value> value;
  if (args->TakeNext(&value) && value->IsObject())
    options = ScriptDictionary(args->isolate(), value.As<v8::Object>());
  bool wait = false;
  if (!options.IsEmpty()) options.Get(kWaitForBeforeUnloadOption, &wait);
  page->Close(wait);
}

// The platform's own id for the renderer process, which is the number GetMediaSourceIdForPage
// pairs with a routing id. It is not the operating system's process id; GetOsProcessId returns
// that one. Without a main frame or a process the result is 0.
int32_t GetProcessId(WebPage* page) {
  content::RenderFrameHost* main = MainFrameOf(page);
  return main && main->GetProcess() ? main->GetProcess()->GetID() : 0;
}

int32_t GetOsProcessId(WebPage* page) {
  content::RenderFrameHost* main = MainFrameOf(page);
  return main && main->GetProcess() ? main->GetProcess()->GetProcessId() : 0;
}

// Compares ids, not script objects or pointers, so two references count as the same page when
// their ids agree.
bool Equal(WebPage* page, WebPage* other) { return page->GetId() == other->GetId(); }

// The referrer option: a referrer object as given, or a URL text in its
// referrer form (no fragment, no credentials) under the default policy.
std::optional<content::Referrer> ReferrerOption(const ScriptDictionary& options) {
  v8::Local<v8::Value> value;
  // nullopt means no usable referrer was given, and the load then carries none. That covers a
  // missing key as well as a value that converts neither from a string nor from a referrer object.
  if (!options.Get(kLoadReferrerOption, &value)) return std::nullopt;
  content::Referrer referrer;
  if (value->IsString()) {
    std::string text;
    if (!platform::binding::ConvertFromV8(options.isolate(), value, &text)) return std::nullopt;
    const platform::base::Url url(text);
    // The URL is passed as both source and target, so the computation cannot see a cross-origin
    // request and shorten it to an origin. With the unsafe-URL policy the path and query survive,
    // while the fragment and credentials are removed.
    referrer.url = platform::net::ComputeReferrer(url, url, platform::net::ReferrerPolicy::kUnsafeUrl);
    referrer.policy = content::ReferrerPolicy::kDefault;
    return referrer;
  }
  if (!V8ToReferrer(options.isolate(), value, &referrer)) return std::nullopt;
  return referrer;
}

// Starts a load in this page from a URL and an optional options object. Nothing happens when the
// contents are gone, and in that case the options are not checked either. A bad options argument
// raises an error before any load begins.
void Navigate(WebPage* page, std::string url, ScriptArguments* args) {
  content::WebContents* contents = page->web_contents();
  if (!contents) return;
  // The options may be left out (or undefined); given, they must be an
  // object.
  ScriptDictionary options(args->isolate());
  // Peeking leaves the argument in place, so an omitted or undefined value can be told from a
  // wrong one before GetNext tries the conversion. In the first two cases the empty dictionary is
  // used.
  v8::Local<v8::Value> next = args->PeekNext();
  if (!next.IsEmpty() && !next->IsUndefined() && !args->GetNext(&options)) {
    args->ThrowError();
    return;
  }
  // In this order; a key whose value does not convert is skipped.
  PageLoadOptions load;
  // One buffer serves the user agent, the extra headers and the base URL. It is copied to its
  // field right after each successful read, so a failed read must not be followed by a use of
  // `text`: it may still hold the previous option's value.
  std::string text;
  load.referrer = ReferrerOption(options);
  if (options.Get(kLoadUserAgentOption, &text)) load.user_agent = text;
  if (options.Get(kLoadExtraHeadersOption, &text)) load.extra_headers = text;
  v8::Local<v8::Value> body;
  if (options.Get(kLoadPostDataOption, &body))
    V8ToRequestBody(options.isolate(), body, &load.post_data);
  if (options.Get(kLoadBaseUrlOption, &text)) load.base_url_for_data_url = text;
  bool bypass = false;
  if (options.Get(kLoadBypassCacheOption, &bypass)) load.bypass_cache = bypass;
  // Loading may run script that destroys the page.
  platform::base::WeakPtr<WebPage> kept = page->GetWeakPtr();
  // Past this call `page` and `contents` may both dangle, so nothing but the weak pointer is used
  // from here on. Its own check is not enough either: the page object may still exist with its
  // contents already gone, hence the second test below.
  if (!LoadUrlInPage(contents, page, url, load)) return;
  // The new document may run its before-unload handlers.
  if (kept && kept->web_contents()) kept->NotifyUserActivation();
}

// Shared by both reload members, which differ in the reload type alone. The `true` is passed to
// the controller in either case.
void ReloadWith(WebPage* page, content::ReloadType type) {
  if (content::WebContents* contents = page->web_contents())
    contents->GetController().Reload(type, true);
}
void Reload(WebPage* page) { ReloadWith(page, content::ReloadType::kNormal); }
void ReloadIgnoringCache(WebPage* page) { ReloadWith(page, content::ReloadType::kBypassingCache); }

// The URL of the last committed navigation, not of one still under way. The spec is returned even
// for a URL that is not valid; with no contents the result is an empty string.
std::string GetUrl(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents ? contents->GetLastCommittedURL().possibly_invalid_spec() : std::string();
}

std::u16string GetTitle(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents ? contents->GetTitle() : std::u16string();
}

bool IsLoading(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents && contents->IsLoading();
}

// Narrower than IsLoading, which also answers true while just a subframe loads. The main frame
// counts as loading when its document is loading, or when the contents are loading and its frame
// tree node has a navigation under way. The second part covers the time before the new document
// has begun.
bool IsLoadingMainFrame(WebPage* page) {
  content::RenderFrameHost* main = MainFrameOf(page);
  content::WebContents* contents = page->web_contents();
  if (!main || !contents) return false;
  return main->is_loading_document() ||
         (contents->IsLoading() && main->frame_tree_node()->navigation() != nullptr);
}

bool IsWaitingForResponse(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents && contents->IsWaitingForResponse();
}

void Stop(WebPage* page) {
  if (content::WebContents* contents = page->web_contents()) contents->Stop();
}

// Runs `f` on the page's navigation controller, or returns `fallback` when the contents are gone.
// The fallback also fixes the return type, so it must match what `f` returns. Callers with nothing
// to return pass 0 and have the lambda return 0, because the conditional expression needs a value
// on both sides.
template <typename R, typename F>
R WithController(WebPage* page, R fallback, F&& f) {
  content::WebContents* contents = page->web_contents();
  return contents ? f(contents->GetController()) : fallback;
}

bool CanGoBack(WebPage* page) {
  return WithController(page, false, [](auto& c) { return c.CanGoBack(); });
}
// Asks first, so a call with nothing to go back to does nothing. The other history moves below
// follow the same pattern.
void GoBack(WebPage* page) {
  WithController(page, 0, [](auto& c) {
    if (c.CanGoBack()) c.GoBack();
    return 0;
  });
}
// Uses PageCanGoForward rather than the controller's own check, and GoForward tests the same
// function. Keep the two in step, or script could be told that a move is possible and then see it
// ignored.
bool CanGoForward(WebPage* page) {
  return WithController(page, false, [](auto& c) { return PageCanGoForward(c); });
}
void GoForward(WebPage* page) {
  WithController(page, 0, [](auto& c) {
    if (PageCanGoForward(c)) c.GoForward();
    return 0;
  });
}
bool CanGoToOffset(WebPage* page, int32_t offset) {
  return WithController(page, false, [offset](auto& c) { return c.CanGoToOffset(offset); });
}
// An offset counts from the current entry, with negative values going back: from index 3, an
// offset of -2 means index 1. GoToIndex takes the position in the list instead.
void GoToOffset(WebPage* page, int32_t offset) {
  WithController(page, 0, [offset](auto& c) {
    if (c.CanGoToOffset(offset)) PageGoToOffset(c, offset);
    return 0;
  });
}
bool CanGoToIndex(WebPage* page, int32_t index) {
  return WithController(page, false, [index](auto& c) { return PageIsValidIndex(c, index); });
}
// The index is checked by the same function that CanGoToIndex reports, and an index it refuses is
// ignored without an error to script.
void GoToIndex(WebPage* page, int32_t index) {
  WithController(page, 0, [index](auto& c) {
    if (PageIsValidIndex(c, index)) PageGoToIndex(c, index);
    return 0;
  });
}
// -1 stands for a page without contents, as 0 would be a real position in the list.
int32_t GetCurrentIndex(WebPage* page) {
  return WithController(page, -1, [](auto& c) { return PageCurrentIndex(c); });
}

// Builds a fresh object with the entry's URL and title, so changing it in script does not affect
// the history. An index without an entry gives null, as does a page whose contents are gone.
v8::Local<v8::Value> GetNavigationEntry(WebPage* page, v8::Isolate* isolate, int32_t index) {
  content::WebContents* contents = page->web_contents();
  content::NavigationEntry* entry =
      contents ? contents->GetController().GetEntryAtIndex(index) : nullptr;
  if (!entry) return v8::Null(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  std::u16string title = entry->GetTitle();
  // An entry without a title shows its URL in that place, so the title is empty only if the URL
  // text is empty too.
  if (title.empty()) title = platform::base::UTF8ToUTF16(entry->GetURL().possibly_invalid_spec());
  // Check ends the process if the property cannot be set. That is acceptable on a plain object
  // created a few lines above, with no setters or frozen state that could refuse it.
  object
      ->Set(context, platform::binding::StringToSymbol(isolate, kNavigationEntryUrlKey),
            platform::binding::StringToV8(isolate, entry->GetURL().possibly_invalid_spec()))
      .Check();
  object
      ->Set(context, platform::binding::StringToSymbol(isolate, kNavigationEntryTitleKey),
            platform::binding::ConvertToV8(isolate, title))
      .Check();
  return object;
}

int32_t GetHistorySize(WebPage* page) {
  return WithController(page, 0, [](auto& c) { return c.GetEntryCount(); });
}
void ClearHistory(WebPage* page) {
  WithController(page, 0, [](auto& c) {
    PageClearHistory(c);
    return 0;
  });
}

bool IsCrashed(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents && contents->IsCrashed();
}

void EndRenderer(WebPage* page) {
  if (content::WebContents* contents = page->web_contents()) PageEndRenderer(contents);
}

void SetUserAgent(WebPage* page, std::string user_agent) {
  if (content::WebContents* contents = page->web_contents())
    contents->SetUserAgentOverride(std::move(user_agent));
}

std::string GetUserAgent(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents ? contents->GetUserAgentOverride() : std::string();
}

bool IsOffscreenPage(WebPage* page) { return page->IsOffscreen(); }
void StartPagePainting(WebPage* page) { page->StartPainting(); }
void StopPagePainting(WebPage* page) { page->StopPainting(); }
bool IsPagePainting(WebPage* page) { return page->IsPainting(); }
void SetPageFrameRate(WebPage* page, int32_t rate) { page->SetFrameRate(rate); }
int32_t GetPageFrameRate(WebPage* page) { return page->GetFrameRate(); }
void InvalidatePage(WebPage* page) { page->Invalidate(); }
void BeginPageFrameSubscription(WebPage* page, ScriptArguments* args) {
  page->BeginFrameSubscription(args);
}
void EndPageFrameSubscription(WebPage* page) { page->EndFrameSubscription(); }
// Returns void and sets the script result through `args`, since CapturePage reads its own
// arguments and hands back the value for script.
void CapturePageImage(WebPage* page, ScriptArguments* args) { args->ReturnValue(page->CapturePage(args)); }

void SetPageZoomLevel(WebPage* page, v8::Isolate* isolate, double level) {
  page->SetZoomLevel(isolate, level);
}
double GetPageZoomLevel(WebPage* page) { return page->GetZoomLevel(); }
void SetPageZoomFactor(WebPage* page, v8::Isolate* isolate, double factor) {
  page->SetZoomFactor(isolate, factor);
}
double GetPageZoomFactor(WebPage* page) { return page->GetZoomFactor(); }

// Takes a dictionary, so the binding has already turned the argument into an object; the page
// receives the underlying handle, not a copy made here.
void KeepNextChildOptions(WebPage* page, ScriptDictionary options) {
  page->SetNextChildOptions(options.isolate(), options.GetHandle());
}

// Bound at position 98 of the table. The member can be called from script and has no effect, and
// its row keeps the positions after it unchanged.
void DoNothing(WebPage*) {}

v8::Local<v8::Value> TakeHeapSnapshot(WebPage* page, v8::Isolate* isolate,
                                      platform::base::FilePath path) {
  return WriteHeapSnapshot(page, isolate, std::move(path));
}

// A download started by the page's main frame: it goes through the page's
// session, and its download event names this page.
void DownloadFromPage(WebPage* page, ScriptArguments* args) {
  content::DownloadItem::Request request;
  // Arguments are read before the page is looked at. When the read fails the function stops, and
  // no download is started.
  if (!ReadDownloadRequest(args, &request)) return;
  content::WebContents* contents = page->web_contents();
  SessionContext* context = page->browser_context();
  if (!contents || !context) return;
  // Ties the download to this page through the contents' id. It has to be set before the request
  // is moved into the manager.
  request.page_id = static_cast<int64_t>(contents->page_id());
  if (content::DownloadManager* manager = context->GetDownloadManager()) manager->DownloadUrl(std::move(request));
}

// An id under which `requester` may capture this page: registered for the
// requester's main frame and origin as a tab stream; "" when either page
// has no main frame.
std::string GetMediaSourceIdForPage(WebPage* page, WebPage* requester) {
  content::RenderFrameHost* source = MainFrameOf(page);
  content::RenderFrameHost* target = MainFrameOf(requester);
  // Both processes are needed: the source's goes into the media id, the target's decides who may
  // open the stream. Either one missing gives the empty string, and nothing is registered.
  if (!source || !target || !source->GetProcess() || !target->GetProcess()) return std::string();
  content::DesktopMediaId id;
  id.type = content::DesktopMediaId::Type::kWebContents;
  // Describes the page to be captured by its process id and frame routing id. The registration
  // below names the requester in the same terms and adds its last committed origin.
  id.render_process_id = source->GetProcess()->GetID();
  id.render_frame_id = source->GetRoutingID();
  return content::DesktopStreamsRegistry::GetInstance()->RegisterStream(
      target->GetProcess()->GetID(), target->GetRoutingID(), target->GetLastCommittedOrigin(), id,
      content::DesktopStreamType::kTab);
}

int32_t GetPageId(WebPage* page) { return page->GetId(); }

void PageOpenDevTools(WebPage* page, ScriptArguments* args) { page->OpenDevTools(args); }
void PageCloseDevTools(WebPage* page) { page->CloseDevTools(); }
bool PageIsDevToolsOpened(WebPage* page) { return page->IsDevToolsOpened(); }
void PageToggleDevTools(WebPage* page) { page->ToggleDevTools(); }
// The view's answers; a remote page has none.
DevToolsEmbedderView* DevToolsViewOf(WebPage* page) {
  // Remote pages are ruled out before the host is asked. The host's view may itself be null, so
  // callers have to test the result even for a local page with a host.
  return page->IsRemote() || !page->devtools_host() ? nullptr : page->devtools_host()->view();
}
bool PageIsDevToolsFocused(WebPage* page) {
  DevToolsEmbedderView* view = DevToolsViewOf(page);
  return view && view->IsDevToolsViewFocused();
}
std::u16string PageGetDevToolsTitle(WebPage* page) {
  DevToolsEmbedderView* view = DevToolsViewOf(page);
  return view ? view->GetTitle() : std::u16string();
}
void PageSetDevToolsTitle(WebPage* page, std::u16string title) {
  if (page->devtools_host()) page->devtools_host()->SetFrontEndTitle(title);
}
// Without a DOM domain there is no element to select: the DevTools open.
void PageInspectElement(WebPage* page, int32_t, int32_t) {
  // The coordinates are unnamed because they are not used. The call is ignored for a remote page,
  // for one whose DevTools are not allowed and for one without a host. Toggling happens just when
  // no front end exists, since it would close DevTools that are already open.
  if (page->IsRemote() || !page->devtools_allowed() || !page->devtools_host()) return;
  if (!page->devtools_host()->GetFrontEndContents()) page->ToggleDevTools();
}
// The main frame's emulated device; a remote page has none of its own.
void EnableDeviceEmulation(WebPage* page, platform::ui::DeviceEmulationParams params) {
  if (!page->IsRemote() && page->web_contents()) page->web_contents()->EnableDeviceEmulation(params);
}
void DisableDeviceEmulation(WebPage* page) {
  if (!page->IsRemote() && page->web_contents()) page->web_contents()->DisableDeviceEmulation();
}

// The common gate for the worker members: the page must be local and its DevTools allowed.
// InspectWorker and GetSharedWorkerList both start with it.
bool MayInspect(WebPage* page) { return !page->IsRemote() && page->devtools_allowed(); }

// The first worker agent host of one of `types` (and of that id when one is
// given), in the platform's order: the DevTools open on it. None: nothing.
void InspectWorker(WebPage* page, std::initializer_list<std::string_view> types,
                   const std::string* id) {
  // Permission alone is not enough here, because the host is needed to attach to the worker.
  if (!MayInspect(page) || !page->devtools_host()) return;
  for (const std::shared_ptr<content::DevToolsAgentHost>& host :
       content::DevToolsAgentHost::GetOrCreateAll()) {
    const std::string type = host->GetType();
    if (std::find(types.begin(), types.end(), type) == types.end()) continue;
    // A null `id` accepts any worker of the type, which is how the service worker and the plain
    // shared worker members call this. With an id, hosts of the right type are skipped until that
    // one turns up.
    if (id && host->GetId() != *id) continue;
    // Opened without options when closed (toggling opens only then).
    if (!page->IsDevToolsOpened()) page->ToggleDevTools();
    // The DevTools are opened before this call, so the front end is there to be attached. The
    // return right after it keeps a second matching worker from replacing the first.
    page->devtools_host()->AttachToAgentHost(host);
    return;
  }
}
void InspectServiceWorker(WebPage* page) {
  InspectWorker(page, {content::kDevToolsServiceWorkerTargetType}, nullptr);
}
void InspectSharedWorker(WebPage* page) {
  InspectWorker(page, {content::kDevToolsSharedWorkerTargetType}, nullptr);
}
void InspectSharedWorkerById(WebPage* page, std::string id) {
  InspectWorker(page, {content::kDevToolsSharedWorkerTargetType}, &id);
}
// Lists the shared workers as objects with an id and a URL. The id is the one
// InspectSharedWorkerById accepts. The list covers what the platform reports and is not narrowed
// to workers used by this page. A page that may not inspect gets an empty array, not an error.
v8::Local<v8::Value> GetSharedWorkerList(WebPage* page, v8::Isolate* isolate) {
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  if (!MayInspect(page)) return list;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  uint32_t index = 0;
  for (const std::shared_ptr<content::DevToolsAgentHost>& host :
       content::DevToolsAgentHost::GetOrCreateAll()) {
    if (host->GetType() != content::kDevToolsSharedWorkerTargetType) continue;
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    // The three writes are chained, so `index` advances just when both properties were set. If any
    // of them fails, a new empty array is returned in place of a half-filled list.
    if (!entry->Set(context, platform::binding::StringToV8(isolate, kPageIdMember),
                    platform::binding::StringToV8(isolate, host->GetId()))
             .FromMaybe(false) ||
        !entry->Set(context, platform::binding::StringToV8(isolate, kNavigationEntryUrlKey),
                    platform::binding::StringToV8(isolate, host->GetURL()))
             .FromMaybe(false) ||
        !list->Set(context, index++, entry).FromMaybe(false))
      return v8::Array::New(isolate);
  }
  return list;
}

// The owner window of the contents the DevTools inspect; a value that is
// no window object stands for none.
void SetOwningWindow(WebPage* page, ScriptArguments* args) {
  TopLevelWindow* window = nullptr;
  // The length is tested first, so the unwrapping is never tried without an argument. A null
  // window is then passed on as a null owner, which means calling this with no window clears the
  // owner.
  if (args->Length() > 0) window = UnwrapNativeObject<TopLevelWindow>(args->isolate(), args->PeekNext());
  content::WebContents* inspected =
      page->devtools_host() ? page->devtools_host()->GetInspectedContents() : nullptr;
  page->SetOwnerWindowForContents(inspected, window ? window->host_window() : nullptr);
}

void PageSetDevToolsHostPage(WebPage* page, WebPage* host) { page->SetDevToolsHostPage(host); }

void AddWorkSpace(WebPage* page, v8::Isolate* isolate, platform::base::FilePath path) {
  page->AddWorkspaceFolder(isolate, path);
}
void RemoveWorkSpace(WebPage* page, v8::Isolate* isolate, platform::base::FilePath path) {
  page->RemoveWorkspaceFolder(isolate, path);
}
v8::Local<v8::Value> DevToolsPageObject(WebPage* page, v8::Isolate* isolate) {
  return page->GetDevToolsPageObject(isolate);
}

v8::Local<v8::Value> SessionObjectOf(WebPage* page, v8::Isolate* isolate) {
  return page->GetSessionObject(isolate);
}

v8::Local<v8::Value> GetPageDebugger(WebPage* page, v8::Isolate* isolate) {
  return page->GetDebugger(isolate);
}

// ---- Find and spelling ----------------------------------------------------------

void ReplaceMisspellingInPage(WebPage* page, std::u16string text) { page->ReplaceMisspelling(text); }
int32_t PageFindInPage(WebPage* page, ScriptArguments* args) { return page->FindInPage(args); }
// The action text is one of the three stop-find names; any other value
// is the standard argument error, and nothing is stopped.
void PageStopFindInPage(WebPage* page, ScriptArguments* args) {
  // The action is converted before the page is touched. An empty or unknown value leaves `action`
  // unset, so it may be read only after the conversion has succeeded.
  v8::Local<v8::Value> value;
  StopFindAction action;
  if (!args->TakeNext(&value) || !V8ToPageOptionEnum(args->isolate(), value, &action)) {
    args->ThrowError();
    return;
  }
  // The cast carries the number over unchanged, so StopFindAction and the contents' enum of that
  // name must give the same number to each action. Reordering one without the other would silently
  // swap the actions.
  page->StopFindInPage(static_cast<content::WebContents::StopFindAction>(action));
}

void PageSetIgnoreMenuShortcuts(WebPage* page, bool ignore) { page->SetIgnoreMenuShortcuts(ignore); }
void AttachToParent(WebPage* page, v8::Isolate* isolate, WebPage* embedder, int32_t routing_id) {
  page->AttachToEmbedder(isolate, embedder->web_contents(), routing_id);
}
void PageDetachFromOuterFrame(WebPage* page) { page->DetachFromOuterFrame(); }
v8::Local<v8::Value> HostPageOf(WebPage* page, v8::Isolate* isolate) {
  return page->GetHostPage(isolate);
}

v8::Local<v8::Value> GetMainFrame(WebPage* page, v8::Isolate* isolate) {
  return FrameHostToV8(isolate, MainFrameOf(page));
}

// ---- Throttling, audio, renderer policies ------------------------------------------

bool PageGetBackgroundThrottling(WebPage* page) { return page->GetBackgroundThrottling(); }
void PageSetBackgroundThrottling(WebPage* page, bool allowed) { page->SetBackgroundThrottling(allowed); }

void SetAudioMuted(WebPage* page, bool muted) {
  if (content::WebContents* contents = page->web_contents()) contents->SetAudioMuted(muted);
}
bool IsAudioMuted(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents && contents->IsAudioMuted();
}
bool IsCurrentlyAudible(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents && contents->IsCurrentlyAudible();
}

// Compares with the current value first, so setting the same policy again causes no sync. The
// policy is moved just after the comparison has used it. Changing the preference is not enough by
// itself: SyncRendererPrefs is what passes it on.
void SetIpHandlingPolicy(WebPage* page, std::string policy) {
  content::WebContents* contents = page->web_contents();
  if (!contents || contents->GetRendererPrefs().webrtc_ip_handling_policy == policy) return;
  contents->GetMutableRendererPrefs()->webrtc_ip_handling_policy = std::move(policy);
  contents->SyncRendererPrefs();
}
std::string GetIpHandlingPolicy(WebPage* page) {
  content::WebContents* contents = page->web_contents();
  return contents ? contents->GetRendererPrefs().webrtc_ip_handling_policy : std::string();
}

// One bound of the range: an unsigned 32-bit integer under `key`.
bool ReadPortBound(const ScriptDictionary& range, std::string_view key, uint32_t* out) {
  v8::Local<v8::Value> value;
  // A key that is present but undefined counts as missing. A value that does not convert also
  // gives false, so SetUdpPortRange reports these cases with one and the same error.
  if (!range.Get(key, &value) || value->IsUndefined()) return false;
  return platform::binding::ConvertFromV8(range.isolate(), value, out);
}

// Sets the range of local UDP ports for WebRTC. The argument is checked in full before the
// contents are looked at, so a bad range raises an error even on a page whose contents are gone.
// Both bounds are required, and 0 to 0 is accepted, which is also what GetUdpPortRange reports for
// such a page.
void SetUdpPortRange(WebPage* page, ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  ScriptDictionary range(isolate);
  v8::Local<v8::Value> value = args->PeekNext();
  if (!value.IsEmpty() && value->IsObject()) range = ScriptDictionary(isolate, value.As<v8::Object>());
  uint32_t min = 0;
  uint32_t max = 0;
  if (range.IsEmpty() || !ReadPortBound(range, kUdpPortRangeMinKey, &min) ||
      !ReadPortBound(range, kUdpPortRangeMaxKey, &max))
    return ExceptionRaiser(isolate).ThrowError(kUdpPortRangeMissingError);
  // A minimum of 0 is allowed only together with a maximum of 0: {0, 0} passes, {0, 5000} is
  // refused here. A maximum of 65535 is the highest accepted.
  if ((max != 0 && min == 0) || max > 65535)
    return ExceptionRaiser(isolate).ThrowError(kUdpPortRangeBoundsError);
  // Also catches an oversized minimum: with min 70000 and max 60000 the bounds check above passes,
  // but 60000 < 70000 fails here. After this line min <= max <= 65535, which is what makes the
  // 16-bit casts below lossless. Equal bounds are fine and mean a single port.
  if (max < min) return ExceptionRaiser(isolate).ThrowError(kUdpPortRangeOrderError);
  content::WebContents* contents = page->web_contents();
  if (!contents) return;
  content::RendererPreferences* prefs = contents->GetMutableRendererPrefs();
  // An unchanged range ends here, without a sync to the renderer.
  if (prefs->webrtc_udp_min_port == min && prefs->webrtc_udp_max_port == max) return;
  prefs->webrtc_udp_min_port = static_cast<uint16_t>(min);
  prefs->webrtc_udp_max_port = static_cast<uint16_t>(max);
  contents->SyncRendererPrefs();
}

// Returns an object with the same two keys that SetUdpPortRange reads, so the result can be stored
// and passed back later. Even 0 and 0, given when the contents are gone, is accepted there.
v8::Local<v8::Value> GetUdpPortRange(WebPage* page, v8::Isolate* isolate) {
  content::WebContents* contents = page->web_contents();
  const uint32_t min = contents ? contents->GetRendererPrefs().webrtc_udp_min_port : 0;
  const uint32_t max = contents ? contents->GetRendererPrefs().webrtc_udp_max_port : 0;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> range = v8::Object::New(isolate);
  range->Set(context, platform::binding::StringToSymbol(isolate, kUdpPortRangeMinKey),
             v8::Integer::NewFromUnsigned(isolate, min))
      .Check();
  range->Set(context, platform::binding::StringToSymbol(isolate, kUdpPortRangeMaxKey),
             v8::Integer::NewFromUnsigned(isolate, max))
      .Check();
  return range;
}

// ---- Preferences and links ---------------------------------------------------------

v8::Local<v8::Value> GetPreloadPathList(WebPage* page, v8::Isolate* isolate) {
  std::vector<std::string> paths;
  for (const platform::base::FilePath& path : page->GetPreloadPaths()) paths.push_back(path.value());
  return platform::binding::ConvertToV8(isolate, paths);
}

// Converts the stored preference options to a new script value. A page with no preferences
// attached gives undefined.
v8::Local<v8::Value> GetLastWebPreferences(WebPage* page, v8::Isolate* isolate) {
  const PagePreferences* preferences = PagePreferences::FromWebPage(page->web_contents());
  if (!preferences) return v8::Undefined(isolate);
  return BaseValueToV8(isolate, preferences->options());
}

v8::Local<v8::Value> GetOwnerWindowObject(WebPage* page, v8::Isolate* isolate) {
  // A closed window is no owner any more, though it may not be freed yet.
  HostWindow* window = page->owner_window();
  if (!window || window->IsClosed()) return v8::Undefined(isolate);
  return TopLevelWindow::GetObjectForHostWindow(isolate, window);
}

void AdoptOwner(WebPage* page, WebPage* other) { page->AdoptOwnerOf(other); }

void SetImageAnimationPolicy(WebPage* page, std::string policy) {
  content::WebContents* contents = page->web_contents();
  if (!contents) return;
  if (PagePreferences* preferences = PagePreferences::FromWebPage(contents))
    preferences->ParseImageAnimationPolicy(policy);
  // Called whether or not the preferences were found and whatever the parser made of the text, so
  // an unknown policy still leads to a refresh.
  contents->OnWebPreferencesChanged();
}

v8::Local<v8::Value> GetOpenerFrame(WebPage* page, v8::Isolate* isolate) {
  content::WebContents* contents = page->web_contents();
  content::RenderFrameHost* opener = contents ? contents->GetOpenerFrame() : nullptr;
  // No opener is an ordinary state, reported to script as null and not as an error.
  if (!opener) return v8::Null(isolate);
  return FrameHostToV8(isolate, opener);
}

// ---- File drags ------------------------------------------------------------------

void StartDrag(WebPage* page, v8::Isolate* isolate, ScriptDictionary options) {
  std::vector<platform::base::FilePath> files;
  if (!options.Get(kDragFilesKey, &files)) {
    // The list is cleared because a failed conversion may have filled part of it. The single-file
    // key is a fallback for a list that is missing or does not convert. An empty list that does
    // convert wins over it and ends in the no-files error below.
    files.clear();
    platform::base::FilePath file;
    if (options.Get(kDragFileKey, &file)) files.push_back(file);
  }
  v8::Local<v8::Value> icon_value;
  if (!options.Get(kDragIconKey, &icon_value) || icon_value->IsUndefined())
    return ExceptionRaiser(isolate).ThrowError(kDragNoIconError);
  ScriptImage::Created icon;
  // With kImageErrorThrow the conversion raises its own error, so a failure returns without a
  // second one. An image that converts but is empty ends the call on the next line, with no error.
  if (!ScriptImage::FromScriptValue(isolate, icon_value, &icon, kImageErrorThrow)) return;
  if (!icon.image || icon.image->image().IsEmpty()) return;
  if (files.empty()) return ExceptionRaiser(isolate).ThrowError(kDragNoFilesError);
  // The drag's loop runs tasks that may end the page: nothing of it is
  // used after.
  DragFileItems(files, icon.image->image());
}

// ---- Memory figures ------------------------------------------------------------------

v8::Local<v8::Value> GetProcessMemoryInfo(WebPage* page, v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  content::RenderFrameHost* main = MainFrameOf(page);
  if (!main || !main->GetProcess()) {
    promise.RejectWithErrorMessage(kMemoryDumpFailedError);
    return handle;
  }
  const platform::base::ProcessId pid = main->GetProcess()->GetProcessId();
  // The answer comes after this call has returned, when a Local handle would no longer be valid.
  // The Global keeps the context alive for ResolveProcessMemoryInfo, which needs it to build its
  // result.
  v8::Global<v8::Context> context(isolate, isolate->GetCurrentContext());
  // The process id is bound into the callback as well as passed to the request, so the answer can
  // be matched to that process even if the page has since moved to another one.
  content::RequestGlobalDumpForPid(
      pid, platform::base::BindOnce(&ResolveProcessMemoryInfo, std::move(context),
                                    std::move(promise), pid));
  return handle;
}

}  // namespace

// Fills the page object's prototype from two lists that must agree: the calls below and the
// kWebPageMembers table. The calls supply position, kind and function, the table supplies the
// name. To add a member, put the row and the call at the same place and renumber those that
// follow.
void WebPage::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder builder(isolate, prototype);
  // Counts the rows used so far. The lambdas share it by reference, so the calls have to run in
  // table order, once per row.
  size_t next = 0;
  // Each member takes its name from the next row of the table, so the
  // binding order and the names cannot drift apart.
  auto entry = [&](int position, WebPageMemberKind kind) {
    const WebPageMember& member = kWebPageMembers[next++];
    // Both position and kind must match, or the process stops here and prints the member's name.
    // If a call is left out, say the one for position 5, the next call asks for 6 while the row
    // says 5, and the check fails at that point instead of binding a wrong name.
    CHECK(member.position == position && member.kind == kind) << member.name;
    return member.name;
  };
  // The function is passed as it is, so its parameter types decide how the script arguments are
  // converted. Changing a signature changes what script may pass.
  auto method = [&](int position, auto function) {
    builder.SetMethod(entry(position, WebPageMemberKind::kMethod), function);
  };
  // Binds a getter and no setter. The kind check in `entry` keeps such a member from being bound
  // as a method by mistake.
  auto read_only = [&](int position, auto getter) {
    builder.SetProperty(entry(position, WebPageMemberKind::kReadOnlyProperty), getter);
  };
  method(1, &DestroyPage);
  method(2, &ClosePage);
  method(3, &PageGetBackgroundThrottling);
  method(4, &PageSetBackgroundThrottling);
  method(5, &GetProcessId);
  method(6, &GetOsProcessId);
  method(7, &Equal);
  method(8, &Navigate);
  method(9, &Reload);
  method(10, &ReloadIgnoringCache);
  method(11, &DownloadFromPage);
  method(12, &GetUrl);
  method(13, &GetTitle);
  method(14, &IsLoading);
  method(15, &IsLoadingMainFrame);
  method(16, &IsWaitingForResponse);
  method(17, &Stop);
  method(18, &CanGoBack);
  method(19, &GoBack);
  method(20, &CanGoForward);
  method(21, &GoForward);
  method(22, &CanGoToOffset);
  method(23, &GoToOffset);
  method(24, &CanGoToIndex);
  method(25, &GoToIndex);
  method(26, &GetCurrentIndex);
  method(27, &GetNavigationEntry);
  method(28, &GetHistorySize);
  method(29, &ClearHistory);
  method(30, &IsCrashed);
  method(31, &EndRenderer);
  method(32, &SetUserAgent);
  method(33, &GetUserAgent);
  method(34, &SavePage);
  method(35, &PageOpenDevTools);
  method(36, &PageCloseDevTools);
  method(37, &PageIsDevToolsOpened);
  method(38, &PageIsDevToolsFocused);
  method(39, &PageGetDevToolsTitle);
  method(40, &PageSetDevToolsTitle);
  method(41, &EnableDeviceEmulation);
  method(42, &DisableDeviceEmulation);
  method(43, &PageToggleDevTools);
  method(44, &PageInspectElement);
  method(45, &PageSetIgnoreMenuShortcuts);
  method(46, &SetAudioMuted);
  method(47, &IsAudioMuted);
  method(48, &IsCurrentlyAudible);
  // Pointers to WebPage's own methods go through the same call as the free functions above, whose
  // first parameter is the page.
  method(49, &WebPage::Undo);
  method(50, &WebPage::Redo);
  method(51, &WebPage::Cut);
  method(52, &WebPage::Copy);
  method(53, &WebPage::CenterSelection);
  method(54, &WebPage::Paste);
  method(55, &WebPage::PasteAndMatchStyle);
  method(56, &WebPage::Delete);
  method(57, &WebPage::SelectAll);
  method(58, &WebPage::Unselect);
  method(59, &WebPage::ScrollToTop);
  method(60, &WebPage::ScrollToBottom);
  method(61, &WebPage::AdjustSelection);
  method(62, &WebPage::ReplaceSelection);
  method(63, &ReplaceMisspellingInPage);
  method(64, &PageFindInPage);
  method(65, &PageStopFindInPage);
  method(66, &WebPage::Focus);
  method(67, &WebPage::IsFocused);
  method(68, &WebPage::SendInputEvent);
  method(69, &BeginPageFrameSubscription);
  method(70, &EndPageFrameSubscription);
  method(71, &StartDrag);
  method(72, &AttachToParent);
  method(73, &PageDetachFromOuterFrame);
  method(74, &IsOffscreenPage);
  method(75, &StartPagePainting);
  method(76, &StopPagePainting);
  method(77, &IsPagePainting);
  method(78, &SetPageFrameRate);
  method(79, &GetPageFrameRate);
  method(80, &InvalidatePage);
  method(81, &SetPageZoomLevel);
  method(82, &GetPageZoomLevel);
  method(83, &SetPageZoomFactor);
  method(84, &GetPageZoomFactor);
  method(85, &WebPage::GetKindText);
  method(86, &GetPreloadPathList);
  method(87, &GetLastWebPreferences);
  method(88, &GetOwnerWindowObject);
  method(89, &InspectServiceWorker);
  method(90, &InspectSharedWorker);
  method(91, &InspectSharedWorkerById);
  method(92, &GetSharedWorkerList);
  method(93, &PrintPage);
  method(94, &PrintPageToPdf);
  method(95, &KeepNextChildOptions);
  method(96, &AddWorkSpace);
  method(97, &RemoveWorkSpace);
  method(98, &DoNothing);
  method(99, &WebPage::CopyImageAt);
  method(100, &CapturePageImage);
  method(101, &AdoptOwner);
  method(102, &PageSetDevToolsHostPage);
  method(103, &WebPage::GetNativeViewBuffer);
  method(104, &WebPage::IsBeingCaptured);
  method(105, &SetIpHandlingPolicy);
  method(106, &SetUdpPortRange);
  method(107, &GetMediaSourceIdForPage);
  method(108, &GetIpHandlingPolicy);
  method(109, &GetUdpPortRange);
  method(110, &TakeHeapSnapshot);
  method(111, &SetImageAnimationPolicy);
  method(112, &GetProcessMemoryInfo);
  read_only(113, &GetPageId);
  read_only(114, &SessionObjectOf);
  read_only(115, &HostPageOf);
  read_only(116, &DevToolsPageObject);
  read_only(117, &GetPageDebugger);
  read_only(118, &GetMainFrame);
  read_only(119, &GetOpenerFrame);
  // A method again after the read-only properties: the order follows the table's positions and is
  // not grouped by kind.
  method(120, &SetOwningWindow);
  // Catches rows left over at the end of the table, which the check in `entry` cannot see because
  // no call asks for them.
  CHECK(next == std::size(kWebPageMembers));
  builder.Build();
}

}  // namespace brivanel
