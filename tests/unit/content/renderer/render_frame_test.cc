/*
 * Drives a RenderThread over an interface pipe the way a browser would and compares what comes
 * back with expected lines. Two records do most of the work: log_, written by frame observers and
 * the fake engine, and the lines of the fake browser, written as host messages arrive. Calls on
 * renderer_ are messages, so a test has to run the loop, by waiting for a line or for a short
 * pause, before it looks at frames or records. Plain fixtures run documents on FakeEngine; the
 * page and dialog fixtures switch to the real engine, and the dialog one also moves the browser's
 * end to another thread.
 */
#include "platform/content/renderer/render_frame.h"

#include <algorithm>
#include <functional>
#include <set>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/renderer/document_engine_interfaces.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_frame_services.h"
#include "platform/content/url_origin.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"
#include "tests/unit/quiet_renderer_host.h"

namespace platform::content {
namespace {

// What the documents of a test do, by URL: a title, child frames by name
// and URL, a console line; each reports DOMContentLoaded from a task of
// its own and load once its children finished.
struct FakeDocument {
  std::string title;
  // The order matters: the fake browser numbers children as they are asked for, so the first of
  // two entries becomes frame 100 and the second 101.
  std::vector<std::pair<std::string, std::string>> children;
  std::string console;
};

// Engines and observers are made deep inside the render thread, where no fixture can be handed to
// them, so they reach the running test through these globals. The fixture points them at its own
// members and clears them again in its destructor.
std::vector<std::string>* g_log = nullptr;
// Run by the observers as a frame's context is announced (tests set it).
std::function<void(RenderFrame*, int32_t world)>* g_on_context = nullptr;
// Read with operator[], so a URL no test listed gives an empty document: no title, no children, no
// console line.
std::map<std::string, FakeDocument>* g_documents = nullptr;
// Written when FakeEngine starts a document, so a URL missing here shows that its document never
// reached the engine.
std::map<std::string, std::string>* g_bodies = nullptr;
// Documents run on the real engine (the page tests) instead of FakeEngine.
bool g_real_engine = false;

// Does nothing while no fixture has set the log, so a late call after the fixture cleared it is
// harmless.
void Log(std::string line) {
  if (g_log) g_log->push_back(std::move(line));
}

// Plays a document from its FakeDocument entry. Load reports the element, title, console line and
// children in the call itself and posts Parsed; DocumentLoaded follows once the parse is over and
// no child is left in pending_, whichever comes last.
class FakeEngine : public DocumentEngine {
 public:
  // The host is only borrowed; the engine calls it but never frees it.
  explicit FakeEngine(DocumentHost* host) : host_(host) {}

  void Load(DocumentParams params) override {
    (*g_bodies)[params.url.spec()] = params.body;
    // A copy, so the calls to the host below work on a value of their own, whatever happens to the
    // map meanwhile.
    const FakeDocument doc = (*g_documents)[params.url.spec()];
    host_->DidCreateDocumentElement();
    if (!doc.title.empty()) host_->TitleChanged(doc.title);
    if (!doc.console.empty()) host_->ConsoleMessage(ConsoleLevel::kError, doc.console, 7, "a.js");
    // The ids go into pending_ before the parse task can run, so a document with children cannot
    // report its load until ChildFrameFinished has come for each of them.
    for (const auto& [name, src] : doc.children)
      pending_.insert(host_->CreateChildFrame(name, params.url.Resolve(src)));
    // Posted and not called, so that DOMContentLoaded and load come after Load has returned. The
    // weak pointer drops the task if the engine is shut down or destroyed first.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        FROM_HERE, base::BindOnce(&FakeEngine::Parsed, weak_factory_.GetWeakPtr()));
  }
  // May come before or after the parse ends; an id that is not pending erases nothing, and
  // MaybeLoad decides whether this was the last thing awaited.
  void ChildFrameFinished(int32_t child) override {
    pending_.erase(child);
    MaybeLoad();
  }
  // Invalidating the weak pointers cancels a Parsed task still in the queue, so a document that
  // was torn down early reports neither parse nor load.
  void Shutdown() override {
    Log("engine shutdown");
    weak_factory_.InvalidateWeakPtrs();
  }

 private:
  // parsed_ is set before the host is told, so a child that finishes during that call is already
  // judged against a parsed document.
  void Parsed() {
    parsed_ = true;
    host_->DOMContentLoaded();
    MaybeLoad();
  }
  // Called after the parse and after each child, yet loads once. With children 100 and 101, the
  // parse finds both pending, the end of 100 leaves {101}, and the end of 101 empties the set and
  // loads. loaded_ is set before the host is called, so a call back into the engine cannot load a
  // second time.
  void MaybeLoad() {
    if (parsed_ && pending_.empty() && !loaded_) {
      loaded_ = true;
      host_->DocumentLoaded();
    }
  }

  DocumentHost* const host_;
  // Routing ids of child frames that have not finished yet.
  std::set<int32_t> pending_;
  bool parsed_ = false;
  bool loaded_ = false;
  // Declared last, so it is destroyed first and its weak pointers are void before the other
  // members go.
  base::WeakPtrFactory<FakeEngine> weak_factory_{this};
};

// Writes each notification as one log line that starts with the frame's routing id, so lines of
// several frames can share one log and still be told apart. It has no owner and deletes itself in
// OnDestruct.
class LoggingObserver : public RenderFrameObserver {
 public:
  // The id is turned into text once here, so that even the last line, written in OnDestruct, needs
  // nothing from the frame.
  explicit LoggingObserver(RenderFrame* frame)
      : RenderFrameObserver(frame), id_(std::to_string(frame->GetRoutingID())) {}
  void WillReleaseScriptContext(v8::Local<v8::Context>, int32_t world) override {
    Log(id_ + " release " + std::to_string(world));
  }
  void DidClearWindowObject() override { Log(id_ + " clear"); }
  void DidCreateScriptContext(v8::Local<v8::Context>, int32_t world) override {
    Log(id_ + " context " + std::to_string(world));
    // Both tests are needed: the pointer is null unless a test set it, and calling an empty
    // std::function throws. The hook runs after the log line, so the line precedes whatever the
    // hook causes.
    if (g_on_context && *g_on_context) (*g_on_context)(render_frame(), world);
  }
  void DidCreateDocumentElement() override { Log(id_ + " element"); }
  void RunScriptsAtDocumentStart() override { Log(id_ + " start"); }
  void RunScriptsAtDocumentEnd() override { Log(id_ + " end"); }
  void RunScriptsAtDocumentIdle() override { Log(id_ + " idle"); }
  void DidMeaningfulLayout(int32_t kind) override { Log(id_ + " layout " + std::to_string(kind)); }
  // Takes whatever name is offered and leaves the pipe handle alone; the log line alone shows that
  // the request got as far as the observers.
  bool OnInterfaceRequestForFrame(const std::string& name, ipc::PipeHandle*) override {
    Log(id_ + " request " + name);
    return true;
  }
  // The log line comes first because it reads id_, which is gone after the delete. This works only
  // for an observer made with new, and nothing may touch it afterwards.
  void OnDestruct() override {
    Log(id_ + " destruct");
    delete this;
  }

 private:
  const std::string id_;
};

class ObservingClient : public ContentRendererClient {
 public:
  // The pointer is not kept on purpose: the observer registers with the frame through its base
  // class and frees itself in OnDestruct.
  void RenderFrameCreated(RenderFrame* frame) override { new LoggingObserver(frame); }
};

// The browser's end: every message as a line; child frames get routing
// ids from 100.
class FakeBrowser : public brivanel::test::QuietRendererHost {
 public:
  // The tests compare these lines as whole strings, so changing the wording or the spacing of one
  // breaks each expectation that names it.
  void ClosePageRequest(int32_t id) override { Line("close " + std::to_string(id)); }
  void Fullscreen(int32_t id, bool enter) override {
    Line("fullscreen " + std::to_string(id) + " " + (enter ? "enter" : "exit"));
  }
  void BeforeUnloadHandlers(int32_t id, bool present) override {
    Line("before-unload handlers " + std::to_string(id) + " " + (present ? "yes" : "no"));
  }
  // A jar of one line per frame, as the browser would keep it.
  void GetCookies(int32_t id, base::Url url, GetCookiesCallback callback) override {
    Line("cookies " + std::to_string(id) + " " + url.spec());
    // Answered within the call and with the entire jar, whichever frame and URL ask.
    std::move(callback).Run(cookie_jar);
  }
  void SetCookie(int32_t id, base::Url url, std::string line, SetCookieCallback callback) override {
    Line("set cookie " + std::to_string(id) + " " + url.spec() + " " + line);
    // Replaces the jar and does not append, so a later GetCookies returns just the line set last.
    cookie_jar = line;
    std::move(callback).Run(true);
  }
  std::string cookie_jar;
  // Only the frame and URL are noted. The protocols are ignored and the handshake client's end is
  // dropped on return, so no connection is ever answered.
  void ConnectWebSocket(int32_t id, base::Url url, std::vector<std::string>,
                        ipc::PendingRemote<net::WebSocketHandshakeClient>) override {
    Line("websocket " + std::to_string(id) + " " + url.spec());
  }
  // Answered with `media_answer` when there is one, else dropped.
  void RequestMediaStream(int32_t id, int32_t audio, int32_t video,
                          RequestMediaStreamCallback callback) override {
    Line("media " + std::to_string(id) + " " + std::to_string(audio) + " " + std::to_string(video));
    if (media_answer) std::move(callback).Run(media_answer->first, media_answer->second);
  }
  // The result code and the tracks to answer with. It stays set after use, so a test must assign
  // it before each call whose answer it cares about.
  std::optional<std::pair<int32_t, std::vector<MediaStreamTrackItem>>> media_answer;
  // Told of each line as it arrives. It usually captures locals of the function that set it and
  // must be emptied before that function returns.
  std::function<void(const std::string&)> on_line;
  // Counts up for the life of the fixture, across all parents: a grandchild made after frames 100
  // and 101 is 102.
  int32_t next_child = 100;

  void DidCommit(int32_t id, int64_t nav, base::Url url, std::string origin) override {
    Line("commit " + std::to_string(id) + " " + url.spec() + " " + origin);
  }
  // Only noted: nothing is committed in reply, so the test itself decides when and with what the
  // frame is committed.
  void BeginNavigation(int32_t id, BeginNavigationParams p) override {
    Line("begin " + std::to_string(id) + " " + p.url.spec());
  }
  void DidCommitSameDocument(int32_t id, base::Url url, bool) override {
    Line("same " + std::to_string(id) + " " + url.spec());
  }
  // Replies in the call, because the engine's request for a child frame hands back its routing id
  // as a return value.
  void CreateChildFrame(int32_t parent, base::UnguessableToken, std::string name,
                        CreateChildFrameCallback callback) override {
    const int32_t child = next_child++;
    Line("child " + std::to_string(parent) + " " + name + " -> " + std::to_string(child));
    // The two values are kept well apart, 100 and 1100 for the first child, so one used in place
    // of the other would not pass unnoticed.
    std::move(callback).Run(child, child + 1000);
  }
  void Detached(int32_t id) override { Line("detached " + std::to_string(id)); }
  void TitleChanged(int32_t id, std::string title) override {
    Line("title " + std::to_string(id) + " " + title);
  }
  void DOMContentLoaded(int32_t id) override { Line("parsed " + std::to_string(id)); }
  void DidFinishLoad(int32_t id, base::Url) override { Line("loaded " + std::to_string(id)); }
  void DidFailLoad(int32_t id, base::Url, int32_t error) override {
    Line("failed " + std::to_string(id) + " " + std::to_string(error));
  }
  void TakeFocus(int32_t id, bool) override { Line("focus " + std::to_string(id)); }
  void Console(int32_t id, int32_t level, std::string text, int32_t line,
               std::string source) override {
    Line("console " + std::to_string(id) + " " + std::to_string(level) + " " + text + " " +
         source + ":" + std::to_string(line));
  }

  std::vector<std::string> lines;

 private:
  // The line is stored before the handler hears of it, so a handler that ends a wait leaves the
  // line already in the record for the test to check.
  void Line(std::string line) {
    lines.push_back(line);
    if (on_line) on_line(line);
  }
};

// Holds both ends of the browser's side and the render thread itself, all on the test's thread, so
// nothing moves between them unless a loop runs.
class RenderFrameTest : public ::testing::Test {
 protected:
  // The globals are set first, since the thread made below leads to engines and observers that
  // write through them.
  RenderFrameTest() {
    g_log = &log_;
    g_documents = &documents_;
    g_bodies = &bodies_;
    // One pipe for each direction: the test sends on the Renderer remote and hears on the
    // RendererHost receiver, and the render thread gets the opposite ends.
    auto [renderer_remote, renderer_receiver] = ipc::CreateInterfacePipe<Renderer>();
    auto [host_remote, host_receiver] = ipc::CreateInterfacePipe<RendererHost>();
    renderer_.Bind(std::move(renderer_remote));
    browser_receiver_.Bind(std::move(host_receiver));
    // The renderer closing its end in mid-test counts as a failure even if the expectations would
    // still hold.
    browser_receiver_.set_disconnect_handler(base::BindOnce([] { ADD_FAILURE() << "pipe closed"; }));
    thread_ = std::make_unique<RenderThread>(
        RendererIsolate::Get()->isolate(),
        base::BindRepeating([](v8::Isolate* isolate, v8::Local<v8::Context> context,
                               DocumentHost* host)
                                -> std::unique_ptr<DocumentEngine> {
          // The flag is read for each new document and not when the fixture is built. A derived
          // fixture sets it in its own constructor, which runs after this one, and would otherwise
          // be too late.
          if (g_real_engine) return DocumentEngine::Create(isolate, context, host);
          return std::make_unique<FakeEngine>(host);
        }));
    // Set before Bind, so the client is in place before the first message can create a frame and
    // each frame gets its observer.
    thread_->SetClient(&client_);
    thread_->Bind(std::move(renderer_receiver), std::move(host_remote));
  }
  // The thread goes first, while the globals still point at live members, because tearing down
  // frames logs releases, engine shutdowns and destructions. Only then are the globals cleared.
  ~RenderFrameTest() override {
    thread_.reset();
    g_log = nullptr;
    g_documents = nullptr;
    g_bodies = nullptr;
  }

  // Uses one number for the routing id and the frame tree node id. The frame exists only once the
  // message has been handled, so FindFrame needs a Flush or a RunUntilLine after this.
  void CreateFrame(int32_t id, int32_t parent = kNoRoutingId) {
    CreateFrameParams params;
    params.routing_id = id;
    params.frame_tree_node_id = id;
    params.parent_routing_id = parent;
    params.token = base::UnguessableToken::Create();
    renderer_->CreateFrame(std::move(params));
  }

  // Commits `url` with `body` on a data pipe; `keep_open` leaves the
  // producer open (the body never ends).
  void Commit(int32_t id, const std::string& url, const std::string& body,
              std::string origin = "file://", bool keep_open = false,
              ipc::PendingRemote<net::URLLoaderFactory> factory = {},
              ipc::PendingRemote<net::URLLoaderFactory> network_factory = {}) {
    CommitNavigationParams params;
    // Counted before use: the first commit of a test is navigation 1, and no two commits share an
    // id.
    params.navigation_id = ++navigation_;
    params.url = base::Url(url);
    params.origin = origin;
    // Derived from the URL, while the origin string is the caller's. A data: URL can thus be
    // committed with the origin "null".
    params.origin_url = OriginUrlOf(params.url);
    params.mime_type = "text/html";
    // The whole body is written below in one go before anyone reads, so it has to fit the pipe:
    // 262144 bytes at most. The largest body here, 100000 bytes, does.
    std::optional<ipc::DataPipe> pipe = ipc::CreateDataPipe(256 * 1024);
    // A failed ASSERT leaves only this function; the calling test goes on and then usually fails
    // waiting for its line.
    ASSERT_TRUE(pipe);
    size_t written = 0;
    pipe->producer.WriteData(body, &written);
    ASSERT_EQ(written, body.size());
    // Without this the producer is destroyed as the function returns, and that is what marks the
    // end of the body. Moved into the fixture, it keeps the body unfinished until the fixture
    // goes.
    if (keep_open) open_producers_.push_back(std::move(pipe->producer));
    renderer_->CommitNavigation(id, std::move(params), std::move(pipe->consumer), std::move(factory),
                                std::move(network_factory));
  }

  // Runs until the browser hears `line` (or five seconds passed).
  void RunUntilLine(const std::string& line) {
    // Only lines that arrive from now on count; those already recorded are not searched. That is
    // why a test can wait for "loaded 1" twice and get the second load the second time.
    base::RunLoop loop;
    auto quit = loop.QuitClosure();
    bool heard = false;
    // Captures locals by reference, so it may live only as long as this call. The comparison is of
    // the whole line, not of a prefix.
    browser_.on_line = [&](const std::string& l) {
      if (l != line) return;
      heard = true;
      quit.Run();
    };
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, quit, base::TimeDelta::FromMilliseconds(5000));
    loop.Run();
    // Must be emptied before returning, or the next line would call into variables that no longer
    // exist.
    browser_.on_line = {};
    // The loop ends the same way for the line and for the time limit; only this flag tells them
    // apart.
    ASSERT_TRUE(heard) << line;
  }
  // Runs the loop for 50 milliseconds, for work that produces no line to wait for and for checks
  // that something did not happen. It waits for time and not for idleness, so where a line is
  // expected RunUntilLine is the better choice.
  void Flush() {
    base::RunLoop loop;
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(50));
    loop.Run();
  }

  // Declared first, so the task environment exists before the pipes and the thread are made and
  // outlives them all.
  base::TestThreadEnvironment env_;
  // This and the two maps below are what the globals point at.
  std::vector<std::string> log_;
  std::map<std::string, FakeDocument> documents_;
  std::map<std::string, std::string> bodies_;
  ObservingClient client_;
  FakeBrowser browser_;
  ipc::Remote<Renderer> renderer_;
  // Comes after browser_, whose address it holds, so it is destroyed before it.
  ipc::Receiver<RendererHost> browser_receiver_{&browser_};
  std::unique_ptr<RenderThread> thread_;
  // Producers of bodies that are meant never to end; each stays open until the fixture is
  // destroyed.
  std::vector<ipc::DataPipeProducerHandle> open_producers_;
  int64_t navigation_ = 0;
};

// Two documents run through one frame, and the frame is then deleted, to fix the order of
// notifications over a whole life.
TEST_F(RenderFrameTest, ObserversHearEachDocumentInOrderAndTheFrameTearsItDown) {
  documents_["file:///a.html"].title = "A";
  CreateFrame(1);
  // A body this long checks that the engine is given all of it as one string and not just a first
  // part.
  Commit(1, "file:///a.html", std::string(100000, 'a'));
  RunUntilLine("loaded 1");
  Commit(1, "file:///b.html", "b");
  RunUntilLine("loaded 1");
  renderer_->DeleteFrame(1);
  Flush();
  EXPECT_EQ(bodies_["file:///a.html"].size(), 100000u);
  // Each document ends with the release of its context and then the shutdown of its engine, and
  // the second does not begin before the first is through. The observer outlives both and is
  // destroyed with the frame. Layout is logged for the first document alone.
  const std::vector<std::string> expected = {
      "1 clear", "1 context 0", "1 element", "1 start", "1 end", "1 idle", "1 layout 0",
      "1 release 0", "engine shutdown",
      "1 clear", "1 context 0", "1 element", "1 start", "1 end", "1 idle",
      "1 release 0", "engine shutdown", "1 destruct",
  };
  EXPECT_EQ(log_, expected);
  // The second document has no entry in documents_, so it has no title line.
  const std::vector<std::string> browser = {
      "commit 1 file:///a.html file://", "title 1 A", "parsed 1", "loaded 1",
      "commit 1 file:///b.html file://", "parsed 1", "loaded 1",
  };
  EXPECT_EQ(browser_.lines, browser);
}

TEST_F(RenderFrameTest, AnErrorDocumentGetsAContextButNeitherParseNorLoad) {
  CreateFrame(1);
  renderer_->CommitFailedNavigation(1, 5, base::Url("file:///gone.html"), -6);
  // Waits for the commit itself (a fixed pause is too short on a loaded
  // machine), then a little for anything that should not follow it.
  RunUntilLine("commit 1 file:///gone.html null");
  Flush();
  EXPECT_EQ(browser_.lines, std::vector<std::string>{"commit 1 file:///gone.html null"});
  // The error document gets as far as document start; end, idle and layout are absent, matching
  // the missing "parsed" and "loaded" lines.
  EXPECT_EQ(log_, (std::vector<std::string>{"1 clear", "1 context 0", "1 element", "1 start"}));
}

TEST_F(RenderFrameTest, ChildFramesNavigateWhereTheParseMadeThemAndTheParentLoadsLast) {
  // The fields in order: title, the children as name and relative URL, and an empty console text.
  documents_["file:///m.html"] = {"M", {{"f", "s.html"}, {"g", "t.html"}}, ""};
  CreateFrame(1);
  Commit(1, "file:///m.html", "m");
  // Both children exist by then, since FakeEngine asks for them before it posts the parse task.
  // They are frames 100 and 101.
  RunUntilLine("parsed 1");
  // The browser commits the children, the second one as an error page.
  Commit(100, "file:///s.html", "s");
  // A child that ends on an error page still counts as finished. The parent loads although no
  // "loaded 101" ever comes.
  renderer_->CommitFailedNavigation(101, 9, base::Url("file:///t.html"), -6);
  RunUntilLine("loaded 1");
  const std::vector<std::string> expected = {
      "commit 1 file:///m.html file://",
      "title 1 M",
      "child 1 f -> 100",
      "begin 100 file:///s.html",
      "child 1 g -> 101",
      "begin 101 file:///t.html",
      "parsed 1",
      "commit 100 file:///s.html file://",
      "commit 101 file:///t.html null",
      "parsed 100",
      "loaded 100",
      "loaded 1",
  };
  EXPECT_EQ(browser_.lines, expected);
  RenderFrame* child = thread_->FindFrame(100);
  ASSERT_TRUE(child);
  // The tree link runs between web frames, so the parent of frame 100 is compared with the web
  // frame of frame 1.
  EXPECT_EQ(child->GetWebFrame()->Parent(), thread_->FindFrame(1)->GetWebFrame());
  // The commit of s.html replaced the empty document the frame was made with.
  EXPECT_FALSE(child->GetWebFrame()->IsOnInitialEmptyDocument());

  // A new document in the main frame takes its children with it, and the
  // browser hears that each left.
  browser_.lines.clear();
  Commit(1, "file:///n.html", "n");
  RunUntilLine("loaded 1");
  // The children leave in reverse order of their making, and both lines come before anything the
  // new document reports.
  EXPECT_EQ(browser_.lines[0], "detached 101");
  EXPECT_EQ(browser_.lines[1], "detached 100");
  EXPECT_FALSE(thread_->FindFrame(100));
}

// Frames 1 and 2 share an origin and so must share a token. Frames 3 and 4 both carry the origin
// text "null", and equal text must not make their tokens equal, or two unrelated opaque documents
// could reach into each other.
TEST_F(RenderFrameTest, ContextsOfOneOriginShareASecurityTokenOpaqueOnesDoNot) {
  v8::Isolate* isolate = RendererIsolate::Get()->isolate();
  for (int id : {1, 2, 3, 4}) CreateFrame(id);
  Commit(1, "app://x/1.html", "", "app://x");
  Commit(2, "app://x/2.html", "", "app://x");
  Commit(3, "data:text/html,a", "", "null");
  Commit(4, "data:text/html,b", "", "null");
  RunUntilLine("loaded 4");
  // The lambda below returns local handles, which need a scope that outlives its calls.
  v8::HandleScope scope(isolate);
  auto token = [&](int id) {
    return thread_->FindFrame(id)->GetWebFrame()->MainWorldScriptContext()->GetSecurityToken();
  };
  EXPECT_TRUE(token(1)->StrictEquals(token(2)));
  EXPECT_FALSE(token(3)->StrictEquals(token(4)));
  EXPECT_FALSE(token(1)->StrictEquals(token(3)));
  EXPECT_EQ(thread_->FindFrame(1)->GetWebFrame()->GetSecurityOrigin(), "app://x");
}

// The body stays open, so the commit can never finish by itself and Stop has to end it.
TEST_F(RenderFrameTest, StopBeforeTheBodyEndsRunsNothingOfTheDocument) {
  CreateFrame(1);
  Commit(1, "file:///slow.html", "<p>", "file://", /*keep_open=*/true);
  // Lets the commit reach the frame and begin reading, so that Stop meets a load in progress.
  Flush();
  renderer_->Stop(1);
  RunUntilLine("failed 1 -3");
  Flush();
  EXPECT_EQ(bodies_.count("file:///slow.html"), 0u);
  // Not even a context was announced: nothing was logged by an observer or by an engine.
  EXPECT_EQ(log_, std::vector<std::string>{});
}

// A byte that is not valid UTF-8 is replaced and does not spoil the line: \xff arrives as U+FFFD,
// which is EF BF BD in UTF-8. The 3 in the line is how the error level arrives.
TEST_F(RenderFrameTest, ConsoleLinesReachTheBrowserAsUtf8) {
  documents_["file:///c.html"].console = "bad \xff byte";
  CreateFrame(1);
  Commit(1, "file:///c.html", "");
  RunUntilLine("console 1 3 bad \xef\xbf\xbd byte a.js:7");
}

TEST_F(RenderFrameTest, InterfaceRequestsGoToTheRegistryOrTheObserversAndWaitForTheirFrame) {
  std::vector<std::string> bound;
  // Asked before the frame exists: held until it does.
  thread_->OnFrameInterfaceRequest(1, "plain.Thing", false, ipc::PipeHandle());
  CreateFrame(1);
  Flush();
  // No registry has the name, so the request held for the frame falls through to its observer.
  EXPECT_EQ(log_, std::vector<std::string>{"1 request plain.Thing"});
  RenderFrame* frame = thread_->FindFrame(1);
  // The bound callback writes to a local of the test through a pointer, so no request may be made
  // for this name once the test has ended.
  frame->GetAssociatedInterfaceRegistry()->AddInterface(
      "assoc.Thing", base::BindRepeating([](std::vector<std::string>* bound,
                                            ipc::PipeHandle) { bound->push_back("assoc"); },
                                         &bound));
  thread_->OnFrameInterfaceRequest(1, "assoc.Thing", true, ipc::PipeHandle());
  // The plain registry does not answer for associated names.
  thread_->OnFrameInterfaceRequest(1, "assoc.Thing", false, ipc::PipeHandle());
  // Exactly one entry after two requests: the associated one was bound within the call, and the
  // plain one did not touch the registry.
  EXPECT_EQ(bound, std::vector<std::string>{"assoc"});
  // The plain request for the same name went on to the observer instead.
  EXPECT_EQ(log_.back(), "1 request assoc.Thing");
}

TEST_F(RenderFrameTest, NamedTargetsResolveFromTheFrameThenTheWholeTree) {
  documents_["file:///m.html"] = {"M", {{"f", "s.html"}, {"g", "t.html"}}, ""};
  // The child document has a child of its own, which gives a tree three levels deep.
  documents_["file:///s.html"] = {"S", {{"deep", "u.html"}}, ""};
  CreateFrame(1);
  Commit(1, "file:///m.html", "m");
  RunUntilLine("parsed 1");
  Commit(100, "file:///s.html", "s");
  // Frame 102 is made while s.html is being parsed, so it can be looked up only after this line.
  RunUntilLine("parsed 100");
  WebLocalFrame* main = thread_->FindFrame(1)->GetWebFrame();
  WebLocalFrame* f = thread_->FindFrame(100)->GetWebFrame();
  // Frame 101 is never committed here. It must be found by name all the same, from its initial
  // document.
  WebLocalFrame* g = thread_->FindFrame(101)->GetWebFrame();
  WebLocalFrame* deep = thread_->FindFrame(102)->GetWebFrame();
  // An empty name means the frame itself, and _parent of the main frame is the main frame.
  // Keywords ignore case, as "_TOP" shows, while names do not: "G" finds nothing although "g"
  // exists. The search reaches down, up and across: main finds deep, deep finds g, and g finds its
  // sibling f.
  const struct {
    WebLocalFrame* from;
    const char* name;
    WebLocalFrame* found;
  } cases[] = {
      {main, "", main},       {f, "_self", f},       {f, "_parent", main},
      {main, "_parent", main}, {deep, "_top", main}, {deep, "_TOP", main},
      {main, "deep", deep},   {deep, "g", g},        {g, "f", f},
      {main, "G", nullptr},   {main, "none", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FindFrameByName(c.from, c.name), c.found);
  }
  // Without a starting frame there is no tree to search, and the answer is null.
  EXPECT_EQ(FindFrameByName(nullptr, "f"), nullptr);
}

// Pure functions over policy strings, so no renderer is needed and this is a plain TEST.
TEST(DocumentPolicyTest, EvalIsForbiddenByAnyPolicyWhoseScriptSourcesLackUnsafeEval) {
  // WebAssembly as well, unless they hold 'wasm-unsafe-eval'; trusted
  // types bear on strings only.
  const struct {
    // Each string is one policy value and may itself hold several policies split by commas. In
    // "script-src 'unsafe-eval', default-src *" the second policy lacks the keyword, so the whole
    // forbids eval.
    std::vector<std::string> policies;
    // True only if every policy allows it. A script-src takes the place of default-src in its
    // policy, so default-src 'self' with script-src 'unsafe-eval' allows, while a policy that
    // names neither, such as style-src 'none', restricts nothing.
    bool allowed;
    // Judged apart from eval: 'wasm-unsafe-eval' allows this and not eval, while 'unsafe-eval'
    // allows both. With two policies, a default-src 'self' in the second still forbids what the
    // first allowed.
    bool wasm;
  } cases[] = {
      {{}, true, true},
      {{""}, true, true},
      {{"script-src 'unsafe-eval'"}, true, true},
      {{"script-src 'self'"}, false, false},
      {{"SCRIPT-SRC 'Unsafe-Eval'"}, true, true},
      // The first of a repeated directive counts.
      {{"script-src 'self'; script-src 'unsafe-eval'"}, false, false},
      {{"default-src 'self'"}, false, false},
      {{"default-src 'self'; script-src 'unsafe-eval'"}, true, true},
      {{"script-src 'unsafe-eval'", "script-src 'self'"}, false, false},
      {{"script-src 'unsafe-eval', default-src *"}, false, false},
      {{"style-src 'none'"}, true, true},
      {{"require-trusted-types-for 'script'"}, false, true},
      {{"script-src 'self' 'unsafe-evaluate'"}, false, false},
      {{"script-src 'self' 'wasm-unsafe-eval'"}, false, true},
      {{"default-src 'WASM-UNSAFE-EVAL'"}, false, true},
      {{"script-src 'wasm-unsafe-eval'", "default-src 'self'"}, false, false},
  };
  for (const auto& c : cases) {
    // Names the failing case by its first policy, or "none" where the list is empty and front()
    // would have nothing to return.
    SCOPED_TRACE(c.policies.empty() ? "none" : c.policies.front());
    EXPECT_EQ(PoliciesAllowEval(c.policies), c.allowed);
    EXPECT_EQ(PoliciesAllowWasm(c.policies), c.wasm);
  }
}

// ---- Worlds, script execution, loader freeze --------------------------------------

// What an execution handed back: "none" for no values, else each value as
// text ("<empty>" for a failed source).
std::string ValuesText(v8::Isolate* isolate, const std::vector<v8::Local<v8::Value>>& values) {
  if (values.empty()) return "none";
  std::string text;
  for (v8::Local<v8::Value> value : values) {
    if (!text.empty()) text += ",";
    // Has to come before anything that looks at the value: an empty handle points to nothing and
    // cannot be asked whether it is an object.
    if (value.IsEmpty()) {
      text += "<empty>";
      continue;
    }
    v8::Local<v8::Context> context;
    // Turning an object into text can run its toString, which needs an entered context, so the
    // object's own creation context is entered. Primitives belong to no context and are converted
    // directly below.
    if (value->IsObject() && value.As<v8::Object>()->GetCreationContext().ToLocal(&context)) {
      v8::Context::Scope scope(context);
      text += *v8::String::Utf8Value(isolate, value);
    } else {
      text += *v8::String::Utf8Value(isolate, value);
    }
  }
  return text;
}

ScriptExecutionParams Params(int32_t world, std::vector<std::string> sources) {
  ScriptExecutionParams params;
  params.world_id = world;
  for (const std::string& source : sources)
    params.sources.push_back({base::UTF8ToUTF16(source), base::Url("file:///injected.js")});
  return params;
}

TEST_F(RenderFrameTest, IsolatedWorldsAreMadeOnFirstUseEachWithATokenOfItsOwnAndGoJustBeforeIt) {
  v8::Isolate* isolate = RendererIsolate::Get()->isolate();
  CreateFrame(1);
  Commit(1, "app://x/1.html", "", "app://x");
  RunUntilLine("loaded 1");
  WebLocalFrame* frame = thread_->FindFrame(1)->GetWebFrame();
  // Drops the lines of the load itself, so the log below holds only what the worlds cause.
  log_.clear();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> world = frame->GetScriptContextFromWorldId(5);
  ASSERT_FALSE(world.IsEmpty());
  // Asking again returns the same context. The single "1 context 5" line checked below shows that
  // it was not made twice.
  EXPECT_EQ(frame->GetScriptContextFromWorldId(5), world);
  EXPECT_NE(world, frame->MainWorldScriptContext());
  EXPECT_FALSE(world->GetSecurityToken()->StrictEquals(
      frame->MainWorldScriptContext()->GetSecurityToken()));
  // Starts at a value no world has, so the 5 must have been written by FromContext.
  int32_t id = -1;
  EXPECT_EQ(WebLocalFrame::FromContext(world, &id), frame);
  EXPECT_EQ(id, 5);
  // One id below the lowest and the first at the limit: both are refused with an empty handle, and
  // neither leaves a log line.
  for (int32_t refused : {-1, kEmbedderWorldIdLimit})
    EXPECT_TRUE(frame->GetScriptContextFromWorldId(refused).IsEmpty()) << refused;
  EXPECT_EQ(log_, std::vector<std::string>{"1 context 5"});

  // A context the embedder prepared ahead becomes a world with a token of
  // its own too, whatever token it was given before.
  v8::Global<v8::Context> prepared(isolate, v8::Context::New(isolate));
  // Deliberately given the page's token, so the check below can show that it was replaced. If it
  // stayed, the page and the world could reach each other's objects.
  prepared.Get(isolate)->SetSecurityToken(frame->MainWorldScriptContext()->GetSecurityToken());
  // The supplier is static and so serves every frame. It is taken away again right after the one
  // call that needs it, or later worlds would be offered this same context.
  WebLocalFrame::SetWorldContextSupplier(base::BindRepeating(
      [](v8::Global<v8::Context>* context, RenderFrame*, int32_t) {
        return context->Get(v8::Isolate::GetCurrent());
      },
      &prepared));
  v8::Local<v8::Context> supplied = frame->GetScriptContextFromWorldId(6);
  WebLocalFrame::SetWorldContextSupplier({});
  EXPECT_EQ(supplied, prepared.Get(isolate));
  for (v8::Local<v8::Context> other : {frame->MainWorldScriptContext(), world})
    EXPECT_FALSE(supplied->GetSecurityToken()->StrictEquals(other->GetSecurityToken()));
  log_.clear();

  // World information is the process's, for isolated ids only.
  frame->SetIsolatedWorldInfo(5, {"app://y", "script-src 'none'", "five", ""});
  // World 0 is the page's own, so this call has no effect and the lookup below finds nothing.
  frame->SetIsolatedWorldInfo(0, {"app://z", "", "main", ""});
  ASSERT_TRUE(WebLocalFrame::GetIsolatedWorldInfo(5));
  EXPECT_EQ(WebLocalFrame::GetIsolatedWorldInfo(5)->human_readable_name, "five");
  EXPECT_FALSE(WebLocalFrame::GetIsolatedWorldInfo(0));

  log_.clear();
  Commit(1, "app://x/2.html", "", "app://x");
  RunUntilLine("loaded 1");
  // The isolated worlds go first, in the order of their ids here, and the main world last.
  EXPECT_EQ(log_[0], "1 release 5");
  EXPECT_EQ(log_[1], "1 release 6");
  EXPECT_EQ(log_[2], "1 release 0");
  // The new document does not inherit its predecessor's worlds; world 5 would be made anew when
  // next asked for.
  EXPECT_EQ(std::count(log_.begin(), log_.end(), "1 context 5"), 0);
}

TEST_F(RenderFrameTest, ExecutionsHandBackEachSourcesRawValueOnceAsTheirParametersSay) {
  using Timing = ScriptExecutionParams::Timing;
  using Promises = ScriptExecutionParams::PromiseResult;
  struct Case {
    const char* name;
    int32_t world;
    std::vector<std::string> sources;
    Timing timing;
    Promises promises;
    // Empty when the callback had not yet run, as for the posted and the awaited cases.
    const char* inside_call;  // what the callback had when the call returned
    const char* expected;
  };
  // The cases run in this order on one document and build on each other: "var n = 1" stays in
  // world 0, which is what makes "typeof n" giving undefined in world 3 a proof of separate
  // globals.
  const Case cases[] = {
      {"main world", 0, {"6 * 7"}, Timing::kSynchronous, Promises::kDontWait, "42", "42"},
      {"each source in order", 0, {"var n = 1", "n + 1"}, Timing::kSynchronous,
       Promises::kDontWait, "undefined,2", "undefined,2"},
      {"a world has globals of its own", 3, {"typeof n"}, Timing::kSynchronous,
       Promises::kDontWait, "undefined", "undefined"},
      {"a throw leaves its value empty", 0, {"throw new Error('e')", "3"}, Timing::kSynchronous,
       Promises::kDontWait, "<empty>,3", "<empty>,3"},
      {"posted", 0, {"4"}, Timing::kAsynchronous, Promises::kDontWait, "", "4"},
      {"a promise as it is", 0, {"Promise.resolve(5)"}, Timing::kSynchronous,
       Promises::kDontWait, "[object Promise]", "[object Promise]"},
      {"a promise awaited", 0, {"Promise.resolve(5)", "6"}, Timing::kAsynchronous,
       Promises::kAwait, "", "5,6"},
      {"a rejection awaited", 0, {"Promise.reject(5)"}, Timing::kAsynchronous, Promises::kAwait,
       "", "<empty>"},
      {"a refused world runs nothing", -1, {"7"}, Timing::kSynchronous, Promises::kDontWait,
       "none", "none"},
  };
  v8::Isolate* isolate = RendererIsolate::Get()->isolate();
  CreateFrame(1);
  Commit(1, "file:///a.html", "");
  RunUntilLine("loaded 1");
  WebLocalFrame* frame = thread_->FindFrame(1)->GetWebFrame();
  for (const Case& c : cases) {
    // The callback holds a raw pointer to this vector, so it has to run before the end of the
    // pass; the Flush below gives it the time.
    std::vector<std::string> heard;
    ScriptExecutionParams params = Params(c.world, c.sources);
    params.timing = c.timing;
    params.promise_result = c.promises;
    frame->RequestExecuteScript(
        std::move(params),
        base::BindOnce(
            [](std::vector<std::string>* heard, v8::Isolate* isolate,
               const std::vector<v8::Local<v8::Value>>& values) {
              heard->push_back(ValuesText(isolate, values));
            },
            &heard, isolate));
    // Checked before any loop runs, so it tells a callback run inside the call from one that came
    // later.
    EXPECT_EQ(heard.empty() ? "" : heard[0], c.inside_call) << c.name;
    Flush();
    // Compared as a whole vector, so a callback that never ran or ran twice fails as well as a
    // wrong value.
    EXPECT_EQ(heard, std::vector<std::string>{c.expected}) << c.name;
  }
  // The failed source was told to the browser as uncaught.
  EXPECT_NE(std::find(browser_.lines.begin(), browser_.lines.end(),
                      "console 1 3 Uncaught Error: e file:///injected.js:1"),
            browser_.lines.end());
}

// A factory that records the URLs of the loads it is asked for.
class RecordingFactory : public net::URLLoaderFactory {
 public:
  // Only the URL is kept. The loader and client ends are dropped on return, so no load is ever
  // answered; the tests look only at which factory was asked.
  void CreateLoaderAndStart(ipc::PendingReceiver<net::URLLoader>, int32_t, uint32_t,
                            net::ResourceRequest request,
                            ipc::PendingRemote<net::URLLoaderClient>) override {
    urls.push_back(request.url.spec());
    if (on_load) on_load();
  }
  void Clone(ipc::PendingReceiver<net::URLLoaderFactory>) override { ++clones; }

  std::vector<std::string> urls;
  int clones = 0;
  // Called after the URL is stored, so a handler that counts URLs already sees the new one.
  std::function<void()> on_load;
};

TEST_F(RenderFrameTest, HttpLoadsTakeTheNetworkFactoryWhileItLivesEverythingElseTheFramesOwn) {
  RecordingFactory general, network, next_network;
  std::vector<std::unique_ptr<ipc::Receiver<net::URLLoaderFactory>>> receivers;
  // Each call adds one receiver, and the order counts: general is at index 0 and network at index
  // 1, which is how the test later cuts the network factory alone.
  auto serve = [&](RecordingFactory* impl) {
    auto [remote, pending] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
    receivers.push_back(std::make_unique<ipc::Receiver<net::URLLoaderFactory>>(impl));
    EXPECT_TRUE(receivers.back()->Bind(std::move(pending)));
    // The move has to be written out: a structured binding is not moved implicitly on return, and
    // a pending end cannot be copied.
    return std::move(remote);
  };
  // Captured by reference in load below, and so must be assigned before the first load, and again
  // after each new document.
  net::URLLoaderFactory* factory = nullptr;
  // Starts loads of `urls` on the frame's factory and runs until every
  // one reached a factory (or five seconds passed).
  auto load = [&](std::vector<std::string> urls) {
    // Taken before the loads start: the URLs seen so far plus the new ones. The first call waits
    // for 0 + 4, the next for 4 + 1.
    const size_t total = general.urls.size() + network.urls.size() + next_network.urls.size() + urls.size();
    for (const std::string& url : urls) {
      auto [loader, loader_receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
      auto [client, client_receiver] = ipc::CreateInterfacePipe<net::URLLoaderClient>();
      net::ResourceRequest request;
      request.url = base::Url(url);
      factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                    std::move(client));
    }
    base::RunLoop loop;
    auto quit = loop.QuitClosure();
    std::function<void()> check = [&] {
      if (general.urls.size() + network.urls.size() + next_network.urls.size() >= total) quit.Run();
    };
    // All three factories report to the same check, since the test does not assume which one a
    // load reaches; a load that goes the wrong way ends the wait and fails in the expectations.
    general.on_load = network.on_load = next_network.on_load = check;
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, quit, base::TimeDelta::FromMilliseconds(5000));
    loop.Run();
    // The handlers refer to locals of this call and must not outlive it.
    general.on_load = network.on_load = next_network.on_load = {};
  };

  CreateFrame(1);
  ipc::PendingRemote<net::URLLoaderFactory> general_remote = serve(&general);
  ipc::PendingRemote<net::URLLoaderFactory> network_remote = serve(&network);
  Commit(1, "http://a.test/", "", "http://a.test", false, std::move(general_remote),
         std::move(network_remote));
  RunUntilLine("loaded 1");
  factory = thread_->FindFrame(1)->GetSubresourceLoaderFactory();
  ASSERT_TRUE(factory);
  load({"http://a.test/x", "app://a/y", "https://a.test/z", "file:///f"});
  // http and https go to the network factory, app and file to the general one, each list in the
  // order the loads were started.
  EXPECT_EQ(network.urls, (std::vector<std::string>{"http://a.test/x", "https://a.test/z"}));
  EXPECT_EQ(general.urls, (std::vector<std::string>{"app://a/y", "file:///f"}));

  // The network factory went (the service restarted): http goes the
  // frame's own way, which makes its network factory again.
  receivers[1].reset();
  load({"http://a.test/after"});
  // Still the two from before the cut: the new load was not lost on the closed pipe but went to
  // the general factory.
  EXPECT_EQ(network.urls.size(), 2u);
  EXPECT_EQ(general.urls, (std::vector<std::string>{"app://a/y", "file:///f", "http://a.test/after"}));

  // The next document's network factory is its own.
  general_remote = serve(&general);
  network_remote = serve(&next_network);
  Commit(1, "http://b.test/", "", "http://b.test", false, std::move(general_remote),
         std::move(network_remote));
  RunUntilLine("loaded 1");
  factory = thread_->FindFrame(1)->GetSubresourceLoaderFactory();
  load({"http://b.test/x"});
  EXPECT_EQ(next_network.urls, std::vector<std::string>{"http://b.test/x"});
  // Neither of the first document's records grew: 3 general and 2 network URLs, as before the
  // second commit.
  EXPECT_EQ(general.urls.size() + network.urls.size(), 5u);
}

TEST_F(RenderFrameTest, AnExecutionHoldingTheLoadHoldsItAndOneOfAGoneDocumentStillCompletes) {
  v8::Isolate* isolate = RendererIsolate::Get()->isolate();
  std::vector<std::string> heard;
  // Makes a fresh callback each time, since a once-callback can be run only once; all of them
  // append to the same vector.
  auto record = [&] {
    return base::BindOnce(
        [](std::vector<std::string>* heard, v8::Isolate* isolate,
           const std::vector<v8::Local<v8::Value>>& values) {
          heard->push_back(ValuesText(isolate, values));
        },
        &heard, isolate);
  };
  // Runs while the context is being announced, which is before the document is parsed and so early
  // enough to hold its load.
  std::function<void(RenderFrame*, int32_t)> on_context = [&](RenderFrame* frame, int32_t world) {
    // Limits the hook to the main world, so that another world's context would not start a second
    // execution.
    if (world != 0) return;
    // The script leaves its resolver in the page's global as release, so that the test can settle
    // the promise later with a script of its own.
    ScriptExecutionParams params = Params(0, {"new Promise((r) => { globalThis.release = r; })"});
    params.timing = ScriptExecutionParams::Timing::kAsynchronous;
    // Makes the document's load wait for this execution, and with kAwait the execution lasts until
    // its promise settles.
    params.wait_for_load = true;
    params.promise_result = ScriptExecutionParams::PromiseResult::kAwait;
    frame->GetWebFrame()->RequestExecuteScript(std::move(params), record());
  };
  g_on_context = &on_context;
  CreateFrame(1);
  Commit(1, "file:///a.html", "");
  RunUntilLine("parsed 1");
  Flush();
  // Cleared before the second commit, whose document would otherwise be held too, and before the
  // local it points at goes away.
  g_on_context = nullptr;
  // The parse went through; only the load is held back, and the callback has not run.
  EXPECT_EQ(std::count(browser_.lines.begin(), browser_.lines.end(), "loaded 1"), 0);
  EXPECT_TRUE(heard.empty());
  WebLocalFrame* frame = thread_->FindFrame(1)->GetWebFrame();
  // Run without a callback: its effect is to settle the held promise, which completes the first
  // execution and lets the load go on.
  frame->RequestExecuteScript(Params(0, {"release('done')"}), {});
  RunUntilLine("loaded 1");
  EXPECT_EQ(heard, std::vector<std::string>{"done"});

  // Never settled, then its document goes: the callback still runs once.
  ScriptExecutionParams params = Params(0, {"new Promise(() => {})"});
  params.promise_result = ScriptExecutionParams::PromiseResult::kAwait;
  frame->RequestExecuteScript(std::move(params), record());
  Commit(1, "file:///b.html", "");
  RunUntilLine("loaded 1");
  // An execution whose document is gone completes with no values, which reads "none", and does not
  // leave its caller waiting.
  EXPECT_EQ(heard, (std::vector<std::string>{"done", "none"}));
}

TEST_F(RenderFrameTest, AFrozenLoaderHoldsTheDocumentsParseAndScriptsUntilReleased) {
  // Both modes must hold back a document that has not begun. The pass ends by deleting the frame,
  // so frame 1 can be made afresh in the next.
  for (LoaderFreezeMode mode : {LoaderFreezeMode::kStrict, LoaderFreezeMode::kBufferIncoming}) {
    log_.clear();
    bodies_.clear();
    browser_.lines.clear();
    CreateFrame(1);
    // The frame has to exist before it can be frozen, and its creation is only a message so far.
    Flush();
    ASSERT_TRUE(thread_->FindFrame(1));
    WebLocalFrame* frame = thread_->FindFrame(1)->GetWebFrame();
    // Set before the commit, so the new document meets a loader that is already frozen.
    frame->SetLoaderFreezeMode(mode);
    Commit(1, "file:///a.html", "body");
    Flush();
    // The context is there (a preload could run), nothing of the document.
    EXPECT_EQ(log_, (std::vector<std::string>{"1 clear", "1 context 0"}));
    // The body had arrived in full, as its producer was closed in Commit, yet the engine was not
    // started.
    EXPECT_EQ(bodies_.count("file:///a.html"), 0u);
    // Unfreezing alone resumes the document; no second commit is sent, and the body must arrive
    // unharmed.
    frame->SetLoaderFreezeMode(LoaderFreezeMode::kNone);
    RunUntilLine("loaded 1");
    EXPECT_EQ(bodies_["file:///a.html"], "body");
    renderer_->DeleteFrame(1);
    Flush();
  }
}

// The page operations on the real document engine: what the browser runs
// in a frame and the page state it sets.
class RenderFramePageTest : public RenderFrameTest {
 protected:
  // The base constructor has already run by now, but the flag is read as each document is created,
  // so it still governs all of them.
  RenderFramePageTest() { g_real_engine = true; }
  ~RenderFramePageTest() override { g_real_engine = false; }

  // Leaves frame 1 loaded; since it creates the frame, it is meant to be called once in a test.
  void Load(const std::string& body) {
    CreateFrame(1);
    Commit(1, "app://x/index.html", body, "app://x");
    RunUntilLine("loaded 1");
  }

  // The defaults stand for no reply at all, so a wait that timed out shows as answered being
  // false.
  struct Result {
    bool answered = false, exception = false, is_error = false;
    std::string json, name, message;
  };
  // Sends the script as the browser does and runs the loop until the reply fills the result, for
  // at most five seconds. Messages sent earlier on renderer_ are applied first, which tests use to
  // read back a state they have just set.
  Result Execute(const std::u16string& code, bool await = true, int32_t world = 0,
                 int32_t frame = 1) {
    Result result;
    base::RunLoop loop;
    renderer_->ExecuteScript(
        frame, world, code, false, await,
        base::BindOnce(
            [](Result* out, base::OnceClosure quit, bool answered, bool exception, bool is_error,
               std::string json, std::string name, std::string message) {
              *out = {answered, exception, is_error, json, name, message};
              std::move(quit).Run();
            },
            &result, loop.QuitClosure()));
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(5000));
    loop.Run();
    return result;
  }
  // Returns the JSON alone. An Error that was thrown reads "null" here, just as undefined does, so
  // scripts whose failure matters catch it and return its name.
  std::string Eval(const std::u16string& code) { return Execute(code).json; }
};

TEST_F(RenderFramePageTest, ExecuteAnswersTheCompletionValueOrWhatWasThrown) {
  Load("<p>x</p>");
  struct Case {
    std::u16string code;
    bool await;
    // Told apart because anything can be thrown: "throw 5" is an exception but not an error, and
    // its value 5 comes back as JSON, whereas an Error gives JSON null with its name and message.
    bool exception, is_error;
    std::string json, name, message;
  } cases[] = {
      {u"1+1", true, false, false, "2", "", ""},
      {u"({a:[1,null]})", true, false, false, R"({"a":[1,null]})", "", ""},
      {u"Promise.resolve(3)", true, false, false, "3", "", ""},
      // Settled later, from a task.
      {u"new Promise((r) => setTimeout(() => r('late'), 10))", true, false, false, "\"late\"", "",
       ""},
      {u"Promise.reject(new TypeError('no'))", true, true, true, "null", "TypeError", "no"},
      {u"throw new Error('x')", true, true, true, "null", "Error", "x"},
      {u"throw 5", true, true, false, "5", "", ""},
      {u"undefined", true, false, false, "null", "", ""},
      // Not awaited: a promise is an object of no own properties.
      {u"Promise.resolve(3)", false, false, false, "{}", "", ""},
      {u"const o = {}; o.o = o; o", true, true, true, "null", "TypeError", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(base::UTF16ToUTF8(c.code));
    Result r = Execute(c.code, c.await);
    EXPECT_TRUE(r.answered);
    EXPECT_EQ(r.exception, c.exception);
    EXPECT_EQ(r.is_error, c.is_error);
    EXPECT_EQ(r.json, c.json);
    EXPECT_EQ(r.name, c.name);
    // An empty message in a case means that the text is not compared. The cyclic object uses this,
    // as its wording is the script engine's own.
    if (!c.message.empty()) EXPECT_EQ(r.message, c.message);
  }
  // The page's own globals are there, and an isolated world is not the page's.
  EXPECT_EQ(Eval(u"document.querySelector('p').textContent"), "\"x\"");
  // World 7 has no document global at all, so typeof gives "undefined" as a string and does not
  // throw.
  EXPECT_EQ(Execute(u"typeof document", true, 7).json, "\"undefined\"");
}

TEST_F(RenderFramePageTest, BeforeUnloadHandlersAreReportedAndKeepThePageOnlyWhenAsked) {
  // The handler cancels only once window.keep is set, so one page can show both outcomes.
  Load("<script>addEventListener('beforeunload', (e) => { if (window.keep) e.preventDefault(); });"
       "</script>");
  EXPECT_NE(std::find(browser_.lines.begin(), browser_.lines.end(),
                      "before-unload handlers 1 yes"),
            browser_.lines.end());
  // Sends the event and waits for the answer. The result is filled before the loop is told to
  // quit, so it holds a value when it is read.
  auto dispatch = [&](bool auto_cancel) {
    std::optional<bool> proceed;
    base::RunLoop loop;
    renderer_->DispatchBeforeUnload(
        1, auto_cancel,
        base::BindOnce([](std::optional<bool>* out, base::OnceClosure quit, bool answered,
                          bool go) { *out = answered && go; std::move(quit).Run(); },
                       &proceed, loop.QuitClosure()));
    loop.Run();
    return *proceed;
  };
  // No handler cancels: the page may go.
  EXPECT_TRUE(dispatch(false));
  // From here on the handler cancels the event.
  Eval(u"window.keep = true");
  // Cancelled, with the browser asking for an answer without the user: kept.
  EXPECT_FALSE(dispatch(true));
  // Cancelled without a user activation: a handler alone cannot keep it.
  EXPECT_TRUE(dispatch(false));
  // The property handler counts too, and a new document has none.
  browser_.lines.clear();
  // A property handler cancels by returning a string, without calling preventDefault.
  Commit(1, "app://x/b.html", "<script>onbeforeunload = () => 'stay';</script>", "app://x");
  RunUntilLine("loaded 1");
  std::vector<std::string> reported;
  for (const std::string& line : browser_.lines)
    if (line.starts_with("before-unload")) reported.push_back(line);
  // The new document first takes back what the old one reported, and its own script then registers
  // a handler. Without the first line, a page without handlers would be treated like the one
  // before it.
  EXPECT_EQ(reported, (std::vector<std::string>{"before-unload handlers 1 no",
                                                "before-unload handlers 1 yes"}));
  EXPECT_FALSE(dispatch(true));
}

TEST_F(RenderFramePageTest, FocusVisibilityFullscreenAndKeysReachTheDocument) {
  Load("<input id=i><script>window.seen = [];"
       "document.addEventListener('visibilitychange', () => seen.push(document.visibilityState));"
       "document.addEventListener('fullscreenchange', () => seen.push('fs'));"
       "addEventListener('keydown', (e) => { seen.push(e.key); if (e.key === 'q') e.preventDefault(); });"
       "</script>");
  // The starting state of a frame nobody has told anything: not focused, visible and not full
  // screen.
  EXPECT_EQ(Eval(u"[document.hasFocus(), document.visibilityState, document.fullscreenElement]"),
            "[false,\"visible\",null]");
  renderer_->SetFocus(1, true);
  renderer_->SetVisibility(1, false);
  renderer_->FullscreenChanged(1, true);
  // The root element becomes the full-screen element when the browser itself makes the change. The
  // events are in the order of the messages; the change of focus is not among those recorded.
  EXPECT_EQ(Eval(u"[document.hasFocus(), document.hidden, document.fullscreenElement.tagName, seen]"),
            "[true,true,\"HTML\",[\"hidden\",\"fs\"]]");
  // The state holds for the frame's next document.
  Commit(1, "app://x/b.html", "<p>b</p>", "app://x");
  RunUntilLine("loaded 1");
  // Focus and visibility belong to the frame: they were set on the first document and are not sent
  // again for this one.
  EXPECT_EQ(Eval(u"[document.hasFocus(), document.visibilityState]"), "[true,\"hidden\"]");

  // Keys go to the focused element; a prevented one is handled.
  Commit(1, "app://x/c.html", "<input id=i><script>window.seen = [];"
         "document.getElementById('i').addEventListener('keydown', (e) => {"
         "seen.push(e.key); if (e.key === 'q') e.preventDefault(); });</script>", "app://x");
  RunUntilLine("loaded 1");
  // Focus inside the document has to be on the input, since its listener is what hears the keys.
  Eval(u"document.getElementById('i').focus()");
  std::vector<bool> handled;
  for (const char16_t* key : {u"q", u"w"}) {
    base::RunLoop loop;
    renderer_->Key(1, 8, 0, 0, key,
                   base::BindOnce([](std::vector<bool>* out, base::OnceClosure quit, bool,
                                     bool h) { out->push_back(h); std::move(quit).Run(); },
                                  &handled, loop.QuitClosure()));
    loop.Run();
  }
  // Both keys reached the listener, but only "q" was prevented, so only "q" is reported as
  // handled.
  EXPECT_EQ(handled, (std::vector<bool>{true, false}));
  EXPECT_EQ(Eval(u"seen"), "[\"q\",\"w\"]");
  // An element's request for full screen goes to the browser.
  EXPECT_EQ(Execute(u"document.getElementById('i').requestFullscreen().then(() => 1)").json, "1");
  Flush();
  EXPECT_NE(std::find(browser_.lines.begin(), browser_.lines.end(), "fullscreen 1 enter"),
            browser_.lines.end());
}

// getUserMedia and getDisplayMedia ask the browser for the kinds the call
// names; its answer becomes a stream of labelled tracks or the error its
// result stands for (any result but 1, 4 and 12 aborts).
TEST_F(RenderFramePageTest, MediaCallsAskTheBrowserAndHearItsAnswer) {
  Load("<p>x</p>");
  // Appended to each call to reduce it to one string: the tracks as kind:label joined by commas,
  // or the name of the error.
  const std::u16string summary =
      u".then((s) => s.getTracks().map((t) => t.kind + ':' + t.label).join(), (e) => e.name)";
  const struct {
    // The call without its navigator.mediaDevices prefix, which the loop adds.
    std::u16string call;
    int32_t result;
    std::vector<MediaStreamTrackItem> tracks;
    // Frame, audio kind, video kind, with 0 for a kind that was not asked for. "media 1 0 2" is
    // frame 1 asking for no audio and for video of kind 2; getDisplayMedia with audio asks for 8
    // and 7.
    std::string line;  // what the browser heard
    std::string page;
  } cases[] = {
      {u"getUserMedia({video: true})", 0, {{2, "Cam"}}, "media 1 0 2", "\"video:Cam\""},
      {u"getUserMedia({audio: true, video: {}})", 0, {{1, "Mic"}, {2, "Cam"}}, "media 1 1 2",
       "\"audio:Mic,video:Cam\""},
      {u"getDisplayMedia()", 0, {{7, "Screen"}}, "media 1 0 7", "\"video:Screen\""},
      {u"getDisplayMedia({audio: true})", 0, {{8, "System audio"}, {7, "Screen"}}, "media 1 8 7",
       "\"audio:System audio,video:Screen\""},
      {u"getUserMedia({video: true})", 1, {}, "media 1 0 2", "\"NotAllowedError\""},
      {u"getUserMedia({audio: true})", 4, {}, "media 1 1 0", "\"NotFoundError\""},
      {u"getDisplayMedia()", 12, {}, "media 1 0 7", "\"NotSupportedError\""},
      {u"getDisplayMedia()", 8, {}, "media 1 0 7", "\"AbortError\""},
      {u"getUserMedia({video: true})", 3, {}, "media 1 0 2", "\"AbortError\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(base::UTF16ToUTF8(c.call) + " " + std::to_string(c.result));
    // The same line occurs in several cases, so the record is emptied for the search to find only
    // this case's request.
    browser_.lines.clear();
    // Set before the call, because the fake browser answers as soon as it is asked.
    browser_.media_answer = std::make_pair(c.result, c.tracks);
    EXPECT_EQ(Eval(u"navigator.mediaDevices." + c.call + summary), c.page);
    EXPECT_NE(std::find(browser_.lines.begin(), browser_.lines.end(), c.line), browser_.lines.end());
  }
  // Asking for nothing never reaches the browser.
  browser_.lines.clear();
  // The answer of the last case is still set, so a request that did get through would be answered
  // and not pass for silence.
  EXPECT_EQ(Eval(u"navigator.mediaDevices.getUserMedia({audio: false})" + summary), "\"TypeError\"");
  EXPECT_EQ(Eval(u"navigator.mediaDevices.getDisplayMedia({video: false})" + summary), "\"TypeError\"");
  Flush();
  // rfind with position 0 tests for a prefix: it gives 0 only if the line starts with "media ".
  for (const std::string& line : browser_.lines) EXPECT_NE(line.rfind("media ", 0), 0u) << line;
  // A track is made only by an answer, and a stream holds only tracks.
  EXPECT_EQ(Eval(u"try { new MediaStreamTrack(); 'made' } catch (e) { e.name }"), "\"TypeError\"");
  EXPECT_EQ(Eval(u"try { new MediaStream([{}]); 'made' } catch (e) { e.name }"), "\"TypeError\"");
}

TEST_F(RenderFramePageTest, AKeptWindowReachesEachLaterDocumentOfItsFrameUntilTheFrameGoes) {
  CreateFrame(1);
  Commit(1, "app://x/index.html", "<iframe src='c1.html'></iframe>", "app://x");
  // Waits until frame 100 exists and has asked for its document; it stays empty until the test
  // commits it.
  RunUntilLine("begin 100 app://x/c1.html");
  Commit(100, "app://x/c1.html", "<title>one</title>", "app://x");
  RunUntilLine("loaded 1");
  // Stored in the parent's global. The parent is not committed again in this test, so the one
  // reference lasts through all the documents of the child.
  EXPECT_EQ(Eval(u"window.kept = document.querySelector('iframe').contentWindow;"
                 "kept.document.title"),
            "\"one\"");
  // Gives whether the iframe's window is still the kept one and then what can be read through it.
  // A refused access keeps the first answer and adds the error's name.
  const std::u16string probe =
      u"(() => { const same = kept === document.querySelector('iframe').contentWindow;"
      u"try { return [same, kept.document.title, kept.location.href, kept.closed]; }"
      u"catch (e) { return [same, e.name]; } })()";
  const struct {
    const char* url;
    const char* origin;
    const char* body;
    const char* seen;
  } documents[] = {
      {"app://x/c2.html", "app://x", "<title>two</title>",
       R"([true,"two","app://x/c2.html",false])"},
      // Another origin's document behind the same window: refused, as any
      // window of another origin is.
      {"app://y/c3.html", "app://y", "<title>three</title>", R"([true,"SecurityError"])"},
      {"app://x/c4.html", "app://x",
       "<title>four</title><script>addEventListener('message', (e) => {"
       "document.title = 'got ' + e.data; });</script>",
       R"([true,"four","app://x/c4.html",false])"},
  };
  v8::Isolate* isolate = RendererIsolate::Get()->isolate();
  for (const auto& d : documents) {
    SCOPED_TRACE(d.url);
    // Only the child gets a new document; whatever the kept window shows next has come from that.
    Commit(100, d.url, d.body, d.origin);
    RunUntilLine("loaded 100");
    EXPECT_EQ(Eval(probe), d.seen);
    // Seen from inside, the frame's window is the one its parent kept.
    EXPECT_EQ(Execute(u"window === parent.kept", true, 0, 100).json,
              std::string(d.origin) == "app://x" ? "true" : "null");
    // The engine's record is the new document's, not the first one's.
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context =
        thread_->FindFrame(100)->GetWebFrame()->MainWorldScriptContext();
    v8::Local<v8::Object> document;
    ASSERT_TRUE(EngineDocument(context).ToLocal(&document));
    // Reading the global's property below needs an entered context.
    v8::Context::Scope context_scope(context);
    // Both must be the same object: a record left over from an earlier document would still be a
    // valid object, just not this one.
    EXPECT_TRUE(document
                    ->StrictEquals(context->Global()
                                       ->Get(context, v8::String::NewFromUtf8Literal(isolate,
                                                                                     "document"))
                                       .ToLocalChecked()));
    v8::Local<v8::Context> creation;
    // Going from the global to its creation context and on to the frame must end at frame 100,
    // although the window object itself is older than the current document.
    ASSERT_TRUE(context->Global()->GetCreationContext().ToLocal(&creation));
    EXPECT_EQ(WebLocalFrame::FromContext(creation), thread_->FindFrame(100)->GetWebFrame());
  }
  // Messages posted to the kept window reach the document now in it.
  browser_.lines.clear();
  // Only the last document, c4.html, listens for messages. Its new title is how the test learns
  // that the message arrived.
  Eval(u"kept.postMessage('hi', '*')");
  Flush();
  EXPECT_NE(std::find(browser_.lines.begin(), browser_.lines.end(), "title 100 got hi"),
            browser_.lines.end());
  // The frame goes with its element, here while its next document's body
  // is still coming: the kept window reads as closed.
  Commit(100, "app://x/c5.html", "<p>", "app://x", /*keep_open=*/true);
  Flush();
  // An unfinished commit does not close the window; only the removal of the frame does.
  EXPECT_EQ(Eval(u"kept.closed"), "false");
  Eval(u"document.querySelector('iframe').remove()");
  Flush();
  // Taking the element out of the parent's document was enough; no DeleteFrame was sent.
  EXPECT_FALSE(thread_->FindFrame(100));
  EXPECT_EQ(Eval(u"kept.closed"), "true");
}


TEST_F(RenderFramePageTest, AnOpenedWindowsOpenerIsItsOpenersWindowWhileThatFrameLives) {
  // Frame 2 as window.open makes it: a main frame linked to frame 1.
  CreateFrame(1);
  // The opener's document is committed once and stays, so its URL is the fixed answer expected
  // below.
  Commit(1, "app://x/a.html", "<p>a</p>", "app://x");
  RunUntilLine("loaded 1");
  CreateFrame(2);
  // The link is set on the web frames directly, so both frames have to exist and not merely be
  // requested.
  Flush();
  ASSERT_TRUE(thread_->FindFrame(2));
  thread_->FindFrame(2)->GetWebFrame()->SetOpenerForTesting(thread_->FindFrame(1)->GetWebFrame());
  // Three outcomes in one string: null without an opener, the opener's URL if it may be read, or
  // the name of the error if not.
  const std::u16string probe =
      u"(() => { try { return opener === null ? null : opener.location.href; }"
      u"catch (e) { return e.name; } })()";
  // Commits a new document into frame 2 and reads the opener from inside it, so each call tests
  // what a later document inherits.
  auto read = [&](const char* url, const char* origin) {
    Commit(2, url, "<p>b</p>", origin);
    RunUntilLine("loaded 2");
    return Execute(probe, true, 0, 2).json;
  };
  // Frame 1 was never given an opener and reads null, not undefined.
  EXPECT_EQ(Execute(u"opener", true, 0, 1).json, "null");  // no script opened it
  const struct {
    const char* url;
    const char* origin;
    const char* seen;
  } documents[] = {
      {"app://x/b.html", "app://x", R"("app://x/a.html")"},
      // Another origin's opener is refused, as any window of another origin is.
      {"app://y/b.html", "app://y", R"("SecurityError")"},
      // The link is the frame's: a later document of its opener's origin has it.
      {"app://x/c.html", "app://x", R"("app://x/a.html")"},
  };
  for (const auto& d : documents) {
    SCOPED_TRACE(d.url);
    EXPECT_EQ(read(d.url, d.origin), d.seen);
  }
  // The opener is the very window the opener's own script sees.
  EXPECT_EQ(Execute(u"opener.kept = opener; opener.kept === opener.window", true, 0, 2).json,
            "true");
  // Setting null cuts the link for the frame's later documents too.
  Execute(u"opener = null", true, 0, 2);
  // The cut was made in the document before this one, so the null shows that the link was cut in
  // the frame and not just in that page's global.
  EXPECT_EQ(read("app://x/d.html", "app://x"), "null");
  // A frame whose opener goes reads null.
  thread_->FindFrame(2)->GetWebFrame()->SetOpenerForTesting(thread_->FindFrame(1)->GetWebFrame());
  // No commit in between: the document already loaded sees the new link, so the opener is looked
  // up when read.
  EXPECT_EQ(Execute(probe, true, 0, 2).json, R"("app://x/a.html")");
  renderer_->DeleteFrame(1);
  Flush();
  ASSERT_FALSE(thread_->FindFrame(1));
  // Frame 2 and its document are untouched; the deletion of frame 1 is enough to end the link.
  EXPECT_EQ(Execute(probe, true, 0, 2).json, "null");
}


// A dialog holds its page's script on a synchronous call to the browser,
// so here the browser's end runs on a thread of its own; its RunDialog
// answers as the case says, or drops the reply unanswered.
class RenderFrameDialogTest : public RenderFramePageTest {
 protected:
  // Its methods run on the browser's thread, while the test sets answers and reads seen on its
  // own, hence the mutex around both.
  class DialogBrowser : public FakeBrowser {
   public:
    void RunDialog(int32_t, JavaScriptDialogType type, std::u16string message,
                   std::u16string default_text, RunDialogCallback callback) override {
      std::lock_guard<std::mutex> lock(mutex);
      // The number of the dialog type, the message and the default text. Without a default the
      // line ends in a space, as in "0 a ".
      seen.push_back(std::to_string(static_cast<int>(type)) + " " + base::UTF16ToUTF8(message) +
                     " " + base::UTF16ToUTF8(default_text));
      // One reply serves all three dialogs: confirm reads the true, prompt the text, and alert
      // neither.
      if (answers) std::move(callback).Run(true, u"typed");
      // Otherwise the callback goes unrun, and the renderer hears the
      // reply was dropped.
    }
    // Guards seen and answers. The rest of the fake, lines and on_line included, belongs to the
    // browser's thread alone.
    std::mutex mutex;
    std::vector<std::string> seen;
    bool answers = false;
  };

  // The base has already bound the host's end on this thread. It is unbound and passed to the
  // browser's thread, where a new receiver serves dialogs_; browser_ hears nothing from then on,
  // so RunUntilLine is of no use in this fixture.
  RenderFrameDialogTest() {
    browser_thread_.Start();
    // Kept so that the browser's thread can post back to this one.
    main_ = base::SequencedTaskRunner::GetCurrentDefault();
    browser_thread_.task_runner()->PostTask(
        FROM_HERE, base::BindOnce(
                       [](RenderFrameDialogTest* self, ipc::PendingReceiver<RendererHost> end) {
                         self->dialog_receiver_ =
                             std::make_unique<ipc::Receiver<RendererHost>>(&self->dialogs_);
                         EXPECT_TRUE(self->dialog_receiver_->Bind(std::move(end)));
                       },
                       this, browser_receiver_.Unbind()));
  }
  ~RenderFrameDialogTest() override {
    // The renderer goes first, so no call can be under way when its receiver is removed. The
    // receiver is then reset on the thread that bound it, and that thread is stopped before the
    // members it used are destroyed.
    thread_.reset();
    browser_thread_.task_runner()->PostTask(
        FROM_HERE,
        base::BindOnce([](RenderFrameDialogTest* self) { self->dialog_receiver_.reset(); }, this));
    browser_thread_.Stop();
  }

  // Loads `body` into frame 1, hearing the load on the browser's thread.
  void LoadHere(const std::string& body) {
    base::RunLoop loop;
    bool heard = false;
    browser_thread_.task_runner()->PostTask(
        FROM_HERE, base::BindOnce(
                       [](RenderFrameDialogTest* self, base::OnceClosure quit) {
                         // OnceClosure can only be moved, while a std::function must be copyable,
                         // so the closure is held through a shared pointer.
                         auto shared = std::make_shared<base::OnceClosure>(std::move(quit));
                         // Set from a task on the browser's thread, because that is where lines
                         // are reported and the handler is read.
                         self->dialogs_.on_line = [self, shared](const std::string& line) {
                           // Posting moves the closure out and leaves it null, so a second "loaded
                           // 1" posts nothing.
                           if (line == "loaded 1" && *shared)
                             self->main_->PostTask(FROM_HERE, std::move(*shared));
                         };
                       },
                       this, base::BindOnce(
                                 [](bool* heard, base::OnceClosure quit) {
                                   *heard = true;
                                   // Runs on the test's thread, so neither heard nor the loop is
                                   // touched from the browser's thread.
                                   std::move(quit).Run();
                                 },
                                 &heard, loop.QuitClosure())));
    // The task that installs the handler is posted before the frame is even requested, so the load
    // cannot be missed.
    CreateFrame(1);
    Commit(1, "app://x/index.html", body, "app://x");
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
        FROM_HERE, loop.QuitClosure(), base::TimeDelta::FromMilliseconds(5000));
    loop.Run();
    // Leaves only this function, which is why the test wraps the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(heard) << "loaded 1";
  }

  base::Thread browser_thread_{"browser"};
  std::shared_ptr<base::SequencedTaskRunner> main_;
  // Declared before the receiver that points at it.
  DialogBrowser dialogs_;
  // Made, used and destroyed on the browser's thread.
  std::unique_ptr<ipc::Receiver<RendererHost>> dialog_receiver_;
};

TEST_F(RenderFrameDialogTest, ADroppedReplyReadsAsCancelledAndTheScriptGoesOn) {
  ASSERT_NO_FATAL_FAILURE(LoadHere("<p>x</p>"));
  // The dialogs run one after the other, and 'after' at the end shows that the script went on past
  // all three.
  const std::u16string script =
      u"const a = alert('a'); [a === undefined, confirm('c'), prompt('p', 'd'), 'after']";
  const struct {
    // Unanswered, confirm gives false and prompt null, as if the user had cancelled; alert gives
    // undefined either way.
    bool answers;
    std::string json;
  } cases[] = {
      {false, R"([true,false,null,"after"])"},
      {true, R"([true,true,"typed","after"])"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers ? "answered" : "dropped");
    {
      // Held only for this block. Kept during Execute, it would block RunDialog on the other
      // thread, and the script waiting for it would never finish.
      std::lock_guard<std::mutex> lock(dialogs_.mutex);
      dialogs_.answers = c.answers;
      dialogs_.seen.clear();
    }
    // A fresh block scope per run, so the page's `const` can be declared again.
    const Result r = Execute(u"{" + script + u"}");
    EXPECT_TRUE(r.answered);
    // A dropped reply must not surface as an exception in the page.
    EXPECT_FALSE(r.exception) << r.message;
    EXPECT_EQ(r.json, c.json);
    std::lock_guard<std::mutex> lock(dialogs_.mutex);
    // The same three requests in both cases: a dropped reply neither skips a later dialog nor
    // repeats one.
    EXPECT_EQ(dialogs_.seen, (std::vector<std::string>{"0 a ", "1 c ", "2 p d"}));
  }
}

}  // namespace
}  // namespace platform::content
