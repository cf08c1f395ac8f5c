// The document engine on a bare V8 context: a fake frame host records what
// the document reports, a loader factory serves sub-resources from a map.
#include "platform/content/renderer/document_engine.h"
#include "platform/content/renderer/document_engine_urls.h"
#include "platform/content/renderer/document_engine_snapshot.h"

#include <fstream>
#include <map>
#include <sstream>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/time.h"
#include "platform/base/task_runner.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/url_loader_interfaces.h"
#include "tests/unit/content/renderer_test_isolate.h"

namespace platform::content {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Serves each URL of the map with status 200; any other fails with
// ERR_FILE_NOT_FOUND. Records the method and body each request came with.
class MapLoaderFactory : public net::URLLoaderFactory {
 public:
  // Keyed by full URL, and not limited to one origin: the file: document test adds file: and http:
  // entries directly.
  std::map<std::string, std::string> files;
  std::vector<std::string> requests;
  // Close each client right after completing, before its body was read.
  bool close_after_complete = false;

  void CreateLoaderAndStart(net::PendingReceiver<net::URLLoader>, int32_t, uint32_t,
                            net::ResourceRequest request,
                            net::PendingRemote<net::URLLoaderClient> pending) override {
    // A request without a body has a null `request_body`; otherwise its elements are joined in
    // order.
    std::string body;
    if (request.request_body)
      for (const auto& element : request.request_body->elements()) body += element.AsStringView();
    requests.push_back(request.method + " " + request.url.spec() + (body.empty() ? "" : " " + body));
    auto client = std::make_shared<ipc::Remote<net::URLLoaderClient>>();
    client->Bind(std::move(pending));
    auto it = files.find(request.url.spec());
    if (it == files.end()) {
      (*client)->OnComplete(net::URLLoaderCompletionStatus(net::ERR_FILE_NOT_FOUND));
      clients_.push_back(client);
      return;
    }
    // The body is written in one go before anyone reads, so a file has to fit the pipe's 1 MiB.
    // The React builds and the fidelity fixtures pass through here as well.
    auto pipe = ipc::CreateDataPipe(1 << 20);
    size_t written = 0;
    pipe->producer.WriteData(it->second, &written);
    // Closes the writing end, which the reader sees as the end of the body.
    pipe->producer.reset();
    net::URLResponseHead head;
    head.headers = std::make_shared<net::HttpResponseHeaders>("HTTP/1.1 200 OK");
    // Everything is served as text/plain, scripts and modules included; the tests rely on the
    // engine running them all the same.
    head.mime_type = "text/plain";
    (*client)->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
    (*client)->OnComplete(net::URLLoaderCompletionStatus(net::OK));
    // With the flag set, `client` is the last reference, so the remote is destroyed when this call
    // returns, while response, completion and body may all still be unread at the other end.
    if (!close_after_complete) clients_.push_back(client);
  }
  void Clone(net::PendingReceiver<net::URLLoaderFactory>) override {}

 private:
  std::vector<std::shared_ptr<ipc::Remote<net::URLLoaderClient>>> clients_;
};

// Every call of the engine as one line, in order; console lines as
// "console: TEXT", uncaught errors with their line and source.
class RecordingHost : public DocumentHost {
 public:
  std::vector<std::string> events;
  std::vector<std::string> console;
  MapLoaderFactory factory;
  int loaded = 0;
  // The first child frame gets id 1, the number a test passes to ChildFrameFinished for it.
  int32_t next_child = 0;

  net::URLLoaderFactory* GetSubresourceLoaderFactory() override { return &factory; }
  void DidCreateDocumentElement() override { events.push_back("document element"); }
  void TitleChanged(const std::string& title) override { events.push_back("title " + title); }
  void FaviconURLsChanged(std::vector<FaviconURL> urls) override {
    std::string line = "icons";
    for (const auto& url : urls) line += " " + url.icon_url.spec();
    events.push_back(line);
  }
  void ThemeColorChanged(std::optional<uint32_t> argb) override {
    // Eight hex digits with alpha first: the page's #336699 is recorded as "theme ff336699". A
    // colour that is absent or cannot be read gives "theme none".
    char text[16] = "none";
    if (argb) snprintf(text, sizeof text, "%08x", *argb);
    events.push_back(std::string("theme ") + text);
  }
  void DOMContentLoaded() override { events.push_back("DOMContentLoaded"); }
  void DocumentLoaded() override {
    events.push_back("loaded");
    ++loaded;
  }
  int32_t CreateChildFrame(const std::string& name, const base::Url& url) override {
    events.push_back("child " + name + " " + url.spec());
    return ++next_child;
  }
  void RemoveChildFrame(int32_t child) override { events.push_back("remove " + std::to_string(child)); }
  v8::MaybeLocal<v8::Object> ChildFrameWindow(int32_t) override { return {}; }
  void BeginNavigation(const base::Url& url, const std::string& method, std::string body,
                       bool replace, bool) override {
    // A body follows the URL and a replacing navigation ends in " (replace)", so one string pins
    // down the whole call.
    events.push_back("navigate " + method + " " + url.spec() + (body.empty() ? "" : " " + body) +
                     (replace ? " (replace)" : ""));
  }
  void DidNavigateSameDocument(const base::Url& url, bool replace) override {
    events.push_back(std::string(replace ? "replace " : "push ") + url.spec());
  }
  void ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                      const std::string& source) override {
    // Uncaught errors and rejections get their source and line. Error-level lines that begin with
    // "TypeError: Failed to fetch" are left out, so that a failed load adds nothing to the lists
    // the tests compare whole; the same text logged at another level is kept.
    if (text.starts_with(kUncaughtPrefix) || text.starts_with(kUncaughtInPromisePrefix))
      console.push_back(text + " @" + source + ":" + std::to_string(line));
    else if (level != ConsoleLevel::kError || !text.starts_with("TypeError: Failed to fetch"))
      console.push_back(text);
  }
};

constexpr char kBase[] = "http://app.test/";

// A test serves its files and sets `url_` or `settings_` if needed, then calls Load, then reads
// what `host_` gathered. The host outlives the engine, so a test that loads more than one document
// resets the host's lists and counter itself.
class DocumentEngineTest : public ::testing::Test {
 protected:
  // Also called by a test between two documents. A null engine is skipped, so it can run again
  // after the last one.
  void TearDown() override {
    if (engine_) engine_->Shutdown();
    engine_.reset();
    context_.Reset();
  }

  // Loads `body` as http://app.test/index.html and runs tasks until the
  // document loaded (or `until` holds, or a time limit passed).
  void Load(const std::string& body, std::function<bool()> until = nullptr) {
    // The scopes entered here end with this call; a test that calls the engine directly afterwards
    // enters the isolate itself.
    v8::Isolate::Scope isolate_scope(isolate_);
    v8::HandleScope scope(isolate_);
    v8::Local<v8::Context> context = DocumentEngine::NewDocumentContext(isolate_);
    context_.Reset(isolate_, context);
    v8::Context::Scope context_scope(context);
    engine_ = DocumentEngine::Create(isolate_, context, &host_);
    // Applied before Load, since the document's scripts already run under these settings.
    engine_->Configure(settings_);
    DocumentParams params;
    params.url = base::Url(url_);
    // A file: document has an opaque origin, written "null". Other documents get the origin of
    // kBase, so a test that sets `url_` to another host would have to change this line too.
    params.origin = url_.starts_with("file:") ? "null" : "http://app.test";
    params.mime_type = "text/html";
    params.body = body;
    engine_->Load(std::move(params));
    // The default wait needs `loaded` to start from zero; with a count left from an earlier
    // document it would return at once.
    RunUntil(until ? until : [this] { return host_.loaded > 0; });
  }

  // Enters the isolate on its own because tests also call it after Load has left it. Giving up
  // after ten seconds is not reported here: the caller's expectations then show which lines are
  // missing.
  void RunUntil(std::function<bool()> done) {
    v8::Isolate::Scope isolate_scope(isolate_);
    v8::HandleScope scope(isolate_);
    const base::TimeTicks deadline = base::TimeTicks::Now() + base::TimeDelta::FromSeconds(10);
    while (!done() && base::TimeTicks::Now() < deadline) {
      base::RunLoop loop;
      // Ends the round after about 5 ms, so `done` is checked again even when no other task
      // arrives.
      base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
          FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(5));
      loop.Run();
    }
  }

  // Runs tasks for a while, for what should not happen.
  void Settle() {
    const base::TimeTicks until = base::TimeTicks::Now() + base::TimeDelta::FromMilliseconds(100);
    RunUntil([until] { return base::TimeTicks::Now() >= until; });
  }

  void Serve(const std::string& path, const std::string& text) {
    host_.factory.files[std::string(kBase) + path] = text;
  }

  // A copy, so it does not change under a matcher if more lines arrive.
  std::vector<std::string> ConsoleLines() const { return host_.console; }

  // The document Load makes, and what its commit told it.
  std::string url_ = std::string(kBase) + "index.html";
  DocumentSettings settings_;
  // Declared before the engine and the host, so it is destroyed after them and its task runner is
  // there for their whole life.
  base::SingleThreadTaskExecutor executor_;
  v8::Isolate* isolate_ = test::RendererTestIsolate();
  v8::Global<v8::Context> context_;
  RecordingHost host_;
  std::unique_ptr<DocumentEngine> engine_;
};

TEST_F(DocumentEngineTest, ScriptsRunInDocumentOrderEachWithItsMicrotasksFirst) {
  // a.js comes from the loader after the inline script is parsed; it still
  // runs first. Each script's promise settles before the next script.
  Serve("a.js", "console.log('a', document.currentScript.src);"
                "Promise.resolve().then(() => console.log('a settled'));");
  // `late` stands after this script in the page, yet the expected line is "c c true": the scripts
  // run when the whole document has been parsed.
  Serve("c.js", "console.log('c', document.currentScript.id, document.getElementById('late') !== null)");
  Serve("d.js", "console.log('d', document.currentScript.src)");
  Load(R"html(<!doctype html><html><head>
    <script src="a.js"></script>
    <script id="b">console.log('b', document.currentScript.id)</script>
    <script id="c" src="c.js"></script>
    <script>
      const inserted = document.createElement('script');
      inserted.textContent = "console.log('inserted inline')";
      console.log('before');
      document.head.appendChild(inserted);
      console.log('after');
      const external = document.createElement('script');
      external.src = 'd.js';
      external.onload = () => console.log('d loaded');
      document.head.appendChild(external);
      addEventListener('load', () => console.log('load', document.readyState));
      document.addEventListener('DOMContentLoaded', () => console.log('DOMContentLoaded'));
    </script></head><body><p id="late"></p></body></html>)html");
  // Load returned at the first load notice; a second one, or a stray line, would come in this time
  // and fail the checks below.
  Settle();
  // The inserted external script arrives after the parse's scripts ran;
  // the load waits for it.
  EXPECT_THAT(ConsoleLines(), ElementsAre("a http://app.test/a.js", "a settled", "b b", "c c true",
                                          "before", "inserted inline", "after", "DOMContentLoaded",
                                          "d http://app.test/d.js", "d loaded", "load complete"));
  EXPECT_EQ(host_.loaded, 1);
  std::vector<std::string> lifecycle;
  // Other notices are left out, because only the order of these three matters here.
  for (const auto& e : host_.events)
    if (e == "document element" || e == "DOMContentLoaded" || e == "loaded") lifecycle.push_back(e);
  EXPECT_THAT(lifecycle, ElementsAre("document element", "DOMContentLoaded", "loaded"));
}

// What the script of a file: document may read follows its preferences:
// other files with file access, any other origin with universal access.
TEST_F(DocumentEngineTest, AFileDocumentsScriptReadsWhatItsPreferencesAllow) {
  // With both preferences off, fetch rejects with a TypeError while XMLHttpRequest reports a
  // NetworkError, hence separate columns for the same file.
  struct Case {
    bool file_access, universal_access;
    const char* file;  // what fetch() of another file gives
    const char* other;  // ... of another origin
    const char* xhr;    // what XMLHttpRequest of another file gives
  } cases[] = {
      {true, true, "file text", "http text", "file text"},
      {true, false, "file text", "TypeError", "file text"},
      {false, false, "TypeError", "TypeError", "NetworkError"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file_access << c.universal_access);
    // Stops the previous case's document before its console is cleared, so it can add no line to
    // the next one.
    TearDown();
    host_.console.clear();
    host_.loaded = 0;
    url_ = "file:///app/index.html";
    settings_.preferences.allow_file_access_from_file_urls = c.file_access;
    settings_.preferences.allow_universal_access_from_file_urls = c.universal_access;
    // Both files are served in every case, so a refusal comes from the engine's access check and
    // not from a missing file.
    host_.factory.files["file:///app/data.txt"] = "file text";
    host_.factory.files["http://app.test/data.txt"] = "http text";
    // `read` turns a rejected fetch into the error's name, so both outcomes can be logged the same
    // way. The XMLHttpRequest starts after both fetches have settled, which makes it the third
    // line, the one the wait counts to.
    Load(R"html(<script>
      const read = (url) => fetch(url).then((r) => r.text(), (e) => e.name);
      const xhr = () => { try { const x = new XMLHttpRequest(); x.open('GET', 'data.txt');
        x.onload = () => console.log('xhr', x.responseText); x.send(); } catch (e) { console.log('xhr', e.name); } };
      Promise.all([read('data.txt'), read('http://app.test/data.txt')]).then(([f, o]) => {
        console.log('file', f); console.log('other', o); xhr(); });
    </script>)html", [this] { return host_.console.size() >= 3; });
    EXPECT_THAT(ConsoleLines(), ElementsAre(std::string("file ") + c.file,
                                            std::string("other ") + c.other,
                                            std::string("xhr ") + c.xhr));
  }
}

// One error listener hears script errors, handler errors and the unhandled rejection alike. For
// all but the "quiet" one an Uncaught line follows the event, because only there does the listener
// call preventDefault.
TEST_F(DocumentEngineTest, UncaughtErrorsAreLoggedWithSourceAndLineUnlessPrevented) {
  // The throw is on the second line of the file, so the expected place is throws.js:2.
  Serve("throws.js", "// first line\nthrow new Error('boom');\n");
  Serve("rejects.js", "Promise.reject(new TypeError('late'));");
  Load(R"html(<html><body>
    <script>addEventListener('error', (e) => {
      console.log('event', e.message, e.filename, e.lineno);
      if (e.message.includes('quiet')) e.preventDefault();
    });</script>
    <script src="throws.js"></script>
    <script>console.log('still running'); setTimeout(() => { throw new Error('quiet') }, 0);</script>
    <script src="rejects.js"></script>
    <div id="d" onclick="console.log('handler', this.id, event.type); undefinedName()"></div>
    <script>document.getElementById('d').click()</script>
  </body></html>)html",
       [this] { return host_.loaded > 0 && host_.console.size() >= 8; });
  // The wait ends at eight lines but nine are expected; this lets the last one in, and would also
  // show an Uncaught line for "quiet".
  Settle();
  EXPECT_THAT(ConsoleLines(),
              ElementsAre("event Error: boom http://app.test/throws.js 2",
                          "Uncaught Error: boom @http://app.test/throws.js:2", "still running",
                          "event TypeError: late http://app.test/rejects.js 1",
                          "Uncaught (in promise) TypeError: late @http://app.test/rejects.js:1",
                          "handler d click",
                          // A handler's lines count from its attribute.
                          "event ReferenceError: undefinedName is not defined http://app.test/index.html 1",
                          "Uncaught ReferenceError: undefinedName is not defined @http://app.test/index.html:1",
                          // An inline script's lines are the document's.
                          "event Error: quiet http://app.test/index.html 7"));
}

// one.js is named by two script elements and shared.js imported by two modules, yet each logs
// once. Both importers get the same n = 41, so one.js prints 42 and the inline module 41. The
// missing module adds no line and does not stop the others.
TEST_F(DocumentEngineTest, ModulesRunOnceEachWithImportsResolvedByTheLoader) {
  Serve("lib/shared.js", "console.log('shared'); export const n = 41;");
  Serve("lib/one.js", "import { n } from './shared.js'; console.log('one', n + 1);");
  Load(R"html(<html><head>
    <script type="module" src="lib/one.js"></script>
    <script type="module">import { n } from './lib/shared.js'; console.log('inline', n);</script>
    <script type="module" src="lib/one.js"></script>
    <script type="module" src="lib/missing.js"></script>
  </head></html>)html");
  Settle();
  EXPECT_THAT(ConsoleLines(), ElementsAre("shared", "one 42", "inline 41"));
  // The single "shared" line proves one evaluation; this proves one request too, so the second
  // importer did not fetch the file again.
  EXPECT_EQ(std::count(host_.factory.requests.begin(), host_.factory.requests.end(),
                       "GET http://app.test/lib/shared.js"),
            1);
}

TEST_F(DocumentEngineTest, ImportMapsAndImportMetaResolveWhatBundlersEmit) {
  Serve("vendor/lib.js", "export const name = 'lib';");
  Serve("vendor/lib2.js", "export const name = 'lib2';");
  Serve("vendor/pkg/sub.js", "export const sub = 'sub';");
  Serve("vendor/pkg/dyn.js", "export const v = 'dyn';");
  // Imports the same bare name as the page, but from below /scoped/, where the map's scope sends
  // it to lib2.js.
  Serve("scoped/entry.js", "import { name } from 'lib'; export const other = name;");
  // "lib" is an exact entry and "pkg/" a prefix: pkg/a.js becomes /vendor/pkg/a.js, and resolves
  // although no such file is served, since resolving loads nothing. "gone" is mapped to null and
  // "unknown" has no entry; both make resolve throw a TypeError. The dynamic import at the end
  // goes through the same map.
  Load(R"html(<html><head>
    <script type="importmap">{"imports": {"lib": "/vendor/lib.js", "pkg/": "/vendor/pkg/", "gone": null},
      "scopes": {"/scoped/": {"lib": "/vendor/lib2.js"}}}</script>
    <script type="module">
      import { name } from 'lib';
      import { sub } from 'pkg/sub.js';
      import { other } from '/scoped/entry.js';
      console.log(name, sub, other);
      console.log(import.meta.url, import.meta.resolve('pkg/a.js'), new URL('./asset.png', import.meta.url).href);
      for (const s of ['gone', 'unknown'])
        try { import.meta.resolve(s); } catch (e) { console.log(s, e instanceof TypeError); }
      console.log('dyn', (await import('pkg/dyn.js')).v);
    </script>
  </head></html>)html",
       [this] { return host_.console.size() >= 5; });
  EXPECT_THAT(ConsoleLines(),
              ElementsAre("lib sub lib2",
                          "http://app.test/index.html http://app.test/vendor/pkg/a.js http://app.test/asset.png",
                          "gone true", "unknown true", "dyn dyn"));
}

// The import map's error comes first: maps apply as the parse meets them,
// module scripts run after the parse.
TEST_F(DocumentEngineTest, AFailedImportIsLoggedAtTheImportingScriptsLine) {
  Serve("lib/a.js", "export const a = 1;\nimport './nowhere.js';\n");
  Load("<html><head>\n<script type=\"module\">\nimport './lib/a.js';\nimport './missing.js';\n</script>\n"
       "<script type=\"module\" src=\"lib/a.js\"></script>\n"
       "<script type=\"module\">\n\nimport 'bare-name';\n</script>\n"
       "<script type=\"importmap\">{nope</script>\n"
       "</head></html>");
  Settle();
  const std::string uncaught(kUncaughtPrefix);
  // The text between the import map's prefix and its place is left open, as it comes from the JSON
  // parser.
  EXPECT_THAT(ConsoleLines(),
              ElementsAre(::testing::AllOf(HasSubstr(std::string(kImportMapError)),
                                           ::testing::EndsWith("@http://app.test/index.html:11")),
                          uncaught + "TypeError: " + std::string(kModuleImportError) +
                              "http://app.test/missing.js @http://app.test/index.html:4",
                          uncaught + "TypeError: " + std::string(kModuleImportError) +
                              "http://app.test/lib/nowhere.js @http://app.test/lib/a.js:2",
                          uncaught + "TypeError: " + std::string(kModuleResolveError) +
                              "bare-name @http://app.test/index.html:9"));
}

// Covers both directions: data: URLs and the page's own blobs load through fetch, XMLHttpRequest,
// import and script elements, while revoked blobs and those of another origin do not.
TEST_F(DocumentEngineTest, DataAndBlobUrlsServeFetchScriptsAndImportsOfTheirOrigin) {
  // A blob of another origin in the same renderer: its URL is known to the
  // attacker page, and must still not load.
  const std::string foreign = engine_urls::RegisterBlobUrl("http://other.test", "text/javascript",
                                                           "console.log('foreign ran')", nullptr);
  const std::string forged = "blob:http://app.test/" + foreign.substr(foreign.rfind('/') + 1);
  // `fails` logs "loaded" if the call goes through, so a refusal that stops working shows in the
  // list and does not just leave a line out. The awaits run the steps one after another, which
  // fixes the order of the lines.
  std::string page = R"html(<html><body><script>
    (async () => {
      const fails = async (what, load) => {
        try { await load(); console.log(what, 'loaded'); } catch (e) { console.log(what, 'fails'); }
      };
      console.log('data fetch', await (await fetch('data:text/plain;base64,aGk=')).text());
      const xhr = new XMLHttpRequest();
      xhr.open('GET', 'data:,xhr%20text');
      await new Promise((done) => { xhr.onloadend = done; xhr.send(); });
      console.log('data xhr', xhr.status, xhr.responseText);
      console.log('data import', (await import('data:text/javascript,export default 5')).default);
      const url = URL.createObjectURL(new Blob(['export const v = 7;'], { type: 'text/javascript' }));
      console.log('blob url', url.startsWith('blob:http://app.test/'));
      const response = await fetch(url);
      console.log('blob fetch', await response.text(), response.headers.get('content-type'));
      console.log('blob import', (await import(url)).v);
      const script = document.createElement('script');
      script.src = URL.createObjectURL(new Blob(["console.log('blob script ran')"]));
      await new Promise((done) => { script.onload = done; document.body.appendChild(script); });
      URL.revokeObjectURL(url);
      await fails('revoked', () => fetch(url));
      await fails('foreign', () => fetch(FOREIGN));
      await fails('forged', () => fetch(FORGED));
      await fails('foreign import', () => import(FOREIGN));
      await fails('not a blob', () => URL.createObjectURL('text'));
      console.log('end');
    })();
  </script></body></html>)html";
  for (const auto& [name, url] : {std::pair{"FOREIGN", foreign}, std::pair{"FORGED", forged}})
    page.replace(page.find(name), std::string_view(name).size(), "'" + url + "'");
  // Waits for the script's own last line, since the async function goes on after the document's
  // load.
  Load(page, [this] { return !host_.console.empty() && host_.console.back() == "end"; });
  EXPECT_THAT(ConsoleLines(),
              ElementsAre("data fetch hi", "data xhr 200 xhr text", "data import 5", "blob url true",
                          "blob fetch export const v = 7; text/javascript", "blob import 7", "blob script ran",
                          "revoked fails", "foreign fails", "forged fails", "foreign import fails",
                          "not a blob fails", "end"));
  // Drops the blob registered above with null; it belongs to no engine that would remove it on
  // shutdown.
  engine_urls::RevokeBlobUrlsOf(nullptr);
}

// Every step is awaited or started from the handler of the one before, so the console order is
// fixed. The synchronous request is refused: send() throws a NetworkError.
TEST_F(DocumentEngineTest, FetchXMLHttpRequestAndImagesGoThroughTheLoader) {
  Serve("data.txt", "hello");
  Serve("echo", "echoed");
  // "hello" is 5 bytes, which the arrayBuffer line reports. The missing file rejects with a
  // TypeError, and the missing image fires its error event and no load event.
  Load(R"html(<html><body><script>
    (async () => {
      console.log('text', await (await fetch('data.txt')).text());
      console.log('bytes', (await (await fetch('/data.txt')).arrayBuffer()).byteLength);
      await fetch('echo', { method: 'POST', body: 'payload' });
      try { await fetch('missing.txt'); } catch (e) { console.log('missing', e instanceof TypeError); }
      const xhr = new XMLHttpRequest();
      const seen = [];
      for (const type of ['loadstart', 'load', 'loadend', 'error'])
        xhr.addEventListener(type, () => seen.push(type));
      xhr.onreadystatechange = () => seen.push('state' + xhr.readyState);
      xhr.addEventListener('loadend', () => {
        console.log('xhr', xhr.status, xhr.responseText, seen.join(','));
        const sync = new XMLHttpRequest();
        sync.open('GET', 'data.txt', false);
        try { sync.send(); } catch (e) { console.log('sync', e.name); }
        const img = new Image();
        img.onerror = () => console.log('img error');
        img.onload = () => console.log('img load');
        img.src = 'missing.png';
      });
      xhr.open('GET', 'data.txt');
      xhr.send();
    })();
  </script></body></html>)html",
       [this] { return host_.console.size() >= 6; });
  // The XMLHttpRequest line ends in the list of events seen, so only its start is matched here;
  // the checks below look at the events.
  EXPECT_THAT(ConsoleLines(),
              ElementsAre("text hello", "bytes 5", "missing true",
                          ::testing::StartsWith("xhr 200 hello "), "sync NetworkError", "img error"));
  EXPECT_THAT(host_.factory.requests, ::testing::Contains("POST http://app.test/echo payload"));
  // The checks above do not stop the test when they fail, so the size is tested before index 3 is
  // used.
  if (host_.console.size() > 3) {
    EXPECT_THAT(host_.console[3], HasSubstr("loadstart"));
    // The final state change must come before load, and load before loadend.
    EXPECT_THAT(host_.console[3], HasSubstr("state4,load,loadend"));
  }
}

TEST_F(DocumentEngineTest, LoadsReadTheirBodyWhenTheLoaderClosesRightAfterCompleting) {
  // The engine then sees the connection close with the response still queued, and must not take
  // that for a failed load. The script element and the fetch below cover two users of the loader.
  host_.factory.close_after_complete = true;
  Serve("a.js", "console.log('a ran')");
  Serve("data.txt", "hello");
  // Both conditions are needed: the fetch may finish after the document's load.
  Load(R"html(<script src="a.js"></script>
    <script>fetch('data.txt').then((r) => r.text()).then((t) => console.log('fetched', t))</script>)html",
       [this] { return host_.loaded > 0 && host_.console.size() >= 2; });
  EXPECT_THAT(ConsoleLines(), ElementsAre("a ran", "fetched hello"));
}

TEST_F(DocumentEngineTest, TitleIconAndThemeAreToldWhenTheyChange) {
  // The outer timer changes title, theme and icon; the history calls sit in a second timer, so
  // that the notices of the first changes come before them. The spaces in the title are collapsed
  // to "First title", and the unreadable theme colour ends in "theme none".
  Load(R"html(<html><head><title> First  title </title>
    <link rel="icon" href="/a.png"><meta name="theme-color" content="#336699">
    </head><body><script>
      setTimeout(() => {
        document.title = 'Second';
        document.querySelector('meta[name=theme-color]').setAttribute('content', 'nonsense');
        const link = document.createElement('link');
        link.rel = 'apple-touch-icon';
        link.href = '/b.png';
        document.head.appendChild(link);
        setTimeout(() => {
          history.pushState({}, '', '/page/2');
          history.replaceState({}, '', '?q=1');
          console.log(location.href);
        }, 0);
      }, 0);
    </script></body></html>)html",
       [this] { return host_.console.size() >= 1; });
  Settle();
  std::vector<std::string> notices;
  // Leaves out the two lifecycle notices, whose place among the others is not this test's matter.
  for (const auto& e : host_.events)
    if (!e.starts_with("DOMContentLoaded") && e != "loaded") notices.push_back(e);
  // The script changes the theme before it adds the icon, yet the icons notice is expected first:
  // the order of notices is not that of the script's changes. The new icon list holds both links,
  // and "?q=1" resolves against the pushed /page/2.
  EXPECT_THAT(notices, ElementsAre("document element", "title First title", "icons http://app.test/a.png",
                                   "theme ff336699", "title Second",
                                   "icons http://app.test/a.png http://app.test/b.png", "theme none",
                                   "push http://app.test/page/2", "replace http://app.test/page/2?q=1"));
  EXPECT_THAT(ConsoleLines(), ElementsAre("http://app.test/page/2?q=1"));
}

// The engine carries out neither navigations nor child frames itself; it passes them to the host.
// This host only records them, so the document stays where it is and the later calls still run.
TEST_F(DocumentEngineTest, NavigationsAndChildFramesAreTheHosts) {
  Load(R"html(<html><body>
    <iframe name="inner" src="child.html"></iframe>
    <a id="link" href="next.html">next</a>
    <form id="form" method="post" action="/submit"><input name="q" value="a b"></form>
    <script>
      window.onload = () => console.log('load');
      document.getElementById('link').click();
      document.getElementById('form').submit();
      location.href = '#part';
      location.assign('/elsewhere');
      location.replace('/instead');
    </script></body></html>)html",
       [this] { return !host_.events.empty() && host_.console.empty() && host_.events.size() > 6; });
  Settle();
  // The load waits for the child frame.
  EXPECT_EQ(host_.loaded, 0);
  // The order is left open and other notices may be present. The form's space is sent as "+", so
  // the value "a b" gives q=a+b, and the fragment change is a same-document push, not a
  // navigation.
  EXPECT_THAT(host_.events, ::testing::IsSupersetOf({"child inner http://app.test/child.html",
                                                      "navigate GET http://app.test/next.html",
                                                      "navigate POST http://app.test/submit q=a+b",
                                                      "push http://app.test/index.html#part",
                                                      "navigate GET http://app.test/elsewhere",
                                                      "navigate GET http://app.test/instead (replace)"}));
  {
    v8::Isolate::Scope isolate_scope(isolate_);
    // 1 is the id the host returned for the iframe. With its only child finished, the document may
    // fire its load event.
    engine_->ChildFrameFinished(1);
  }
  RunUntil([this] { return host_.loaded > 0; });
  EXPECT_EQ(host_.loaded, 1);
  EXPECT_THAT(ConsoleLines(), ElementsAre("load"));
}

// The page leaves an interval running and possibly a fetch in flight, so shutdown has live work to
// stop.
TEST_F(DocumentEngineTest, ShutdownStopsTimersLoadsAndNotices) {
  Serve("slow.txt", "late");
  Load(R"html(<html><body><script>
    setInterval(() => console.log('tick'), 1);
    fetch('slow.txt').then(() => console.log('fetched'));
  </script></body></html>)html",
       [this] { return !host_.console.empty(); });
  {
    v8::Isolate::Scope isolate_scope(isolate_);
    v8::HandleScope scope(isolate_);
    // TearDown shuts the same engine down again, so a second Shutdown has to be harmless.
    engine_->Shutdown();
  }
  // Counted after Shutdown has returned: lines logged before it are allowed, later ones are not.
  // An interval of 1 ms would tick many times in the 100 ms that follow.
  size_t lines = host_.console.size();
  size_t events = host_.events.size();
  Settle();
  EXPECT_EQ(host_.console.size(), lines);
  EXPECT_EQ(host_.events.size(), events);
}

// The page's URL class (a bare context has none of its own): what resolves
// to what, and the origin a page reads.
TEST_F(DocumentEngineTest, UrlsResolveAgainstTheirBase) {
  // An empty `base` means the constructor is called with one argument, not with an empty string as
  // its base.
  struct Case {
    const char* input;
    const char* base;
    const char* href;
    const char* origin;
  };
  // "../q" against /c/d/e first drops the last segment "e", then goes up from /c/d/ to give /c/q.
  // The default port 80 disappears while 8443 stays, user and password remain in the href but not
  // in the origin, and schemes such as file:, app: and data: give the origin "null".
  const Case cases[] = {
      {"s.html", "file:///tmp/app/index.html", "file:///tmp/app/s.html", "null"},
      {"file:///tmp/x", "", "file:///tmp/x", "null"},
      {"../q?x=1#h", "http://a.test/c/d/e", "http://a.test/c/q?x=1#h", "http://a.test"},
      {"//h.test/p", "https://x.test/", "https://h.test/p", "https://h.test"},
      {"HTTP://EX.test:80/a/./b/../c", "", "http://ex.test/a/c", "http://ex.test"},
      {"https://u:p@h.test:8443/", "", "https://u:p@h.test:8443/", "https://h.test:8443"},
      {"?q=a b", "http://a.test/p?x", "http://a.test/p?q=a%20b", "http://a.test"},
      {"#frag", "about:blank", "about:blank#frag", "null"},
      {"app://bundle/path/x.js", "", "app://bundle/path/x.js", "null"},
      {"data:text/plain,hi", "", "data:text/plain,hi", "null"},
  };
  std::string script = "<script>";
  for (const Case& c : cases) {
    // The braces give each case its own scope, so `const u` can be declared again in the one
    // script.
    script += std::string("{ const u = new URL('") + c.input + "'" +
              (*c.base ? std::string(", '") + c.base + "'" : "") +
              "); console.log(u.href + ' ' + u.origin); }\n";
  }
  // Without a base a relative URL has nothing to resolve against, so the constructor throws.
  script += "try { new URL('relative'); } catch (e) { console.log(e.name); }</script>";
  Load("<html><body>" + script + "</body></html>");
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(std::string(c.href) + " " + c.origin);
  expected.push_back("TypeError");
  EXPECT_EQ(ConsoleLines(), expected);
}

// What the engine mends in its DOM library, each case one expression and
// what it gives.
TEST_F(DocumentEngineTest, TheDomLayerAnswersAsABrowserDoes) {
  // `expression` is placed inside String(...), so it has to be a single expression; cases that
  // need statements wrap them in a function called on the spot.
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Results are joined into one string. In the custom element case "anull1" is the attribute name
  // "a", its old value null and its new value "1", and "c" follows from connectedCallback: the
  // upgrade reports attributes before the connection.
  const Case cases[] = {
      // A node iterator goes on past the node its caller removes.
      {"(() => { const d = document.createElement('div'); d.innerHTML = '<b></b><i></i><u></u>';"
       " const it = document.createNodeIterator(d, NodeFilter.SHOW_ELEMENT); const seen = [];"
       " let n; while ((n = it.nextNode())) { seen.push(n.localName); if (n.localName === 'i') n.remove(); }"
       " return seen.join(); })()",
       "div,b,i,u"},
      // An interface's accessor answers for every object of it.
      {"[Object.getOwnPropertyDescriptor(Node.prototype, 'nodeName').get.call(document.body),"
       " Object.getOwnPropertyDescriptor(Node.prototype, 'textContent').get.call(document.createTextNode('t')),"
       " Object.prototype.hasOwnProperty.call(Element.prototype, 'nodeName')].join()",
       "BODY,t,false"},
      {"(() => { try { document.querySelector('p:first'); return 'matched'; }"
       " catch (e) { return e.name + ' ' + (e instanceof DOMException); } })()",
       "SyntaxError true"},
      {"document.querySelectorAll('body:first-child, body:not(:empty)').length", "1"},
      {"[HTMLScriptElement.supports('module'), HTMLScriptElement.supports('importmap')].join()", "true,true"},
      {"(() => { const calls = []; const e = document.createElement('up-grade'); e.setAttribute('a', '1');"
       " document.body.appendChild(e); customElements.define('up-grade', class extends HTMLElement {"
       " static get observedAttributes() { return ['a']; }"
       " attributeChangedCallback(n, o, v) { calls.push(n + o + v); } connectedCallback() { calls.push('c'); } });"
       " return calls.join(); })()",
       "anull1,c"},
      {"['process', 'Buffer', 'global', 'setImmediate'].map((n) => typeof globalThis[n]).join()",
       "undefined,undefined,undefined,undefined"},
      {"[innerWidth, innerHeight, devicePixelRatio, screen.width, screen.availHeight].join()",
       "800,600,1,1920,1040"},
      // Legacy codes by name, 0 for others; the constants on both sides.
      {"[new DOMException('m', 'QuotaExceededError').code, new DOMException('m', 'AbortError').code,"
       " new DOMException('m', 'OperationError').code, new DOMException('m').code,"
       " DOMException.QUOTA_EXCEEDED_ERR, new DOMException('x').DATA_CLONE_ERR,"
       " Object.prototype.hasOwnProperty.call(new DOMException('x', 'AbortError'), 'code')].join()",
       "22,20,0,0,22,25,false"},
      // Brackets in a host only round an IPv6 address.
      {"['http://[', 'http://[x]/', 'http://a]b/', 'http://[::1]:8080/p'].map((u) => {"
       " try { return new URL(u).host; } catch (e) { return e.name; } }).join()",
       "TypeError,TypeError,TypeError,[::1]:8080"},
  };
  std::string script = "<script>";
  // All cases share one script, so an expression that throws ends it and the later lines are
  // missing too. The first line that differs is the one to look at.
  for (const Case& c : cases) script += std::string("console.log(String(") + c.expression + "));\n";
  script += "</script>";
  Load("<html><body>" + script + "</body></html>");
  std::vector<std::string> expected;
  for (const Case& c : cases) expected.push_back(c.expected);
  EXPECT_EQ(ConsoleLines(), expected);
}

// The view's geometry: a change fires resize with the new viewport, the
// same geometry again nothing.
TEST_F(DocumentEngineTest, AViewResizeFiresResizeWithTheNewViewport) {
  // The default wait for the load makes sure that the listener is in place before the geometry
  // changes.
  Load("<html><body><script>addEventListener('resize', () => console.log("
       "[innerWidth, innerHeight, devicePixelRatio, screen.width].join()));</script></body></html>");
  // Fields not set here keep the struct's defaults. The scale is what the page reads as
  // devicePixelRatio.
  ViewGeometry geometry;
  geometry.width = 640;
  geometry.height = 480;
  geometry.screen_width = 2560;
  geometry.scale = 2;
  engine_->SetViewGeometry(geometry);
  // Same values as the call before, so it must add no second line.
  engine_->SetViewGeometry(geometry);
  Settle();
  EXPECT_EQ(ConsoleLines(), std::vector<std::string>{"640,480,2,2560"});
}

// Document contexts reach each other's windows only with one token; any
// other access, read or write, from top-level code or a closure, throws a
// SecurityError (here without a DOM, so a plain error of that name).
TEST(DocumentContextTest, WindowsOfAnotherTokenThrowASecurityError) {
  v8::Isolate* isolate = test::RendererTestIsolate();
  v8::Isolate::Scope isolate_scope(isolate);
  v8::HandleScope scope(isolate);
  // Makes a document context with the given token, or leaves it the token it was created with if
  // `token` is null.
  auto make = [isolate](const char* token) {
    v8::Local<v8::Context> context = DocumentEngine::NewDocumentContext(isolate);
    if (token) {
      context->SetSecurityToken(
          v8::String::NewFromUtf8(isolate, token, v8::NewStringType::kInternalized).ToLocalChecked());
    }
    return context;
  };
  // Runs `code` in `context` and gives its completion value as text, or "threw" for an uncaught
  // exception. Code that does not compile aborts the test, since ToLocalChecked allows no failure.
  auto run = [isolate](v8::Local<v8::Context> context, const char* code) {
    v8::Context::Scope context_scope(context);
    v8::Local<v8::Script> script =
        v8::Script::Compile(context, v8::String::NewFromUtf8(isolate, code).ToLocalChecked())
            .ToLocalChecked();
    v8::Local<v8::Value> result;
    if (!script->Run(context).ToLocal(&result)) return std::string("threw");
    v8::String::Utf8Value text(isolate, result);
    return std::string(*text);
  };
  struct Case {
    const char* accessing;  // null: the context keeps its own unique token
    const char* accessed;
    bool reaches;
  };
  // The last case shows that two contexts without a given token are strangers to each other as
  // well.
  const Case cases[] = {
      {"http://a.test", "http://a.test", true},
      {"http://a.test", "http://b.test", false},
      {nullptr, nullptr, false},
  };
  // One name for the refused read at top level, one for the refused write in the closure, joined
  // as the script joins them.
  const std::string refused = std::string(kSecurityErrorName) + " " + std::string(kSecurityErrorName);
  for (const Case& c : cases) {
    v8::Local<v8::Context> target = make(c.accessed);
    run(target, "globalThis.x = 1");
    v8::Local<v8::Context> from = make(c.accessing);
    {
      // Entered so that `other` is stored on this context's own global. Handing over the window is
      // not an access to it; the script's read and write below are.
      v8::Context::Scope context_scope(from);
      from->Global()->Set(from, v8::String::NewFromUtf8Literal(isolate, "other"), target->Global()).Check();
    }
    // The last expression is the script's completion value, which `run` returns. Both errors are
    // caught inside, so a result of "threw" would mean that something else failed.
    EXPECT_EQ(run(from, R"js(
      const seen = [];
      try { seen.push(other.x); } catch (e) { seen.push(e.name); }
      (() => { try { other.y = 2; seen.push('written'); } catch (e) { seen.push(e.name); } })();
      seen.join(' '))js"),
              c.reaches ? "1 written" : refused)
        << (c.accessing ? c.accessing : "opaque") << " -> " << (c.accessed ? c.accessed : "opaque");
  }
}

// Reads a file below the source directory unchanged. A file that cannot be opened gives an empty
// string, not an error, so callers that depend on the content have to check it.
std::string ReadSourceFile(const std::string& path) {
  std::ifstream in(std::string(BRIVANEL_SOURCE_DIR) + "/" + path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A page that exercises what applications lean on: selectors, events,
// mutation timing, forms, style sheets, history, custom elements, shadow
// roots and React. The page context's document is the library's own class,
// not the global's Document: that one check is known to fail.
TEST_F(DocumentEngineTest, FidelityPagePassesAllButTheDocumentClassCheck) {
  // The page's files come from the source tree, and React from node_modules, which therefore has
  // to be installed there.
  Serve("fidelity.css", ReadSourceFile("tests/unit/content/fixtures/fidelity.css"));
  Serve("react.js", ReadSourceFile("node_modules/react/umd/react.production.min.js"));
  Serve("react-dom.js", ReadSourceFile("node_modules/react-dom/umd/react-dom.production.min.js"));
  std::string page = ReadSourceFile("tests/unit/content/fixtures/fidelity.html");
  ASSERT_FALSE(page.empty());
  // The page logs one line for each check and a "done" line with their number at the end, which
  // may come after the load.
  Load(page, [this] {
    return !host_.console.empty() && host_.console.back().starts_with("done ");
  });
  // Stops here if nothing was logged, because back() on an empty vector is undefined.
  ASSERT_FALSE(host_.console.empty());
  EXPECT_EQ(host_.console.back(), "done 25");
  std::vector<std::string> failures;
  int passed = 0;
  // Lines read "check NAME pass" or "check NAME fail VALUE"; the failures are kept whole so that a
  // mismatch shows its name and value. Other console lines are ignored.
  for (const auto& line : host_.console) {
    if (!line.starts_with("check ")) continue;
    if (line.ends_with(" pass")) ++passed;
    else failures.push_back(line);
  }
  // 24 passes and the one known failure make up the 25 of the "done" line, so a check added to the
  // page changes both numbers.
  EXPECT_EQ(passed, 24);
  EXPECT_THAT(failures, ElementsAre("check document instanceof Document fail false"));
}

// A context deserialised ahead while the renderer idles is the next first
// document's, and that document's own time starts when it is taken, not
// when the context was made.
TEST_F(DocumentEngineTest, APreparedContextIsTheNextDocumentsWithItsOwnTimeOrigin) {
  // The lambda leaves the isolate as soon as the context is prepared; Load enters it again by
  // itself.
  const bool prepared = [&] {
    v8::Isolate::Scope isolate_scope(isolate_);
    return DocumentEngine::PrepareDocumentContext(isolate_);
  }();
  // Preparing works exactly when documents start from a snapshot. Without one there is nothing to
  // test, and the rest is skipped.
  ASSERT_EQ(prepared, UsesPageSnapshot(isolate_));
  if (!prepared) GTEST_SKIP() << "documents start from the bundle here";
  // Read after the preparation, so a time origin fixed when the context was made could not be
  // later than this.
  const double prepared_at = base::Time::Now().ToJsTime();
  // Some time passes between the preparation and the document.
  const base::TimeTicks later = base::TimeTicks::Now() + base::TimeDelta::FromMilliseconds(20);
  // Waits without running tasks, so that nothing but time passes between preparation and load.
  while (base::TimeTicks::Now() < later) {
  }
  Load("<script>console.log(String(performance.timeOrigin))</script>");
  ASSERT_EQ(ConsoleLines().size(), 1u);
  // Both values are milliseconds of wall-clock time. A context prepared at 1000 and taken 20 ms
  // later must report at least 1020; keeping its old origin it would report 1000 or less.
  EXPECT_GE(std::stod(ConsoleLines()[0]), prepared_at + 20);
}

}  // namespace
}  // namespace platform::content
