// Script execution in worlds as the frame object offers it, and the frame
// script observer's choice of world, on a render thread in this process
// whose documents only make their document element.
#include "renderer/api/script_execution.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/bindings/names.h"
#include "ipc/runtime_interfaces.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/test_task_runner.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/child_renderer.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/ipc/data_pipe.h"
#include "renderer/frame_script_observer.h"
#include "renderer/names.h"
#include "renderer/renderer_client_common.h"
#include "tests/unit/renderer/renderer_test_doubles.h"

namespace brivanel {
namespace {

namespace content = platform::content;
namespace ipc = platform::ipc;
using platform::binding::StringToV8;
using platform::binding::V8ToString;

// Handed to the script functions as their text for a missing frame. The wording is the test's own,
// so the gone cases can only pass if the caller's text reaches both the callback and the
// rejection.
constexpr std::string_view kGoneText = "The frame is gone (test).";

using test::ElementOnlyEngine;
using test::QuietBrowser;

// Hears the runtime's world of each frame: "routing id:world".
class RecordingClient : public RendererClientCommon {
 public:
  void DidCreateScriptContext(v8::Local<v8::Context> context,
                              content::RenderFrame* frame) override {
    Record("+", context, frame);
  }
  void WillReleaseScriptContext(v8::Local<v8::Context> context,
                                content::RenderFrame* frame) override {
    Record("-", context, frame);
  }
  std::vector<std::string> log;

 private:
  // The entry is a sign, the routing id and the world, so a created main world of frame 10 reads
  // "+10:0". The world starts at -1, which keeps an id that was not filled in apart from the main
  // world's 0.
  void Record(const char* what, v8::Local<v8::Context> context, content::RenderFrame* frame) {
    int32_t world = -1;
    content::WebLocalFrame::FromContext(context, &world);
    log.push_back(what + std::to_string(frame->GetRoutingID()) + ":" + std::to_string(world));
  }
};

// A copy by JSON, refusing objects with a "bad" key.
v8::MaybeLocal<v8::Value> JsonCopier(v8::Local<v8::Context> source,
                                     v8::Local<v8::Context> destination,
                                     v8::Local<v8::Value> value) {
  v8::Isolate* isolate = source->GetIsolate();
  v8::Local<v8::Value> bad;
  // The value is cast to an object unchecked, so the copier may only be given objects.
  if (value.As<v8::Object>()->Get(source, StringToV8(isolate, "bad")).ToLocal(&bad) &&
      !bad->IsUndefined()) {
    // The error is made in the destination world, because the caller there receives it. It stays
    // pending while the empty result reports the failure.
    v8::Context::Scope scope(destination);
    isolate->ThrowException(v8::Exception::TypeError(
        StringToV8(isolate, "not copyable").As<v8::String>()));
    return {};
  }
  v8::Local<v8::String> json;
  if (!v8::JSON::Stringify(source, value).ToLocal(&json)) return {};
  // Parsing in the destination context gives the copy that world's own prototypes. The case
  // comparing v.constructor with the caller's Object relies on this.
  return v8::JSON::Parse(destination, json);
}

enum class Member { kMain, kIsolated, kConfigure };

// V8 takes a plain function pointer that can't capture anything, so the member and the missing
// frame are template arguments and each pairing is a function of its own.
template <Member member, bool gone>
void Call(const v8::FunctionCallbackInfo<v8::Value>& info) {
  platform::binding::ScriptArguments args(info);
  content::WebLocalFrame* web_frame =
      content::WebLocalFrame::FromContext(info.GetIsolate()->GetCurrentContext());
  // With `gone` set the frame is null even though the calling context still has one. That reaches
  // the missing-frame path without tearing down the context whose script must see the outcome.
  content::RenderFrame* frame = gone || !web_frame ? nullptr : web_frame->render_frame();
  switch (member) {
    case Member::kMain:
      args.ReturnValue(RunScriptInMainWorld(frame, &args, kGoneText));
      break;
    case Member::kIsolated:
      args.ReturnValue(RunScriptsInIsolatedWorld(frame, &args, kGoneText));
      break;
    case Member::kConfigure:
      // No return value is set here, so a configure call that succeeds evaluates to undefined,
      // while a refusal shows as an exception.
      ConfigureIsolatedWorld(frame, &args, kGoneText);
      break;
  }
}

class ScriptExecutionTest : public ::testing::Test {
 protected:
  ScriptExecutionTest() {
    // Both directions between browser and renderer are pipes within this process: renderer_ sends
    // the test's commands to the thread, and what the thread tells its host arrives at browser_.
    auto [renderer_remote, renderer_receiver] = ipc::CreateInterfacePipe<content::Renderer>();
    auto [host_remote, host_receiver] = ipc::CreateInterfacePipe<content::RendererHost>();
    renderer_.Bind(std::move(renderer_remote));
    host_receiver_.Bind(std::move(host_receiver));
    thread_ = std::make_unique<content::RenderThread>(
        isolate(), platform::base::BindRepeating(
                       [](v8::Isolate*, v8::Local<v8::Context>, content::DocumentHost* host)
                           -> std::unique_ptr<content::DocumentEngine> {
                         return std::make_unique<ElementOnlyEngine>(host);
                       }));
    thread_->SetClient(&client_);
    thread_->Bind(std::move(renderer_receiver), std::move(host_remote));
    auto [ours, theirs] = ipc::CreateMessagePipe();
    renderer_side_ = std::move(ours);
    browser_side_ = std::move(theirs);
    // The thread gets a bare pointer, and the fixture keeps ownership of the endpoint, so the
    // endpoint has to outlive the thread.
    thread_->SetInterfaceEndpoint(renderer_side_.get());
    // Each interface request that decodes is noted by name and then dropped without an answer.
    // Tests learn from the list what a frame asked for, but no interface is ever connected.
    browser_side_->set_handler(platform::base::BindRepeating(
        [](std::vector<std::string>* asked, ipc::Message message, ipc::Responder) {
          auto request = content::DecodeFrameInterfaceRequest(std::move(message));
          if (request) asked->push_back(request->name);
          return true;
        },
        &asked_));
    SetCrossWorldCopier(&JsonCopier);
  }
  ~ScriptExecutionTest() override {
    // The copier is set for the process and not for this fixture, so it is cleared to keep it from
    // leaking into a later test.
    SetCrossWorldCopier(nullptr);
    // The thread goes first by hand. renderer_side_ is declared after it, so default destruction
    // would free the endpoint while the thread still held its pointer.
    thread_.reset();
  }

  v8::Isolate* isolate() const { return content::RendererIsolate::Get()->isolate(); }

  // One number serves as both routing id and frame tree node id. Leaving out the parent makes a
  // top-level frame.
  void Create(int32_t id, uint32_t flags, int32_t parent = content::kNoRoutingId) {
    content::CreateFrameParams params;
    params.routing_id = id;
    params.frame_tree_node_id = id;
    params.parent_routing_id = parent;
    params.renderer_flags = flags;
    params.token = platform::base::UnguessableToken::Create();
    renderer_->CreateFrame(std::move(params));
  }
  // The navigation number is raised before use, so each commit within a test carries a fresh one,
  // starting at 1.
  void Commit(int32_t id, const std::string& url, const std::string& origin = "file://") {
    test::CommitDocument(renderer_.get(), id, ++navigation_, url, origin);
  }
  void Flush() { test::RunAMoment(); }
  content::WebLocalFrame* Frame(int32_t id) { return thread_->FindFrame(id)->GetWebFrame(); }
  // Runs `source` in `context`: its result as text, or the exception's.
  std::string Run(v8::Local<v8::Context> context, const std::string& source) {
    return test::RunScript(isolate(), context, source);
  }
  // Puts the callbacks on the global object of this one context. The caller needs an open handle
  // scope, and scripts in other worlds don't see these names.
  void Install(v8::Local<v8::Context> context) {
    v8::Context::Scope scope(context);
    auto put = [&](const char* name, v8::FunctionCallback callback) {
      context->Global()
          ->Set(context, StringToV8(isolate(), name),
                v8::Function::New(context, callback).ToLocalChecked())
          .Check();
    };
    put("run", &Call<Member::kMain, false>);
    put("runIn", &Call<Member::kIsolated, false>);
    put("configure", &Call<Member::kConfigure, false>);
    put("goneRun", &Call<Member::kMain, true>);
    put("goneRunIn", &Call<Member::kIsolated, true>);
  }

  // Declared first, so the task environment exists before the pipes and the thread are made and
  // outlives them all.
  platform::base::TestThreadEnvironment env_;
  RecordingClient client_;
  QuietBrowser browser_;
  ipc::Remote<content::Renderer> renderer_;
  ipc::Receiver<content::RendererHost> host_receiver_{&browser_};
  std::unique_ptr<content::RenderThread> thread_;
  std::unique_ptr<ipc::Endpoint> renderer_side_;
  std::unique_ptr<ipc::Endpoint> browser_side_;
  // The interfaces the frames asked the browser for, by name.
  std::vector<std::string> asked_;
  int64_t navigation_ = 0;
};

// JSON of [the callback's calls, the promise's outcome] for `call(cb)`.
constexpr char kProbe[] = R"(
  globalThis.results = {};
  globalThis.probe = (name, call) => {
    const calls = [];
    const cb = (r, e) => calls.push(e === undefined ? ['value', r] : ['error', e.message]);
    Promise.resolve().then(() => call(cb)).then(
        (v) => ['resolved', v], (e) => ['rejected', e.message]).then((outcome) => {
      results[name] = JSON.stringify([calls, outcome]);
    });
  };
)";

// Adds quotes without escaping, so the text must hold no double quote or backslash. The result
// serves both as expected JSON and as a string literal inside the scripts.
std::string Json(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Every case runs through the probe, which turns the callback's calls and the promise's outcome
// into one string. The string is made when the promise settles, so a callback that came later
// would be missing from it and a second call would add a second pair.
TEST_F(ScriptExecutionTest, RunsInTheMainOrAnIsolatedWorldCallingBackOnceBeforeSettling) {
  struct Case {
    const char* name;
    const char* call;
    std::string expected;
  };
  const std::string failed = Json(kScriptFailedError);
  const std::string gone = Json(kGoneText);
  // A plain value 42 gives [[["value",42]],["resolved",42]]. In the 'x' case the string takes the
  // callback's place, so the call list stays empty while the promise still resolves. The two mode
  // cases pass their own callback and record order instead: "cb,after" means it ran before runIn
  // returned, "after,cb" that it ran later. Only the exact lower-case spelling gives the second.
  const Case cases[] = {
      {"value", "cb => run('6 * 7', cb)", R"([[["value",42]],["resolved",42]])"},
      {"gesture then callback", "cb => run('6 * 7', true, cb)", R"([[["value",42]],["resolved",42]])"},
      {"a string is no callback", "cb => run('6 * 7', 'x', cb)", R"([[],["resolved",42]])"},
      {"a promise settles first", "cb => run('Promise.resolve(8)', cb)", R"([[["value",8]],["resolved",8]])"},
      {"a throw", "cb => run('throw 1', cb)", "[[[\"error\"," + failed + "]],[\"rejected\"," + failed + "]]"},
      {"a rejection", "cb => runIn(0, [{code: 'Promise.reject(1)'}], cb)",
       "[[[\"error\"," + failed + "]],[\"rejected\"," + failed + "]]"},
      {"an isolated world's object is copied",
       "cb => runIn(5, [{code: '({a: 1})'}], cb).then((v) => [v, v.constructor === Object])",
       R"([[["value",{"a":1}]],["resolved",[{"a":1},true]]])"},
      {"an uncopyable result", "cb => runIn(5, [{code: '({bad: 1})'}], cb)",
       R"([[["error","not copyable"]],["rejected","not copyable"]])"},
      {"an entry without code runs none", "cb => runIn(0, [{code: 'globalThis.ran = 1'}, {url: 'a.js'}], cb)",
       "[[[\"error\"," + Json(kScriptEntryNoCodeError) + "]],[\"rejected\"," +
           Json(kScriptEntryNoCodeError) + "]]"},
      {"a negative world id", "cb => runIn(-1, [{code: '1'}], cb)",
       "[[[\"error\"," + Json(kBadWorldIdError) + "]],[\"rejected\"," + Json(kBadWorldIdError) + "]]"},
      {"a mode in other letters is synchronous",
       "cb => { const o = []; const p = runIn(0, [{code: '1'}], 'ASYNCHRONOUS', () => o.push('cb'));"
       " o.push('after'); return p.then(() => o.join()); }",
       R"([[],["resolved","cb,after"]])"},
      {"asynchronous", "cb => { const o = []; const p = runIn(0, [{code: '1'}], 'asynchronous', "
       "() => o.push('cb')); o.push('after'); return p.then(() => o.join()); }",
       R"([[],["resolved","after,cb"]])"},
      {"a gone frame calls back, then rejects", "cb => goneRun('1', cb)",
       "[[[\"error\"," + gone + "]],[\"rejected\"," + gone + "]]"},
      {"also in a world", "cb => goneRunIn(3, [{code: '1'}], false, 'asynchronous', cb)",
       "[[[\"error\"," + gone + "]],[\"rejected\"," + gone + "]]"},
  };
  Create(1, 0);
  Commit(1, "file:///a.html");
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> main = Frame(1)->MainWorldScriptContext();
  Install(main);
  Run(main, kProbe);
  // All probes start before the loop runs, and each stores its outcome under its own name, so the
  // names must differ.
  for (const Case& c : cases)
    Run(main, std::string("probe(") + Json(c.name) + ", " + c.call + ")");
  // Results exist only once the promises have settled, so the loop has to run before they are
  // read.
  Flush();
  for (const Case& c : cases)
    EXPECT_EQ(Run(main, std::string("results[") + Json(c.name) + "]"), c.expected) << c.name;
  // The entry list was checked as a whole: its first entry had code and would have set this global
  // in the main world, but the second entry's missing code stopped both.
  EXPECT_EQ(Run(main, "typeof ran"), "undefined");

  // The world bridge's own copy: the caller's objects, its error text.
  SetCrossWorldCopier(nullptr);
  Run(main, "probe('bridged', cb => runIn(6, [{code: '({a: [1, 2]})'}], cb)"
            ".then((v) => [v, v.constructor === Object, Array.isArray(v.a)]))");
  // A WeakMap can't be cloned. JsonCopier would have turned it into an empty object, so this case
  // needs the copier cleared first.
  Run(main, "probe('unclonable', cb => runIn(6, [{code: 'new WeakMap()'}], cb))");
  Flush();
  EXPECT_EQ(Run(main, "results.bridged"),
            R"([[["value",{"a":[1,2]}]],["resolved",[{"a":[1,2]},true,true]]])");
  const std::string clone = Json(kCloneFailedError);
  EXPECT_EQ(Run(main, "results.unclonable"),
            "[[[\"error\"," + clone + "]],[\"rejected\"," + clone + "]]");
  // Strict leading arguments: nothing runs.
  EXPECT_EQ(Run(main, "try { run(42); 'ran' } catch (e) { e.name }"), "TypeError");
  // The catch sees only an exception thrown by the call itself. Had the bad entry led to a
  // rejected promise, the script would go on and give 'ran'.
  EXPECT_EQ(Run(main, "try { runIn(1, [1]); 'ran' } catch (e) { e.name }"), "TypeError");
}

// Refusals come before the accepted call on the same id, so the lookup in between shows that a
// refused configuration stores nothing.
TEST_F(ScriptExecutionTest, ConfiguresIsolatedWorldsAndRefusesAPolicyWithoutAnOrigin) {
  Create(1, 0);
  Commit(1, "file:///a.html");
  v8::HandleScope scope(isolate());
  v8::Local<v8::Context> main = Frame(1)->MainWorldScriptContext();
  Install(main);
  EXPECT_EQ(Run(main, "configure(7, {csp: \"script-src 'self'\"})"),
            "Error: " + std::string(kWorldPolicyWithoutOriginError));
  EXPECT_FALSE(content::WebLocalFrame::GetIsolatedWorldInfo(7));
  EXPECT_EQ(Run(main, "configure(-7, {name: 'x'})"), "Error: " + std::string(kBadWorldIdError));
  // A securityOrigin that is not a string counts as absent and is no error: the name is stored and
  // the origin stays empty.
  EXPECT_EQ(Run(main, "configure(7, {name: 'seven', securityOrigin: 1})"), "undefined");
  const content::IsolatedWorldInfo* info = content::WebLocalFrame::GetIsolatedWorldInfo(7);
  // The pointer is read next, so a missing entry has to end the test here.
  ASSERT_TRUE(info);
  EXPECT_EQ(info->human_readable_name, "seven");
  EXPECT_EQ(info->security_origin, "");
}

TEST_F(ScriptExecutionTest, TheObserverReportsTheOneWorldOfEachFrameThatRunsTheRuntimesScripts) {
  using content::kRendererFlagContextIsolation;
  using content::kRendererFlagNodeIntegrationInSubFrames;
  struct Case {
    const char* name;
    uint32_t flags;
    bool subframe;
    const char* url;
    std::vector<std::string> expected;  // the frame's notices, as routing:world
  };
  const uint32_t isolated = kRendererFlagContextIsolation;
  const uint32_t subframes = kRendererFlagNodeIntegrationInSubFrames;
  // With isolation a top frame reports world 999 alone. A subframe reports 999 only if the
  // subframes flag is set as well; without it the notice is for world 0. The about:blank subframe
  // with both flags reports nothing.
  const Case cases[] = {
      {"main world", 0, false, "file:///a.html", {"+10:0"}},
      {"isolation: the preload's world only", isolated, false, "file:///a.html", {"+10:999"}},
      {"a subframe without subframes: its main world", isolated, true, "file:///a.html", {"+11:0"}},
      {"a subframe with subframes: its isolated world", isolated | subframes, true,
       "file:///a.html", {"+11:999"}},
      {"an about:blank subframe: none", isolated | subframes, true, "about:blank", {}},
      {"main world subframe, subframes allowed", subframes, true, "file:///a.html", {"+11:0"}},
  };
  for (const Case& c : cases) {
    Create(10, c.flags);
    Flush();
    // The parent is created and flushed first, since the subframe names it by routing id.
    if (c.subframe) Create(11, c.flags, 10);
    Flush();
    // Drops what creating the frames may have logged, so the comparison covers the commit alone.
    client_.log.clear();
    const int32_t id = c.subframe ? 11 : 10;
    // An address beginning with 'a' is about:blank here, which commits with the opaque origin
    // "null".
    Commit(id, c.url, c.url[0] == 'a' ? "null" : "file://");
    EXPECT_EQ(client_.log, c.expected) << c.name;
    client_.log.clear();
    // Only the top frame is deleted, yet in the subframe cases the release of 11 is expected, so
    // the child must go with its parent. It also frees both ids for the next case.
    renderer_->DeleteFrame(10);
    Flush();
    // The release is reported for the same world.
    std::vector<std::string> released;
    // Swaps the sign and keeps the rest, so "+11:999" becomes "-11:999". A case without notices
    // expects no release either.
    for (std::string line : c.expected) released.push_back("-" + line.substr(1));
    EXPECT_EQ(client_.log, released) << c.name;
  }
}

TEST_F(ScriptExecutionTest, AScriptOpenedWindowOnItsInitialDocumentStartsAtItsRealDocument) {
  Create(1, 0);
  Create(2, 0);
  Commit(1, "file:///opener.html");
  Commit(2, "file:///opened.html");
  v8::HandleScope scope(isolate());
  struct Case {
    const char* name;
    const char* url;
    bool delayed;
  };
  for (const Case& c : {Case{"another origin waits", "file:///opened.html", true},
                        Case{"about:blank starts at once", "about:blank", false}}) {
    Commit(2, c.url, c.url[0] == 'a' ? "null" : "file://");
    content::WebLocalFrame* frame = Frame(2);
    // The observer is built by hand and its hooks are called directly, so each step can be checked
    // while the opener and the initial-document state are set as needed.
    auto* observer = new FrameScriptObserver(thread_->FindFrame(2), &client_);
    frame->SetOpenerForTesting(Frame(1));
    frame->SetInitialEmptyDocumentForTesting(true);
    // The commit logged its own notice for this frame, which must not count towards the checks
    // below.
    client_.log.clear();
    v8::Local<v8::Context> main = frame->MainWorldScriptContext();
    observer->DidCreateScriptContext(main, content::kMainWorldId);
    EXPECT_EQ(observer->start_delayed(), c.delayed) << c.name;
    observer->DidClearWindowObject();  // still the initial document
    // While delayed, clearing the window object on the initial document must not start anything.
    // The about:blank case has already logged its one notice.
    EXPECT_EQ(client_.log.size(), c.delayed ? 0u : 1u) << c.name;
    frame->SetInitialEmptyDocumentForTesting(false);
    observer->DidClearWindowObject();
    // Both cases end with exactly one notice: the delayed one arrives now, and the one that
    // started at once is not repeated.
    EXPECT_EQ(client_.log, std::vector<std::string>{"+2:0"}) << c.name;
    EXPECT_FALSE(observer->start_delayed()) << c.name;
    // Frame 2 is used again by the next case, whose commit should not find an opener left over.
    frame->SetOpenerForTesting(nullptr);
  }
}

TEST_F(ScriptExecutionTest, OnlyTheFirstVisuallyNonEmptyLayoutIsToldToTheBrowser) {
  Create(1, 0);
  Commit(1, "file:///a.html");
  auto* observer = new FrameScriptObserver(thread_->FindFrame(1), &client_);
  const std::string utility(wire::FrameUtility::kName);
  // Counts requests by interface name, since the browser end notes the asking and not any call
  // made on the interface.
  auto told = [&] { return std::count(asked_.begin(), asked_.end(), utility); };
  // Requests made while the frame was created and committed are dropped, so the counts start from
  // zero.
  asked_.clear();
  for (int32_t kind : {1, 2, 3}) observer->DidMeaningfulLayout(kind);
  // Requests are noted as the loop runs, so checking for zero without this would prove nothing.
  Flush();
  EXPECT_EQ(told(), 0);
  observer->DidMeaningfulLayout(content::kVisuallyNonEmptyLayout);
  Flush();
  EXPECT_EQ(told(), 1);
}

}  // namespace
}  // namespace brivanel
