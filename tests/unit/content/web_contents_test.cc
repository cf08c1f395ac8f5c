/*
 * Loads pages in a WebContents whose renderers come from a scripted backend, and checks what the
 * page reports, what reaches the renderer and how a renderer's death is handled. A test may
 * register a DocumentScript under a URL; it then starts a load and runs a loop until the Recorder
 * hears that loading stopped or the process is gone. The Recorder turns observer calls into one
 * ordered list of strings, so a test can compare a whole sequence or search for one notice. The
 * renderer backend and the content client are process-wide settings, swapped in for a test and put
 * back afterwards.
 */
#include "platform/content/web_contents.h"

#include <signal.h>

#include <algorithm>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/content_client.h"
#include "platform/content/scripted_renderer.h"
#include "platform/ipc/payload.h"
#include "tests/unit/net/redirecting_factory.h"

namespace platform::content {
namespace {

// Records the page's notices in one list, as the page object would hear
// them.
class Recorder : public WebContentsObserver {
 public:
  // The contents must outlive the recorder, whose destructor unregisters through the same pointer.
  explicit Recorder(WebContents* contents) : contents_(contents) { contents->AddObserver(this); }
  ~Recorder() override { contents_->RemoveObserver(this); }

  std::vector<std::string> list;
  // Runs on stop-loading and also on process-gone, so a loop waiting on it ends even when the
  // renderer dies. It is repeating because one load can bring both notices.
  base::RepeatingClosure on_stop;

  // A null frame counts as main.
  std::string Where(RenderFrameHost* frame) const {
    return frame && frame->GetParent() ? "sub" : "main";
  }
  std::string Where(NavigationHandle* h) const { return h->IsInMainFrame() ? "main" : "sub"; }

  void DidStartLoading() override { list.push_back("start-loading"); }
  void DidStopLoading() override {
    list.push_back("stop-loading");
    if (on_stop) on_stop.Run();
  }
  void DidStartNavigation(NavigationHandle* h) override {
    list.push_back("start-navigation " + Where(h));
  }
  void DidFinishNavigation(NavigationHandle* h) override {
    // The order of the checks decides the text: an uncommitted navigation comes first, then a
    // committed error page, then the response status, and -1 when there are no headers. A normal
    // load gives "frame-navigated main 200 OK", an unknown scheme "frame-navigated main error
    // -302".
    std::string text = "frame-navigated " + Where(h);
    if (!h->HasCommitted()) {
      text += " not committed " + std::to_string(h->GetNetErrorCode());
    } else if (h->IsErrorPage()) {
      text += " error " + std::to_string(h->GetNetErrorCode());
    } else if (h->GetResponseHeaders()) {
      text += " " + std::to_string(h->GetResponseHeaders()->response_code()) + " " +
              h->GetResponseHeaders()->GetStatusText();
    } else {
      text += " -1";
    }
    list.push_back(text);
  }
  void NavigationEntryCommitted(const LoadCommittedDetails&) override {
    list.push_back("committed-entry");
  }
  void TitleWasSet(NavigationEntry* entry) override {
    // A null entry and an entry with an empty title both read as "title ''".
    list.push_back("title '" + base::UTF16ToUTF8(entry ? entry->GetTitle() : u"") + "'");
  }
  void RenderFrameCreated(RenderFrameHost* frame) override {
    list.push_back("frame-created " + Where(frame));
  }
  void DOMContentLoaded(RenderFrameHost* frame) override {
    list.push_back("document-ready " + Where(frame));
  }
  void DidFinishLoad(RenderFrameHost* frame, const base::Url&) override {
    list.push_back("load-finished " + Where(frame));
  }
  void DidFailLoad(RenderFrameHost* frame, const base::Url&, int code) override {
    list.push_back("load-failed " + Where(frame) + " " + std::to_string(code));
  }
  void RenderViewDeleted(RenderViewHost*) override { list.push_back("view-deleted"); }
  void RenderFrameHostChanged(RenderFrameHost*, RenderFrameHost*) override {
    list.push_back("host-changed");
  }
  void PrimaryMainFrameRenderProcessGone(base::TerminationStatus) override {
    list.push_back("process-gone");
    if (on_stop) on_stop.Run();
  }

 private:
  WebContents* const contents_;
};

class WebContentsTest : public ::testing::Test {
 protected:
  WebContentsTest() {
    old_ = RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
  }
  ~WebContentsTest() override { RenderProcessHost::SetRendererBackendFactory(std::move(old_)); }

  // Loads and runs until the page stops loading (or its renderer dies).
  void LoadAndWait(const std::string& url) {
    base::RunLoop loop;
    recorder_.on_stop = loop.QuitClosure();
    ASSERT_TRUE(contents_->GetController().LoadURL(base::Url(url), Referrer(),
                                                   kPageTransitionTyped, ""));
    loop.Run();
    // The closure belongs to the loop on this stack, so it is cleared before that loop goes away.
    recorder_.on_stop = {};
  }
  void RunUntilIdle() { base::RunLoop().RunUntilIdle(); }

  base::TestThreadEnvironment env_;
  ScriptedRendererFactory renderers_;
  RendererBackendFactory old_;
  std::unique_ptr<WebContents> contents_ =
      WebContents::Create(WebContents::CreateParams(nullptr));
  // Declared after contents_, so it registers on a finished page and unregisters before the page
  // is destroyed.
  Recorder recorder_{contents_.get()};
};

const char kSub[] = "data:text/html,sub";
const char kMain[] = "data:text/html,<title>T</title><iframe name=f src=s.html>";

TEST_F(WebContentsTest, OneListOfNoticesForAPageWithATitleAndAChildFrame) {
  DocumentScript main;
  main.title = "T";
  // The child is named f as in the markup, but the address it loads is kSub, taken from the
  // script.
  main.children = {{"f", kSub}};
  renderers_.SetScript(kMain, main);
  LoadAndWait(kMain);
  // The order carries the rules: the entry is committed before the navigation is reported
  // finished, the new entry starts with an empty title, and the main frame's load finishes only
  // after its child's. Loading starts and stops once for the whole page, not once per frame.
  const std::vector<std::string> expected = {
      "start-loading",
      "start-navigation main",
      "frame-created main",
      "committed-entry",
      "frame-navigated main 200 OK",
      "title ''",
      "title 'T'",
      "frame-created sub",
      "start-navigation sub",
      "document-ready main",
      "frame-navigated sub 200 OK",
      "document-ready sub",
      "load-finished sub",
      "load-finished main",
      "stop-loading",
  };
  // The whole list is compared, so an extra or repeated notice fails the test as surely as a
  // missing one.
  EXPECT_EQ(recorder_.list, expected);
  EXPECT_EQ(contents_->GetTitle(), u"T");
  EXPECT_EQ(renderers_.bodies().at(kMain), "<title>T</title><iframe name=f src=s.html>");
  EXPECT_FALSE(contents_->IsLoading());
  std::vector<std::string> frames;
  contents_->ForEachRenderFrameHost(base::BindRepeating(
      [](std::vector<std::string>* out, RenderFrameHost* f) {
        // Gives "name@process". The main frame has no name, so with process 7 the two strings are
        // "@7" and "f@7"; dropping one character from the first and two from the second leaves "7"
        // in both. This relies on the parent being visited before its child.
        out->push_back(f->GetFrameName() + "@" + std::to_string(f->GetProcess()->GetID()));
      },
      &frames));
  ASSERT_EQ(frames.size(), 2u);
  // The child frame stays in its parent's process.
  EXPECT_EQ(frames[0].substr(1), frames[1].substr(2));
}

TEST_F(WebContentsTest, BodiesAndFailuresBySchemeTable) {
  struct Case {
    const char* url;
    const char* finish;
    const char* body;  // null: no document body recorded
  } cases[] = {
      {"about:blank", "frame-navigated main -1", ""},
      {"data:text/html;base64,PGI+aGk8L2I+", "frame-navigated main 200 OK", "<b>hi</b>"},
      {"data:,a%20b", "frame-navigated main 200 OK", "a b"},
      {"foo:bar", "frame-navigated main error -302", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // The same page serves every case, so the notices of the previous load have to go first.
    recorder_.list.clear();
    LoadAndWait(c.url);
    EXPECT_NE(std::find(recorder_.list.begin(), recorder_.list.end(), c.finish),
              recorder_.list.end());
    if (c.body) {
      EXPECT_EQ(renderers_.bodies().at(c.url), c.body);
    }
    // An error document reports neither ready nor load.
    if (!c.body) {
      EXPECT_EQ(std::count(recorder_.list.begin(), recorder_.list.end(), "document-ready main"),
                0);
    }
  }
}

TEST_F(WebContentsTest, DataBodyLargerThanAnyPipeArrivesWhole) {
  // Pipes hold at most 1 MiB for an unprivileged process.
  const std::string text(1536 * 1024, 'a');
  // The text is 1,572,864 bytes, half a MiB more than such a pipe can hold, so the body cannot be
  // written in one go before the renderer reads; the rest has to follow as the pipe drains.
  const std::string url = "data:," + text;
  LoadAndWait(url);
  EXPECT_NE(std::find(recorder_.list.begin(), recorder_.list.end(), "frame-navigated main 200 OK"),
            recorder_.list.end());
  EXPECT_EQ(renderers_.bodies().at(url).size(), text.size());
}

// Navigation factories for the schemes "a" and "b", whose loaders redirect
// by one table.
class SchemeFactoryClient : public ContentBrowserClient {
 public:
  // An empty remote means that the scheme has no factory; the redirect to "c" relies on this to
  // end in an error page.
  net::PendingRemote<net::URLLoaderFactory> CreateNavigationFactoryForScheme(
      BrowserContext*, std::string_view scheme) override {
    if (scheme == "a") return a_.Bind();
    if (scheme == "b") return b_.Bind();
    return {};
  }
  // Both factories keep pointers to table and started, so these are declared first and outlive
  // them. Sharing one started list keeps the order of loads across the two schemes.
  net::test::RedirectTable table;
  std::vector<std::string> started;
  // The requests of scheme "a", as its factory got them.
  const std::vector<net::ResourceRequest>& a_requests() const { return a_.requests; }

 private:
  net::test::FakeFactory a_{"a", &table, &started};
  net::test::FakeFactory b_{"b", &table, &started};
};

TEST_F(WebContentsTest, ARedirectToAnotherSchemeLoadsFromThatSchemesFactory) {
  SchemeFactoryClient client;
  client.table = {
      {"a://h/1", "a://h/2"}, {"a://h/2", "b://h/3"},  // within a scheme, then across
      {"a://h/4", "b://h/5"}, {"b://h/5", "c://h/"},   // on to a scheme with no factory
  };
  ContentBrowserClient* old = GetContentBrowserClient();
  internal::SetContentBrowserClient(&client);
  struct Case {
    const char* url;
    const char* committed;  // null: an error page
    const char* finish;
    std::vector<std::string> started;
  } cases[] = {
      {"a://h/1", "b://h/3", "frame-navigated main 200 OK", {"a://h/1", "b://h/3"}},
      {"a://h/4", nullptr, "frame-navigated main error -302", {"a://h/4", "b://h/5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    client.started.clear();
    recorder_.list.clear();
    LoadAndWait(c.url);
    EXPECT_NE(std::find(recorder_.list.begin(), recorder_.list.end(), c.finish),
              recorder_.list.end());
    if (c.committed) {
      // The body is recorded under the URL that committed, not the one asked for, and the fake
      // factory's body is that URL itself.
      EXPECT_EQ(renderers_.bodies().at(c.committed), c.committed);
    }
    EXPECT_EQ(client.started, c.started);
  }
  // The client lives on this stack but is reached through a global, so the old one goes back
  // before it is destroyed.
  internal::SetContentBrowserClient(old);
}

TEST_F(WebContentsTest, ARequestCarriesItsReferrerHeadersAndBodyButNoReferrerARendererChose) {
  SchemeFactoryClient client;
  ContentBrowserClient* old = GetContentBrowserClient();
  internal::SetContentBrowserClient(&client);
  // The document at a://h/doc navigates itself on, naming another page as
  // its referrer (a renderer may say anything).
  DocumentScript doc;
  doc.navigate_to = "a://h/next";
  doc.navigate_referrer = "http://evil.test/";
  doc.navigate_body = "f=2";
  renderers_.SetScript("a://h/doc", doc);

  LoadURLParams load(base::Url("a://h/doc"));
  load.referrer = Referrer(base::Url("a://h/from#frag"), ReferrerPolicy::kDefault);
  // A header name may not contain a space, so the second line is dropped and the request ends up
  // with one header.
  load.extra_headers = "X-A: 1\r\nBad Name: 2\r\n";
  load.load_type = LoadURLType::kHttpPost;
  load.post_data = net::ResourceRequestBody::CreateFromBytes("p=1");
  base::RunLoop loop;
  recorder_.on_stop = loop.QuitClosure();
  ASSERT_TRUE(contents_->GetController().LoadURLWithParams(load));
  loop.Run();
  // The document's own navigation follows its load.
  for (int i = 0; i < 1000 && (client.a_requests().size() < 2 || contents_->IsLoading()); ++i)
    RunUntilIdle();
  recorder_.on_stop = {};

  struct Want {
    const char* url;
    const char* method;
    const char* referrer;
    const char* header;  // X-A's value; null: none
    const char* body;
  } wants[] = {
      {"a://h/doc", "POST", "a://h/from", "1", "p=1"},
      // The referrer is the document the browser committed, whatever the
      // renderer said; its body is its own.
      {"a://h/next", "POST", "a://h/doc", nullptr, "f=2"},
  };
  ASSERT_EQ(client.a_requests().size(), std::size(wants));
  // The extra headers belong to the browser's own load only; the document's later navigation
  // carries none, which is why its header count must be 0.
  for (size_t i = 0; i < std::size(wants); ++i) {
    const net::ResourceRequest& request = client.a_requests()[i];
    SCOPED_TRACE(wants[i].url);
    EXPECT_EQ(request.url.spec(), wants[i].url);
    EXPECT_EQ(request.method, wants[i].method);
    EXPECT_EQ(request.referrer.spec(), wants[i].referrer);
    EXPECT_EQ(request.headers.GetHeader("X-A"),
              wants[i].header ? std::optional<std::string>(wants[i].header) : std::nullopt);
    EXPECT_EQ(request.headers.size(), wants[i].header ? 1u : 0u);
    ASSERT_TRUE(request.request_body);
    ASSERT_EQ(request.request_body->elements().size(), 1u);
    EXPECT_EQ(request.request_body->elements()[0].AsStringView(), wants[i].body);
    // The document hears the referrer its request carried.
    EXPECT_EQ(renderers_.referrers().at(wants[i].url), wants[i].referrer);
  }
  internal::SetContentBrowserClient(old);
}

TEST_F(WebContentsTest, RendererDeathByKillOrCrashThenReloadInANewProcess) {
  struct Case {
    int signal;
    base::TerminationStatus status;
    int code;
  } cases[] = {
      {SIGKILL, base::TerminationStatus::kProcessWasKilled, 137},
      {SIGSEGV, base::TerminationStatus::kProcessCrashed, 139},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal);
    LoadAndWait("data:,x");
    RenderProcessHost* process = contents_->GetPrimaryMainFrame()->GetProcess();
    // Kept from before the kill, to show later that the reload runs in a different process.
    const int pid = process->GetProcessId();
    EXPECT_GT(pid, 0);
    base::RunLoop loop;
    recorder_.on_stop = loop.QuitClosure();
    process->Kill(c.signal);
    // No load is under way, so it is the process-gone notice that ends this loop.
    loop.Run();
    EXPECT_TRUE(contents_->IsCrashed());
    EXPECT_EQ(contents_->GetCrashedStatus(), c.status);
    EXPECT_EQ(contents_->GetCrashedErrorCode(), c.code);
    EXPECT_FALSE(contents_->GetPrimaryMainFrame()->IsRenderFrameLive());
    recorder_.list.clear();
    base::RunLoop reload;
    recorder_.on_stop = reload.QuitClosure();
    contents_->GetController().Reload(ReloadType::kNormal, false);
    reload.Run();
    RunUntilIdle();
    EXPECT_TRUE(contents_->GetPrimaryMainFrame()->IsRenderFrameLive());
    EXPECT_NE(contents_->GetPrimaryMainFrame()->GetProcess()->GetProcessId(), pid);
    EXPECT_FALSE(contents_->IsCrashed());
    // The reload clears the crash state along with its code, so the next case starts from a live
    // page.
    EXPECT_EQ(contents_->GetCrashedErrorCode(), 0);
  }
}

// The page object runs script while it hears a renderer's death, and that
// script may load again at once: it must find the dead frames dead, so that a
// load differing only in the fragment starts a new document in a new renderer.
TEST_F(WebContentsTest, ALoadStartedWhileHearingTheRendererDieCommitsInANewOne) {
  LoadAndWait("data:,x");
  DocumentScript stuck;
  // The navigation gets as far as being ready to commit, but the renderer does not reply, so it is
  // still pending when the process is killed.
  stuck.no_answer = true;
  renderers_.SetScript("data:,stuck", stuck);
  class Reloader : public WebContentsObserver {
   public:
    explicit Reloader(WebContents* contents) : contents_(contents) { contents->AddObserver(this); }
    ~Reloader() override { contents_->RemoveObserver(this); }
    void ReadyToCommitNavigation(NavigationHandle*) override { ready = true; }
    void DidFinishNavigation(NavigationHandle* h) override {
      // Only the stuck navigation's failure triggers the reload, and only once; the finish of the
      // load started here must not start another.
      if (h->HasCommitted() || reloaded) return;
      reloaded = true;
      EXPECT_FALSE(contents_->GetPrimaryMainFrame()->IsRenderFrameLive());
      // The committed page is data:,x, so with a live frame this would be a move within the same
      // document and would start no renderer.
      contents_->GetController().LoadURL(base::Url("data:,x#b"), Referrer(),
                                         kPageTransitionTyped, "");
    }
    bool ready = false;
    bool reloaded = false;

   private:
    WebContents* const contents_;
  } reloader(contents_.get());
  contents_->GetController().LoadURL(base::Url("data:,stuck"), Referrer(), kPageTransitionTyped,
                                     "");
  while (!reloader.ready) base::RunLoop().RunUntilIdle();
  RenderProcessHost* process = contents_->GetPrimaryMainFrame()->GetProcess();
  // Stored as a number, because the test compares it after the process has gone.
  const int pid = process->GetProcessId();
  base::RunLoop loop;
  recorder_.on_stop = loop.QuitClosure();
  process->Kill(SIGKILL);
  loop.Run();
  // The loop may end on process-gone, before the new load has committed, so the committed URL is
  // polled next.
  ASSERT_TRUE(reloader.reloaded);
  while (contents_->GetLastCommittedURL().spec() != "data:,x#b") base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(contents_->GetPrimaryMainFrame()->IsRenderFrameLive());
  EXPECT_NE(contents_->GetPrimaryMainFrame()->GetProcess()->GetProcessId(), pid);
  EXPECT_FALSE(contents_->IsCrashed());
}

TEST_F(WebContentsTest, CrossSiteLoadSwapsProcessesAndDropsTheOldView) {
  LoadAndWait("data:,one");
  const int first = contents_->GetPrimaryMainFrame()->GetProcess()->GetID();
  LoadAndWait("about:blank");
  // about:blank stays where the page is.
  EXPECT_EQ(contents_->GetPrimaryMainFrame()->GetProcess()->GetID(), first);
  recorder_.list.clear();
  // Another scheme is another site: its (error) document commits elsewhere.
  LoadAndWait("foo:bar");
  EXPECT_NE(contents_->GetPrimaryMainFrame()->GetProcess()->GetID(), first);
  // Exactly one swap and one deleted view: the old host is replaced and dropped, not kept beside
  // the new one.
  EXPECT_EQ(std::count(recorder_.list.begin(), recorder_.list.end(), "host-changed"), 1);
  EXPECT_EQ(std::count(recorder_.list.begin(), recorder_.list.end(), "view-deleted"), 1);
  // The old process host is also gone from the lookup by ID, since no frame uses it any more.
  EXPECT_EQ(RenderProcessHost::FromID(first), nullptr);
  // The three loads each leave an entry; the error page counts too.
  EXPECT_EQ(contents_->GetController().GetEntryCount(), 3);
}

TEST_F(WebContentsTest, StopWhileADocumentLoadsFailsItsLoadWithAborted) {
  DocumentScript slow;
  // The delay holds back the end of the load but not the commit, which leaves a wide gap in which
  // to stop.
  slow.load_delay = base::TimeDelta::FromSeconds(30);
  renderers_.SetScript("data:,slow", slow);
  base::RunLoop loop;
  recorder_.on_stop = loop.QuitClosure();
  contents_->GetController().LoadURL(base::Url("data:,slow"), Referrer(), kPageTransitionTyped,
                                     "");
  // Stop once the document has committed.
  while (!contents_->GetPrimaryMainFrame() ||
         contents_->GetPrimaryMainFrame()->GetLastCommittedURL().is_empty()) {
    // Until the first commit there may be no main frame, or one with an empty URL.
    base::RunLoop().RunUntilIdle();
  }
  // As the document has already committed, stopping ends its load and not its navigation: the
  // notice is load-failed with -3, not an uncommitted navigation.
  contents_->Stop();
  loop.Run();
  EXPECT_NE(std::find(recorder_.list.begin(), recorder_.list.end(), "load-failed main -3"),
            recorder_.list.end());
}

TEST_F(WebContentsTest, ABadMessageKillsTheRendererAsSigkill) {
  LoadAndWait("data:,x");
  RenderProcessHost* process = contents_->GetPrimaryMainFrame()->GetProcess();
  base::RunLoop loop;
  recorder_.on_stop = loop.QuitClosure();
  const int before = RenderProcessHost::BadMessageCount(BadMessageReason::kRuntimeMessageRefused);
  process->ShutdownForBadMessage(BadMessageReason::kRuntimeMessageRefused);
  loop.Run();
  EXPECT_EQ(RenderProcessHost::BadMessageCount(BadMessageReason::kRuntimeMessageRefused),
            before + 1);
  // The host object outlives its renderer process, so the reason can still be read from it here.
  EXPECT_EQ(process->last_bad_message_reason(), BadMessageReason::kRuntimeMessageRefused);
  // The browser ends the process itself, and the page sees the same status and code, 128 + 9, as
  // for a SIGKILL from elsewhere.
  EXPECT_EQ(contents_->GetCrashedStatus(), base::TerminationStatus::kProcessWasKilled);
  EXPECT_EQ(contents_->GetCrashedErrorCode(), 137);
}

TEST_F(WebContentsTest, AForgedMessageKillsTheRenderer) {
  // Each forgery has its own reason, so the count shows which check caught it. Closing the channel
  // from the renderer's end is treated as a bad message too.
  const std::pair<Forgery, BadMessageReason> cases[] = {
      {Forgery::kUnknownFrame, BadMessageReason::kUnknownFrame},
      {Forgery::kUnaskedCommit, BadMessageReason::kUnexpectedCommit},
      {Forgery::kDetachMain, BadMessageReason::kDetachMainFrame},
      {Forgery::kUndecodable, BadMessageReason::kFrameMessageRefused},
      {Forgery::kCloseHost, BadMessageReason::kChannelBroken}};
  for (auto [forgery, reason] : cases) {
    SCOPED_TRACE(static_cast<int>(forgery));
    // Counts add up over the whole test process, so only the difference made by this load is
    // checked.
    const int before = RenderProcessHost::BadMessageCount(reason);
    const std::string url = "data:,forged" + std::to_string(static_cast<int>(forgery));
    DocumentScript script;
    script.forgery = forgery;
    renderers_.SetScript(url, script);
    // Cleared for each case, so that the single process-gone expected below belongs to this load.
    recorder_.list.clear();
    // The renderer's death ends the load.
    LoadAndWait(url);
    EXPECT_EQ(std::count(recorder_.list.begin(), recorder_.list.end(), "process-gone"), 1);
    EXPECT_EQ(contents_->GetCrashedStatus(), base::TerminationStatus::kProcessWasKilled);
    EXPECT_EQ(contents_->GetCrashedErrorCode(), 137);
    EXPECT_EQ(RenderProcessHost::BadMessageCount(reason), before + 1);
  }
}

}  // namespace
}  // namespace platform::content
