/*
 * Drives a WebContents with scripted renderers and checks which page events come out, in what
 * order and with which arguments. A PageEventRouter ties the page to a RecordingSink, and
 * LoadUrlInPage reports the loads it refuses to that same sink. The sink turns an event into one
 * line of text, which the tests compare whole or by its start. Loads go on while a run loop spins,
 * so a test starts something, calls RunUntil and then reads the lists, which keep growing until
 * the test clears them. The WebPageRulesTest cases call plain functions and need no page.
 */
#include "browser/api/page/web_page_events.h"

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/api/page/web_page_event_names.h"
#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/frame_tree.h"
#include "platform/content/scripted_renderer.h"

namespace brivanel {
namespace {

namespace content = platform::content;
namespace base = platform::base;

// Gives one argument its text in a recorded line. std::visit picks the overload for the type held,
// so a bool prints as true or false and not as a number.
std::string Text(const PageEventValue& value) {
  struct {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int i) const { return std::to_string(i); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const std::u16string& s) const { return base::UTF16ToUTF8(s); }
    std::string operator()(const std::vector<std::string>& v) const {
      std::string out = "[";
      // The comma goes in once out holds more than the opening bracket: "a" and "b" give [a,b],
      // and an empty list gives [].
      for (const std::string& s : v) out += (out.size() > 1 ? "," : "") + s;
      return out + "]";
    }
    std::string operator()(const RenderProcessGoneDetails& d) const {
      return d.reason + "/" + std::to_string(d.exit_code);
    }
    // A fixed word, so that the expected lines do not depend on the ids of a run.
    std::string operator()(const PageFrameIds&) const { return "frame"; }
  } visitor;
  return std::visit(visitor, value);
}

// Every event in one list: its name, then as many arguments as the test
// asks to see of it.
class RecordingSink : public PageEventSink {
 public:
  // Count reads names and Saw reads full. The two grow together but are cleared separately, so a
  // test must clear the one it is about to ask.
  std::vector<std::string> names;
  std::vector<std::string> full;  // name and every argument
  std::vector<std::string> warnings;
  std::function<void(std::string_view)> on_event;

  // Records the event first and calls on_event last: a listener finds the event already listed,
  // and events it causes itself are listed after it.
  bool EmitPageEvent(std::string_view name, const PageEventArgs& args) override {
    names.emplace_back(name);
    std::string line(name);
    // The space comes before the argument, so an empty one still shows: an empty title followed by
    // true leaves two spaces in front of "true".
    for (const PageEventValue& value : args) line += " " + Text(value);
    full.push_back(line);
    if (on_event) on_event(name);
    return false;
  }
  // Flattens the navigation into three arguments, so its line reads: name, URL, same-document
  // flag, main-frame flag.
  bool EmitPageNavigationEvent(std::string_view name, const NavigationEventInfo& info) override {
    return EmitPageEvent(name, {info.url, info.is_same_document, info.is_main_frame});
  }
  void EmitAudioStateEvent(bool audible) override {}
  // Warnings have their own list and do not disturb the order or the count of the events.
  void EmitLoadWarning(const std::string& message) override { warnings.push_back(message); }
  bool Saw(const std::string& line) const {
    return std::find(full.begin(), full.end(), line) != full.end();
  }
  int Count(std::string_view name) const {
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }
};

class WebPageEventsTest : public ::testing::Test {
 protected:
  // The body runs once all members exist, so old_ can take the factory handed back here and keep
  // it for the destructor.
  WebPageEventsTest() {
    old_ = content::RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
  }
  // The order matters. The router holds pointers to the page and the sink, so it goes first. The
  // page goes next, while sink_ and the scripted factory still exist; left to the reverse order of
  // declaration, sink_ would go before contents_. The former factory returns last.
  ~WebPageEventsTest() override {
    router_.reset();
    contents_.reset();
    content::RenderProcessHost::SetRendererBackendFactory(std::move(old_));
  }

  // Runs until the page stops loading or its renderer is gone.
  void RunUntil(std::string_view until = kPageStopLoadingEvent) {
    base::RunLoop loop;
    // The listener holds references to the local loop and until, so it must be taken off again
    // before this method returns. It also replaces a listener the test had set.
    sink_.on_event = [&](std::string_view name) {
      if (name == until || name == kPageRenderProcessGoneEvent) loop.Quit();
    };
    loop.Run();
    sink_.on_event = {};
  }
  // Listens only after the load has been started, so the stop event has to come from a task that
  // the loop runs. A failed ASSERT leaves this helper alone, not the calling test.
  void Load(const std::string& url) {
    ASSERT_TRUE(LoadUrlInPage(contents_.get(), &sink_, url, {}));
    RunUntil();
  }
  content::NavigationController& controller() { return contents_->GetController(); }

  // Declared first and so destroyed last: the members below are built and torn down inside this
  // environment.
  base::TestThreadEnvironment env_;
  content::ScriptedRendererFactory renderers_;
  content::RendererBackendFactory old_;
  std::unique_ptr<content::WebContents> contents_ =
      content::WebContents::Create(content::WebContents::CreateParams(nullptr));
  RecordingSink sink_;
  // Declared after the page and the sink, since its initializer needs both.
  std::unique_ptr<PageEventRouter> router_ =
      std::make_unique<PageEventRouter>(contents_.get(), &sink_);
};

const char kSub[] = "data:text/html,sub";
// The script in the test below gives the same title and frame name, but there the URL of frame f
// is kSub and not the s.html of the markup.
const char kMain[] = "data:text/html,<title>T</title><iframe name=f src=s.html>";

TEST_F(WebPageEventsTest, OneListOfEventsForAPageWithATitleAndAChildFrame) {
  content::DocumentScript main;
  main.title = "T";
  main.children = {{"f", kSub}};
  renderers_.SetScript(kMain, main);
  Load(kMain);
  // Events that come twice belong to the two frames, except the title: it is announced empty at
  // first and then as T. The navigated event comes once, for the main frame, while the
  // frame-navigated event comes for both.
  const std::vector<std::string_view> expected = {
      kPageStartLoadingEvent,      kPageStartNavigationEvent,   kPageFrameCreatedEvent,
      kPageEntryCommittedEvent,    kPageFrameNavigatedEvent,    kPageNavigatedEvent,
      kPageTitleEvent,             kPageTitleEvent,             kPageFrameCreatedEvent,
      kPageStartNavigationEvent,   kPageDocumentReadyEvent,     kPageFrameNavigatedEvent,
      kPageFrameLoadFinishedEvent, kPageFrameLoadFinishedEvent, kPageLoadFinishedEvent,
      kPageStopLoadingEvent,
  };
  // Compares the whole list, so one additional event fails the test as surely as a missing or
  // misplaced one.
  EXPECT_EQ(sink_.names, std::vector<std::string>(expected.begin(), expected.end()));
  const std::string main_url = kMain;
  // False and true here mean: not within the same document, and in the main frame.
  EXPECT_TRUE(sink_.Saw(std::string(kPageStartNavigationEvent) + " " + main_url + " false true"));
  EXPECT_TRUE(sink_.Saw(std::string(kPageNavigatedEvent) + " " + main_url + " 200 OK"));
  // Two spaces, because the title between them is empty.
  EXPECT_TRUE(sink_.Saw(std::string(kPageTitleEvent) + "  true"));
  EXPECT_TRUE(sink_.Saw(std::string(kPageTitleEvent) + " T true"));
  EXPECT_TRUE(sink_.Saw(std::string(kPageEntryCommittedEvent) + " " + main_url + " false false"));
  // Sub first, then main; only the main frame's is followed by the
  // page's own load event.
  auto first = std::find_if(sink_.full.begin(), sink_.full.end(), [](const std::string& l) {
    return l.starts_with(kPageFrameLoadFinishedEvent);
  });
  // Must be fatal, since the next lines dereference the iterator and its successor.
  ASSERT_NE(first, sink_.full.end());
  EXPECT_TRUE(first->starts_with(std::string(kPageFrameLoadFinishedEvent) + " false"));
  EXPECT_TRUE((first + 1)->starts_with(std::string(kPageFrameLoadFinishedEvent) + " true"));
}

TEST_F(WebPageEventsTest, ErrorPagesWarnAndFailExceptWhenAborted) {
  // The scheme is unknown, so the load starts but fails. It still has to end its loading state, as
  // Load would otherwise not return.
  Load("foo:bar");
  EXPECT_EQ(sink_.Count(kPageNavigationFailedEvent), 1);
  EXPECT_EQ(sink_.Count(kPageLoadFailedEvent), 1);
  ASSERT_EQ(sink_.warnings.size(), 1u);
  // The warning is put together from prefix, URL, separator and error name.
  EXPECT_EQ(sink_.warnings[0], std::string(kLoadFailedWarningPrefix) + "foo:bar" +
                                   std::string(kLoadFailedWarningSeparator) +
                                   "ERR_UNKNOWN_URL_SCHEME");
  // The failure is told by its own events only; the document that stands in for the page is not
  // announced as ready or navigated.
  EXPECT_EQ(sink_.Count(kPageDocumentReadyEvent), 0);
  EXPECT_EQ(sink_.Count(kPageNavigatedEvent), 0);
}

TEST_F(WebPageEventsTest, RefusedLoadsReportFourArgumentsAndStartNothing) {
  struct Case {
    std::string url;
    bool started;
  } cases[] = {
      {"not a url", false},
      {"data:," + std::string(kMaxLoadUrlLength - 6 + 1, 'a'), false},
      {"data:," + std::string(kMaxLoadUrlLength - 6, 'a'), true},
  };
  for (const Case& c : cases) {
    // Traces the length, as the URL itself can be as long as the limit.
    SCOPED_TRACE(c.url.size());
    sink_.full.clear();
    sink_.names.clear();
    EXPECT_EQ(LoadUrlInPage(contents_.get(), &sink_, c.url, {}), c.started);
    if (c.started) {
      EXPECT_EQ(sink_.Count(kPageLoadFailedEvent), 0);
      EXPECT_EQ(sink_.Count(kPageStartNavigationEvent), 1);
      // Ends the load that was started, so that none is under way when the test finishes.
      contents_->Stop();
      base::RunLoop().RunUntilIdle();
    } else {
      // Exactly one line: the refusal comes before any start event. Its arguments are the code,
      // the error name, the URL as it was given, and true.
      ASSERT_EQ(sink_.full.size(), 1u);
      EXPECT_EQ(sink_.full[0],
                std::string(kPageLoadFailedEvent) + " -300 ERR_INVALID_URL " + c.url + " true");
      EXPECT_FALSE(contents_->IsLoading());
    }
  }
}

TEST_F(WebPageEventsTest, LoadFromAStartListenerFailsWithTheGenericError) {
  // Starts as true so that the first start event gets past the check below. The refused inner load
  // sets it to false, and later start events are then ignored.
  bool nested = true;
  sink_.on_event = [&](std::string_view name) {
    if (name == kPageStartNavigationEvent && !nested) return;
    if (name != kPageStartNavigationEvent) return;
    nested = LoadUrlInPage(contents_.get(), &sink_, "data:,b", {});
  };
  ASSERT_TRUE(LoadUrlInPage(contents_.get(), &sink_, "data:,a", {}));
  // Read without running a loop: the start event, and the inner load with it, happen inside the
  // LoadUrlInPage call above.
  EXPECT_FALSE(nested);
  EXPECT_TRUE(sink_.Saw(std::string(kPageLoadFailedEvent) + " -2 ERR_FAILED data:,b true"));
  // The refusal hits the inner load only; the outer one goes on and commits.
  RunUntil();
  EXPECT_EQ(contents_->GetLastCommittedURL().spec(), "data:,a");
}

TEST_F(WebPageEventsTest, HistoryMovesAndQueries) {
  for (const char* url : {"data:,1", "data:,2", "data:,3"}) Load(url);
  EXPECT_EQ(PageCurrentIndex(controller()), 2);
  EXPECT_FALSE(PageCanGoForward(controller()));
  // The nearest indices outside the three entries 0 to 2, one at each end. Going there must start
  // no load.
  for (int index : {-1, 3}) {
    EXPECT_FALSE(PageIsValidIndex(controller(), index));
    PageGoToIndex(controller(), index);
    EXPECT_FALSE(contents_->IsLoading());
  }

  // Cleared so that the title count below covers the move alone and not the three loads.
  sink_.full.clear();
  sink_.names.clear();
  controller().GoBack();
  RunUntil();
  EXPECT_EQ(contents_->GetLastCommittedURL().spec(), "data:,2");
  // A history move re-announces the (unchanged, empty) title.
  EXPECT_GE(sink_.Count(kPageTitleEvent), 1);
  EXPECT_TRUE(PageCanGoForward(controller()));

  // Entries skipped by back and forward are not a way forward.
  controller().GetEntryAtIndex(2)->set_should_skip_on_back_forward_ui(true);
  // Index 1 is current and entry 2 is the only one ahead, so with it skipped nothing is left to go
  // forward to.
  EXPECT_FALSE(PageCanGoForward(controller()));
  controller().GetEntryAtIndex(2)->set_should_skip_on_back_forward_ui(false);

  PageGoToOffset(controller(), -1);
  RunUntil();
  EXPECT_EQ(PageCurrentIndex(controller()), 0);
  PageGoToOffset(controller(), -2);  // impossible: nothing happens
  EXPECT_FALSE(contents_->IsLoading());

  // Only the current entry stays: three entries become one, with index 0.
  PageClearHistory(controller());
  EXPECT_EQ(controller().GetEntryCount(), 1);
  EXPECT_EQ(PageCurrentIndex(controller()), 0);
}

TEST_F(WebPageEventsTest, RendererDeathGivesTheStatusAndCode) {
  struct Case {
    int signal;  // 0: end the renderer through the page
    const char* details;
  } cases[] = {
      {SIGKILL, "killed/137"},
      {SIGSEGV, "crashed/139"},
      {0, "killed/137"},
  };
  int last_pid = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.details);
    Load("data:,x");
    content::RenderProcessHost* process = contents_->GetPrimaryMainFrame()->GetProcess();
    // The renderer of the round before is dead, so this load must have brought up another process.
    EXPECT_NE(process->GetProcessId(), last_pid);
    last_pid = process->GetProcessId();
    // The first and third rounds expect the same text; without this the line of the first would
    // satisfy the third.
    sink_.full.clear();
    if (c.signal)
      process->Kill(c.signal);
    else
      PageEndRenderer(contents_.get());
    RunUntil(kPageRenderProcessGoneEvent);
    EXPECT_TRUE(sink_.Saw(std::string(kPageRenderProcessGoneEvent) + " " + c.details));
    EXPECT_TRUE(contents_->IsCrashed());
  }
}

TEST_F(WebPageEventsTest, StopAndANewLoadEndTheLoadInFlight) {
  content::DocumentScript slow;
  // Far longer than the test runs, so the load is sure to be unfinished when Stop is called.
  slow.load_delay = base::TimeDelta::FromSeconds(30);
  renderers_.SetScript("data:,slow", slow);
  // Stopped after its commit: the document's load fails as aborted.
  ASSERT_TRUE(LoadUrlInPage(contents_.get(), &sink_, "data:,slow", {}));
  // The document is ready but its delayed load event is still to come.
  RunUntil(kPageDocumentReadyEvent);
  contents_->Stop();
  base::RunLoop().RunUntilIdle();
  // The error text is empty, hence the two spaces after -3. More arguments follow the last space,
  // so the lines are matched by their start.
  const std::string aborted = std::string(kPageLoadFailedEvent) + " -3  data:,slow true ";
  EXPECT_EQ(std::count_if(sink_.full.begin(), sink_.full.end(),
                          [&](const std::string& l) { return l.starts_with(aborted); }),
            1);
  EXPECT_EQ(sink_.Count(kPageLoadFinishedEvent), 0);
  EXPECT_FALSE(contents_->IsLoading());

  // A new load while one is under way: only the second commits.
  content::DocumentScript silent;
  // The renderer does not answer this navigation, so it stays under way until the next load takes
  // its place.
  silent.no_answer = true;
  renderers_.SetScript("data:,never", silent);
  sink_.full.clear();
  sink_.names.clear();
  ASSERT_TRUE(LoadUrlInPage(contents_.get(), &sink_, "data:,never", {}));
  Load("data:,next");
  EXPECT_EQ(contents_->GetLastCommittedURL().spec(), "data:,next");
  EXPECT_FALSE(sink_.Saw(std::string(kPageNavigatedEvent) + " data:,never 200 OK"));
  EXPECT_TRUE(sink_.Saw(std::string(kPageNavigatedEvent) + " data:,next 200 OK"));
  // The warnings were not cleared on the way, so this covers both the stopped load and the
  // replaced one: neither warns.
  EXPECT_EQ(sink_.warnings.size(), 0u);
}

TEST_F(WebPageEventsTest, NoticesOfColoursIconsAndACrossSiteSwap) {
  content::DocumentScript themed;
  // The event gives the colour without its alpha byte: 0xFF112233 becomes #112233.
  themed.theme_color = 0xFF112233u;
  content::FaviconURL icon;
  icon.icon_url = base::Url("https://a/f.ico");
  // The same icon twice; the event lists its URL once.
  themed.favicons = {icon, icon};
  renderers_.SetScript("data:,themed", themed);
  Load("data:,themed");
  EXPECT_TRUE(sink_.Saw(std::string(kPageThemeColorEvent) + " #112233"));
  EXPECT_TRUE(sink_.Saw(std::string(kPageFaviconEvent) + " [https://a/f.ico]"));

  ApplyPageBackground(contents_.get(), 0x80FFFFFFu);
  content::RenderWidgetHostView* view = contents_->GetPrimaryMainFrame()->GetView();
  ASSERT_TRUE(view);
  // The colour is half transparent (alpha 0x80). The page and the view's content keep it as it is,
  // while the view itself gets 0.
  EXPECT_EQ(contents_->GetPageBaseBackgroundColor(), 0x80FFFFFFu);
  EXPECT_EQ(view->GetBackgroundColor(), 0u);
  EXPECT_EQ(view->GetContentBackgroundColor(), 0x80FFFFFFu);

  // Another site: a new process; the old view goes, and it is no longer
  // the page's current one.
  sink_.names.clear();
  Load("foo:bar");
  EXPECT_EQ(sink_.Count(kPageRenderViewDeletedEvent), 1);
  EXPECT_EQ(sink_.Count(kPageCurrentRenderViewDeletedEvent), 0);
}

TEST_F(WebPageEventsTest, MediaPluginAndFocusNoticesWithoutARenderer) {
  Load("data:,x");
  sink_.full.clear();
  // Media notices come with a change of state only.
  contents_->SetMediaPlaying(true);
  contents_->SetMediaPlaying(true);
  contents_->SetMediaPlaying(false);
  contents_->SetMediaPlaying(false);
  // No plugin service knows the path: an empty record.
  contents_->NotifyPluginCrashed(base::FilePath("/plugins/p.so"), 77);
  EXPECT_EQ(sink_.full, (std::vector<std::string>{std::string(kPageMediaStartedEvent),
                                                  std::string(kPageMediaPausedEvent),
                                                  std::string(kPagePluginCrashedEvent) + "  "}));

  // The recorded frame follows the focus notices and is none once the
  // frame has gone (here with its process, on a cross-site load).
  EXPECT_EQ(router_->recorded_frame(), nullptr);
  content::RenderFrameHost* main = contents_->GetPrimaryMainFrame();
  contents_->NotifyFrameFocused(main);
  EXPECT_EQ(router_->recorded_frame(), main);
  Load("foo:bar");
  // The page has a main frame again, so the null below means that the record was dropped, not that
  // there was no frame to name. The old pointer must not be used from here on.
  EXPECT_NE(contents_->GetPrimaryMainFrame(), nullptr);
  EXPECT_EQ(router_->recorded_frame(), nullptr);
}

TEST(WebPageRulesTest, FaviconsAreSortedPlainAndOnce) {
  using content::FaviconIconType;
  auto icon = [](const char* url, FaviconIconType type = FaviconIconType::kFavicon) {
    content::FaviconURL f;
    f.icon_url = base::Url(url);
    f.icon_type = type;
    return f;
  };
  struct Case {
    std::vector<content::FaviconURL> in;
    std::vector<std::string> out;
  } cases[] = {
      {{icon("https://a/t.png", FaviconIconType::kTouchIcon), icon("not a url")}, {}},
      {{icon("https://b/f.ico"), icon("https://a/f.ico"), icon("https://b/f.ico")},
       {"https://a/f.ico", "https://b/f.ico"}},
  };
  for (const Case& c : cases) EXPECT_EQ(FaviconEventUrls(c.in), c.out);
}

// An alpha of 0xFF passes the colour through unchanged; with a lower alpha the view gets 0,
// whatever the other three bytes hold.
TEST(WebPageRulesTest, OnlyAnOpaqueBackgroundShowsInTheView) {
  EXPECT_EQ(ViewBackgroundFor(0xFF102030u), 0xFF102030u);
  EXPECT_EQ(ViewBackgroundFor(0x80102030u), 0u);
  EXPECT_EQ(ViewBackgroundFor(0x00000000u), 0u);
}

// The flag tells whether the title is the entry's own. It is false only where the file name fills
// in, so an empty title on a data: URL still counts as explicit.
TEST(WebPageRulesTest, UntitledFileDocumentsAreNamedByTheirFile) {
  struct Case {
    const char* url;
    std::u16string title;
    std::u16string expected;
    bool explicit_set;
  } cases[] = {
      {"file:///tmp/index.html", u"", u"index.html", false},
      {"file:///tmp/index.html", u"T", u"T", true},
      {"data:,x", u"", u"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    content::NavigationEntry entry;
    entry.SetURL(base::Url(c.url));
    entry.SetTitle(c.title);
    auto [title, explicit_set] = TitleForEntry(entry);
    EXPECT_EQ(title, c.expected);
    EXPECT_EQ(explicit_set, c.explicit_set);
  }
}

}  // namespace
}  // namespace brivanel
