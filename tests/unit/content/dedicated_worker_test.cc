// Dedicated workers of a page: a document engine on the test isolate makes
// them with `new Worker`; each runs on its own thread and isolate, loading
// its scripts through a clone of the page's loader factory, which serves
// them from a map on the test's thread.
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/content/renderer/document_engine_urls.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/content/content_client.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"
#include "tests/unit/content/renderer_test_isolate.h"

namespace platform::content {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;

// The page's origin with a trailing slash. Script paths are appended to it, both as keys for the
// server and in expected messages.
constexpr char kBase[] = "http://app.test/";

// Serves the map's URLs (200), fails the others; its clones serve the same.
class ScriptServer : public net::URLLoaderFactory {
 public:
  // Keyed by full URL. The map is looked up when a request arrives, so a test may replace a script
  // between two pages.
  std::map<std::string, std::string> files;

  // Answers completely within the call: the head, the body pipe and the completion are all sent
  // before it returns. A URL not in the map gets only a completion with an error and no response
  // head.
  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader>, int32_t, uint32_t,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> pending) override {
    auto client = std::make_shared<ipc::Remote<net::URLLoaderClient>>();
    client->Bind(std::move(pending));
    // Keeps the remote beyond this call, so that it is not destroyed as soon as the last message
    // has been sent.
    clients_.push_back(client);
    auto it = files.find(request.url.spec());
    if (it == files.end()) {
      (*client)->OnComplete(net::URLLoaderCompletionStatus(net::ERR_FILE_NOT_FOUND));
      return;
    }
    // 1 << 20 is 1048576 bytes, room enough to write a test script in one go without waiting for
    // the reader.
    auto pipe = ipc::CreateDataPipe(1 << 20);
    size_t written = 0;
    pipe->producer.WriteData(it->second, &written);
    // Closing the producer marks the end of the body; with it open the reader would go on waiting
    // for more data.
    pipe->producer.reset();
    net::URLResponseHead head;
    head.headers = std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK");
    // Module scripts are accepted only with a JavaScript MIME type, so the import in the blob test
    // depends on this.
    head.mime_type = "text/javascript";
    (*client)->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    (*client)->OnComplete(net::URLLoaderCompletionStatus(net::OK));
  }
  void Clone(net::PendingReceiver<net::URLLoaderFactory> receiver) override {
    // The clone is another receiver on this same object, not a copy, so requests from a worker
    // reach the same map as those from the page.
    auto clone = std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(this);
    clone->Bind(std::move(receiver));
    clones_.push_back(std::move(clone));
  }

 private:
  std::vector<std::shared_ptr<ipc::Remote<net::URLLoaderClient>>> clients_;
  std::vector<std::unique_ptr<ipc::Receiver<net::URLLoaderFactory>>> clones_;
};

// The page's side of the engine. It owns the script server and records the console; most other
// notifications are ignored.
class PageHost : public DocumentHost {
 public:
  std::vector<std::string> console;
  ScriptServer server;
  int loaded = 0;

  net::URLLoaderFactory* GetSubresourceLoaderFactory() override { return &server; }
  void DidCreateDocumentElement() override {}
  void TitleChanged(const std::string&) override {}
  void FaviconURLsChanged(std::vector<FaviconURL>) override {}
  void ThemeColorChanged(std::optional<uint32_t>) override {}
  void DOMContentLoaded() override {}
  void DocumentLoaded() override { ++loaded; }
  int32_t CreateChildFrame(const std::string&, const base::Url&) override { return 0; }
  void RemoveChildFrame(int32_t) override {}
  v8::MaybeLocal<v8::Object> ChildFrameWindow(int32_t) override { return {}; }
  void BeginNavigation(const base::Url&, const std::string&, std::string, bool, bool) override {}
  void DidNavigateSameDocument(const base::Url&, bool) override {}
  void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                      const std::string& source) override {
    if (text.starts_with(kUncaughtPrefix))
      console.push_back(text + " @" + source + ":" + std::to_string(line));
    else
      console.push_back(text);
  }
};

// The worker hooks, heard on the workers' threads.
class HookClient : public ContentRendererClient {
 public:
  void WorkerContextReady(v8::Local<v8::Context>, WorkerScopeKind kind) override {
    Record("ready", kind);
  }
  void WorkerContextDestroying(v8::Local<v8::Context>, WorkerScopeKind kind) override {
    Record("destroying", kind);
  }
  // Returns a copy made under the lock, because a worker's thread may add an entry while the test
  // looks at the list.
  std::vector<std::string> Heard() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heard_;
  }

 private:
  void Record(const char* what, WorkerScopeKind kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The kind is written as its number: a page's worker gives "ready 0", one started with
    // kService gives "ready 2".
    heard_.push_back(std::string(what) + " " + std::to_string(static_cast<int>(kind)));
  }
  std::mutex mutex_;
  std::vector<std::string> heard_;
};

class DedicatedWorkerTest : public ::testing::Test {
 protected:
  // The client is in place before any worker starts, so no ready hook is missed.
  void SetUp() override { internal::SetContentRendererClient(&hooks_); }
  void TearDown() override {
    // Workers have to end before the client is taken away, as their destroying hooks still call
    // it.
    Shutdown();
    internal::SetContentRendererClient(nullptr);
  }
  // The engine is shut down before it is destroyed, and the context it ran in is released last.
  // Tests also call this midway to end the workers before checking the hooks or loading another
  // page; the null check makes the later call from TearDown harmless.
  void Shutdown() {
    if (engine_) engine_->Shutdown();
    engine_.reset();
    context_.Reset();
  }

  void Serve(const std::string& path, const std::string& text) {
    host_.server.files[std::string(kBase) + path] = text;
  }

  // Runs `script` in http://app.test/index.html, then tasks until the
  // console has `line` (or ten seconds passed).
  void RunPage(const std::string& script, const std::string& line) {
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = DocumentEngine::NewDocumentContext(isolate_);
    context_.Reset(isolate_, context);
    v8::Context::Scope context_scope(context);
    // The engine keeps working with host_, so one host collects the console of every page a test
    // runs. Tests that load several pages call Shutdown between them and clear the console
    // themselves.
    engine_ = DocumentEngine::Create(isolate_, context, &host_);
    DocumentParams params;
    params.url = base::Url(std::string(kBase) + "index.html");
    params.origin = "http://app.test";
    params.mime_type = "text/html";
    params.body = "<script>" + script + "</script>";
    engine_->Load(std::move(params));
    RunUntil([&] {
      // Compares whole lines, so the awaited text has to match exactly, including any position
      // added to an uncaught error.
      return std::find(host_.console.begin(), host_.console.end(), line) != host_.console.end();
    });
  }

  void RunUntil(const std::function<bool()>& done) {
    const base::TimeTicks deadline = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(10);
    while (!done() && base::TimeTicks::Now() < deadline) {
      // Runs this thread's tasks for about 5 ms and then checks again. The workers' script loads
      // and messages to the page are handled on this thread, so sleeping instead would hold up the
      // very thing being waited for.
      base::RunLoop loop;
      base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
          FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(5));
      loop.Run();
    }
  }
  // Keeps running tasks for 150 ms with no condition, for tests that must show that something does
  // not arrive.
  void Settle() {
    const base::TimeTicks until = base::TimeTicks::Now() + base::TimeDelta::FromMilliseconds(150);
    RunUntil([until] { return base::TimeTicks::Now() >= until; });
  }

  // Declared first, so that it is there before the other members and outlives the engine, which
  // posts to this thread.
  base::SingleThreadTaskExecutor executor_;
  v8::Isolate* isolate_ = test::RendererTestIsolate();
  v8::Global<v8::Context> context_;
  PageHost host_;
  HookClient hooks_;
  std::unique_ptr<DocumentEngine> engine_;
};

// The message holds a Map and a reference to itself, neither of which JSON could carry, so the
// reply shows that real structured clones were made. The worker checks both and sends the results
// back, along with its name, its location and n + 1 = 4 from its own structuredClone call.
TEST_F(DedicatedWorkerTest, MessagesTravelBothWaysAsStructuredClones) {
  Serve("w.js", R"(
    self.onmessage = (e) => {
      const d = e.data;
      console.log('worker got ' + d.n);
      setTimeout(() => postMessage({
        map: d.m instanceof Map && d.m.get(1), cycle: d.self === d, name: self.name,
        scope: self === globalThis && location.href, clone: structuredClone([d.n])[0] + 1,
        where: [location.origin, self.origin, location.protocol, location.host, location.pathname,
                String(location)].join(' '),
        process: typeof process, require: typeof require,
      }), 1);
    };)");
  // The page turns the reply into JSON only to compare it as one line, so the expected text
  // depends on the order in which the worker lists its keys. The two "undefined" entries show that
  // a page's worker gets no process or require.
  RunPage(R"(
    const w = new Worker('w.js', { name: 'w1' });
    w.onmessage = (e) => console.log('page got ' + JSON.stringify(e.data));
    const d = { n: 3, m: new Map([[1, 'x']]) };
    d.self = d;
    w.postMessage(d);)",
          R"(page got {"map":"x","cycle":true,"name":"w1","scope":"http://app.test/w.js",)"
          R"("clone":4,"where":"http://app.test http://app.test http: app.test /w.js http://app.test/w.js",)"
          R"("process":"undefined","require":"undefined"})");
  // The worker's console line reaches the page's host.
  EXPECT_THAT(host_.console, Contains("worker got 3"));
  // The destroying hook is heard when the worker ends, so the page has to be shut down before the
  // list is complete.
  Shutdown();
  EXPECT_THAT(hooks_.Heard(), ElementsAre("ready 0", "destroying 0"));
}

// A worker an embedder starts for its own ends: its hooks run on the
// worker's thread, ready before the script (which sees what the hook
// defined, and whose calls the hook's function runs as the worker's tasks),
// destroying once as it ends; the client's hooks hear the kind it was told.
TEST_F(DedicatedWorkerTest, AnEmbeddersHooksEquipTheContextBeforeItsScript) {
  // Defines fromHook on the worker's global object and records both calls. If the script ran
  // before the hook, the name would be missing and an error would appear in place of "ran 42".
  struct Hooks : WorkerContextHooks {
    void WorkerContextReady(v8::Local<v8::Context> context) override {
      v8::Isolate* isolate = context->GetIsolate();
      auto bump = [](const v8::FunctionCallbackInfo<v8::Value>& info) {
        info.GetReturnValue().Set(info[0].As<v8::Int32>()->Value() + 1);
      };
      v8::Local<v8::Function> fn = v8::Function::New(context, bump).ToLocalChecked();
      (void)context->Global()->Set(context, v8::String::NewFromUtf8Literal(isolate, "fromHook"), fn);
      Record("ready");
    }
    void WorkerContextDestroying(v8::Local<v8::Context>) override { Record("destroying"); }
    void Record(const char* what) {
      // The hooks run on the worker's thread while the object belongs to the test, so the list is
      // guarded.
      std::lock_guard<std::mutex> lock(mutex);
      heard.push_back(what);
    }
    std::mutex mutex;
    std::vector<std::string> heard;
  };
  struct Parent : WorkerParentClient {
    void OnWorkerMessage(ipc::CloneableMessage) override {}
    // Errors go into the same list as console lines, so the exact match on "ran 42" also shows
    // that no error was reported.
    void OnWorkerError(WorkerError error) override { lines.push_back(error.message); }
    void OnWorkerConsoleMessage(ConsoleLevel, const std::string& text, int32_t, const std::string&) override {
      lines.push_back(text);
    }
    std::vector<std::string> lines;
  };
  auto hooks = std::make_shared<Hooks>();
  Parent parent;
  DedicatedWorker::Params params;
  params.script_url = base::Url(std::string(kBase) + "background.js");
  // The source is passed in directly. background.js is only the URL it runs under, and the test
  // never serves it.
  params.script_source = "console.log('ran ' + fromHook(41));";
  params.client = &hooks_;
  params.kind = WorkerScopeKind::kService;
  params.context_hooks = hooks;
  std::unique_ptr<DedicatedWorker> worker = DedicatedWorker::Start(std::move(params), &parent);
  ASSERT_TRUE(worker);
  RunUntil([&] { return !parent.lines.empty(); });
  EXPECT_THAT(parent.lines, ElementsAre("ran 42"));
  // Destroying the worker waits for its thread to finish. That is why the list can be read right
  // afterwards, without the lock, and already holds "destroying".
  worker.reset();
  EXPECT_THAT(hooks->heard, ElementsAre("ready", "destroying"));
  EXPECT_THAT(hooks_.Heard(), ElementsAre("ready 2", "destroying 2"));
}

// The second script pushes onto the array that the first one creates, so "a,b" can only come out
// if each script is run before the next. The missing file throws inside the worker, where its name
// is caught and sent on.
TEST_F(DedicatedWorkerTest, ImportScriptsRunsInOrderAndThrowsForWhatDoesNotLoad) {
  Serve("a.js", "self.order = ['a'];");
  Serve("lib/b.js", "order.push('b');");
  Serve("w.js", R"(
    importScripts('a.js', 'lib/b.js');
    let failed = '';
    try { importScripts('missing.js'); } catch (e) { failed = e.name; }
    postMessage(order.join() + ' ' + failed);)");
  RunPage("new Worker('w.js').onmessage = (e) => console.log(e.data);",
          "a,b " + std::string(kNetworkErrorName));
}

// An uncaught exception: the worker's error event, then the Worker's, then
// the page's console, each step only when the one before was not cancelled.
TEST_F(DedicatedWorkerTest, UncaughtErrorsGoUpUntilCancelled) {
  // Each row sets a handler at one level. With the worker's own handler returning true, nothing
  // else hears of the error; with the page's handler the message arrives there with its line; with
  // neither, the console gets it.
  struct Case {
    const char* worker;
    const char* page;
    std::vector<std::string> expected;
  } cases[] = {
      {"self.onerror = (m) => { postMessage('worker saw ' + m); return true; };", "",
       {"worker saw Uncaught Error: boom", "alive"}},
      {"", "w.onerror = (e) => { console.log('page saw ' + e.message + ' ' + e.lineno); e.preventDefault(); };",
       {"page saw Uncaught Error: boom 3", "alive"}},
      {"", "", {"Uncaught Error: boom @http://app.test/w.js:3", "alive"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.worker) + " | " + c.page);
    host_.console.clear();
    Serve("w.js", std::string(c.worker) + "\nsetTimeout(() => postMessage('alive'), 30);\n"
                                          "throw new Error('boom');");
    RunPage(std::string("const w = new Worker('w.js'); w.onmessage = (e) => console.log(e.data);") +
                c.page,
            "alive");
    // An exact match, so an error that was cancelled but still reached the console would fail the
    // case.
    EXPECT_EQ(host_.console, c.expected);
    Shutdown();
  }
}

// A worker stuck in a loop still ends, whether the page terminates it or
// the document goes; the hooks hear both ends with the dedicated kind.
TEST_F(DedicatedWorkerTest, TerminateStopsARunningWorker) {
  // The worker posts before it starts to loop; the message is the page's sign that the script is
  // running.
  Serve("w.js", "postMessage('started'); while (true) {}");
  for (bool by_page : {true, false}) {
    SCOPED_TRACE(by_page ? "terminate()" : "document shutdown");
    host_.console.clear();
    // Posting to a terminated worker has to do nothing: if it threw, "terminated" would never be
    // logged. In the other pass the page leaves the worker looping and Shutdown has to stop it.
    RunPage(std::string("const w = new Worker('w.js'); w.onmessage = (e) => { console.log(e.data);") +
                (by_page ? "w.terminate(); w.postMessage('ignored'); console.log('terminated');" : "") +
                "};",
            by_page ? "terminated" : "started");
    Shutdown();
  }
  // Each pass adds one pair. The list is complete because Shutdown returns only once the worker's
  // thread has ended.
  EXPECT_THAT(hooks_.Heard(), ElementsAre("ready 0", "destroying 0", "ready 0", "destroying 0"));
}

// A worker's own worker is joined when its parent ends, even stuck in a
// loop; it ends before its parent's destroying hook.
TEST_F(DedicatedWorkerTest, TerminatingAParentEndsItsBusyChild) {
  // The parent passes its child's message on, so the page terminates the parent at a moment when
  // the child is known to be entering its loop.
  Serve("parent.js", "new Worker('child.js').onmessage = (e) => postMessage(e.data);");
  Serve("child.js", "postMessage('child ' + location.href); while (true) {}");
  RunPage("const w = new Worker('parent.js'); w.onmessage = (e) => {"
          " console.log(e.data); w.terminate(); console.log('terminated'); };",
          "terminated");
  EXPECT_THAT(host_.console, ElementsAre(std::string("child ") + kBase + "child.js", "terminated"));
  // Parent and child write the same text, so the list shows that both were ready before either
  // ended and that each ended once.
  EXPECT_THAT(hooks_.Heard(), ElementsAre("ready 0", "ready 0", "destroying 0", "destroying 0"));
}

// close() lets the running function go on to its end, but what it posts after that is dropped and
// its timer does not fire. Only the message posted before the call arrives.
TEST_F(DedicatedWorkerTest, CloseDropsWhatComesAfterIt) {
  Serve("w.js", R"(
    self.onmessage = () => {
      postMessage('before');
      close();
      postMessage('after');
      setTimeout(() => postMessage('timer'), 0);
    };)");
  RunPage(R"(
    const w = new Worker('w.js');
    w.onmessage = (e) => console.log(e.data);
    w.postMessage(1);)",
          "before");
  // Gives a late "after" or "timer" the chance to show up before the console is compared.
  Settle();
  EXPECT_THAT(host_.console, ElementsAre("before"));
  // Shutdown has not been called yet, so the destroying entry comes from the worker ending by
  // itself after close().
  EXPECT_THAT(hooks_.Heard(), ElementsAre("ready 0", "destroying 0"));
}

TEST_F(DedicatedWorkerTest, ScriptsOfAnotherOriginOrMissingAreRefused) {
  // The two refusals come by different ways. Another origin makes the constructor throw at once,
  // which the page's catch logs by name; a missing script lets the constructor succeed and later
  // fires an error event whose message ends in the full URL.
  struct Case {
    std::string url;
    std::string expected;
  } cases[] = {
      {"http://other.test/w.js", std::string(kSecurityErrorName)},
      {"missing.js", std::string(kWorkerLoadError) + kBase + "missing.js"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    host_.console.clear();
    RunPage("try { new Worker('" + c.url + "').onerror = (e) => console.log(e.message); }"
                                           " catch (e) { console.log(e.name); }",
            c.expected);
    // Checks for the line among others, as the page's handler does not cancel the error event and
    // more may be logged.
    EXPECT_THAT(host_.console, Contains(c.expected));
    Shutdown();
  }
}

// Each step starts from the handler of the one before, so the console lines have a fixed order and
// can be compared exactly. The module reports 41 + 1 = 42 from the served lib.js, which it imports
// by full URL.
TEST_F(DedicatedWorkerTest, BlobUrlsStartWorkersOfTheirOriginOnly) {
  Serve("lib.js", "export const n = 41;");
  // Registered directly for the other origin and with a null owner, as the page itself could only
  // make blob URLs of its own origin.
  const std::string foreign =
      engine_urls::RegisterBlobUrl("http://other.test", "text/javascript", "postMessage('foreign')", nullptr);
  std::string script = R"js(
    const blob = (text) => URL.createObjectURL(new Blob([text], { type: 'text/javascript' }));
    const classic = new Worker(blob("postMessage('classic ' + typeof importScripts)"));
    classic.onmessage = (e) => {
      console.log(e.data);
      const module = new Worker(blob("import { n } from 'http://app.test/lib.js';"
        + " postMessage([n + 1, import.meta.url.startsWith('blob:http://app.test/'),"
        + " import.meta.resolve('http://app.test/x.js')].join())"), { type: 'module' });
      module.onmessage = (e) => {
        console.log('module ' + e.data);
        const gone = blob('postMessage(1)');
        URL.revokeObjectURL(gone);
        new Worker(gone).onerror = (e) => {
          e.preventDefault();
          console.log('revoked error');
          try { new Worker(FOREIGN); } catch (e) { console.log('foreign ' + e.name); }
        };
      };
    };
  )js";
  // The blob URL exists only at run time, so it takes the place of the 7 characters of FOREIGN as
  // a quoted string.
  script.replace(script.find("FOREIGN"), 7, "'" + foreign + "'");
  RunPage(script, "foreign " + std::string(kSecurityErrorName));
  EXPECT_THAT(host_.console, ::testing::ElementsAre("classic function", "module 42,true,http://app.test/x.js",
                                                    "revoked error",
                                                    "foreign " + std::string(kSecurityErrorName)));
  // Removes the blob registered above by its null owner; it belongs to no engine whose end could
  // take it away.
  engine_urls::RevokeBlobUrlsOf(nullptr);
}

}  // namespace
}  // namespace platform::content
