// A page's dialogs, window requests and renderer checks, end to end between
// WebContents and the scripted renderer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/scripted_renderer.h"
#include "platform/content/web_contents.h"

namespace platform::content {
namespace {

// Holds each dialog until the test answers it; records cancellations.
class Dialogs : public JavaScriptDialogManager {
 public:
  // Returning without running the callback leaves the dialog open; the page gets its answer when
  // the test runs waiting.
  void RunJavaScriptDialog(WebContents*, RenderFrameHost*, JavaScriptDialogType type,
                           const std::u16string& message, const std::u16string&,
                           DialogClosedCallback callback, bool*) override {
    messages.push_back(message);
    waiting = std::move(callback);
  }
  // Stores the callback but no message, so messages lists JavaScript dialogs only.
  void RunBeforeUnloadDialog(WebContents*, RenderFrameHost*, bool,
                             DialogClosedCallback callback) override {
    waiting = std::move(callback);
  }
  void CancelDialogs(WebContents*, bool reset_state) override { cancels.push_back(reset_state); }

  std::vector<std::u16string> messages;
  std::vector<bool> cancels;
  // Holds one callback. A test moves it out before the next dialog opens, because a new dialog
  // overwrites the slot.
  DialogClosedCallback waiting;
};

class Delegate : public WebContentsDelegate {
 public:
  // Null when with_dialogs is off, which stands for an embedder that has no dialog manager.
  JavaScriptDialogManager* GetJavaScriptDialogManager(WebContents*) override {
    return with_dialogs ? &dialogs : nullptr;
  }
  void RendererUnresponsive(WebContents*, RenderWidgetHost*, base::RepeatingClosure) override {
    notices.push_back("unresponsive");
  }
  void RendererResponsive(WebContents*, RenderWidgetHost*) override {
    notices.push_back("responsive");
  }
  // Takes ownership of the new page. If it were not stored, the unique_ptr would destroy it on
  // return and the test could not look at it.
  void AddNewContents(WebContents*, std::unique_ptr<WebContents> contents, const base::Url&,
                      WindowOpenDisposition, const WindowFeatures& features, bool,
                      bool*) override {
    // Overwritten by each new window, so this describes the last one opened.
    opened_features = features;
    children.push_back(std::move(contents));
  }

  bool with_dialogs = true;
  Dialogs dialogs;
  std::vector<std::string> notices;
  WindowFeatures opened_features;
  std::vector<std::unique_ptr<WebContents>> children;
};

class StopWaiter : public WebContentsObserver {
 public:
  void DidStopLoading() override {
    if (quit) std::move(quit).Run();
  }
  base::OnceClosure quit;
};

// Unlike a fixture that loads in its constructor, this one loads nothing, so a test can call
// SetScript for a URL before Load fetches it.
class WebContentsPageTest : public ::testing::Test {
 protected:
  WebContentsPageTest() {
    old_ = RenderProcessHost::SetRendererBackendFactory(renderers_.GetFactory());
    contents_->SetDelegate(&delegate_);
  }
  ~WebContentsPageTest() override {
    // Done by hand so that the page is gone before the previous factory returns; as a member it
    // would otherwise outlive this body.
    contents_.reset();
    RenderProcessHost::SetRendererBackendFactory(std::move(old_));
  }
  // Returns once loading has stopped and the scripted requests have had time to go back and forth.
  // A single idle run may not be enough, because an answer can lead the renderer to send its next
  // request.
  void Load(const std::string& url) {
    StopWaiter waiter;
    contents_->AddObserver(&waiter);
    base::RunLoop loop;
    waiter.quit = loop.QuitClosure();
    ASSERT_TRUE(contents_->GetController().LoadURL(base::Url(url), Referrer(),
                                                   kPageTransitionTyped, ""));
    loop.Run();
    contents_->RemoveObserver(&waiter);
    // The document's requests follow its load.
    for (int i = 0; i < 5; ++i) base::RunLoop().RunUntilIdle();
  }
  // Sets the message alone and leaves kind and dialog_type at their defaults, which make it a
  // plain dialog; a test changes dialog_type where it needs a prompt.
  static PageRequest Dialog(std::u16string message) {
    PageRequest r;
    r.message = std::move(message);
    return r;
  }

  base::TestThreadEnvironment env_;
  ScriptedRendererFactory renderers_;
  RendererBackendFactory old_;
  Delegate delegate_;
  std::unique_ptr<WebContents> contents_ = WebContents::Create(WebContents::CreateParams(nullptr));
};

TEST_F(WebContentsPageTest, DialogAnswersReachThePageAndANavigationAnswersAWaitingOne) {
  DocumentScript script;
  // Sent one at a time: the second dialog appears only after the first is answered, so messages
  // holds just "one" after the load.
  script.requests = {Dialog(u"one"), Dialog(u"two")};
  renderers_.SetScript("data:text/html,d", script);
  Load("data:text/html,d");
  ASSERT_EQ(delegate_.dialogs.messages, std::vector<std::u16string>{u"one"});
  EXPECT_TRUE(contents_->HasActiveDialog());
  // Moved to a local before it runs, which leaves the slot free for the second dialog that the
  // answer lets through.
  DialogClosedCallback first = std::move(delegate_.dialogs.waiting);
  std::move(first).Run(true, u"typed");
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(renderers_.answers().size(), 1u);
  EXPECT_TRUE(renderers_.answers()[0].success);
  EXPECT_EQ(renderers_.answers()[0].input, u"typed");

  // The second waits; the page navigates away.
  ASSERT_TRUE(contents_->HasActiveDialog());
  // Kept past the navigation to show that a callback run too late is harmless.
  DialogClosedCallback late = std::move(delegate_.dialogs.waiting);
  Load("data:text/html,next");
  ASSERT_EQ(renderers_.answers().size(), 2u);
  // Nobody answered the second dialog, so the navigation answers for it as if it had been
  // dismissed: no success and no text.
  EXPECT_FALSE(renderers_.answers()[1].success);
  EXPECT_EQ(renderers_.answers()[1].input, u"");
  // One cancellation in total, with reset_state false; the first load had no dialog waiting and
  // added none.
  EXPECT_EQ(delegate_.dialogs.cancels, std::vector<bool>{false});
  // A later answer does nothing.
  std::move(late).Run(true, u"late");
  base::RunLoop().RunUntilIdle();
  EXPECT_EQ(renderers_.answers().size(), 2u);
}

// Neither a prompt nor a before-unload question may leave the page waiting when there is nobody to
// show it. Both come back as refused during Load, without the test running a callback.
TEST_F(WebContentsPageTest, WithoutADialogManagerDialogsAnswerAtOnce) {
  delegate_.with_dialogs = false;
  DocumentScript script;
  PageRequest prompt = Dialog(u"p");
  prompt.dialog_type = JavaScriptDialogType::kPrompt;
  PageRequest confirm;
  confirm.kind = PageRequest::kConfirmBeforeUnload;
  script.requests = {prompt, confirm};
  renderers_.SetScript("data:text/html,n", script);
  Load("data:text/html,n");
  ASSERT_EQ(renderers_.answers().size(), 2u);
  EXPECT_FALSE(renderers_.answers()[0].success);
  EXPECT_FALSE(renderers_.answers()[1].success);
}

// What the renderer may not send: each kills it.
TEST_F(WebContentsPageTest, BadPageRequestsKillTheRenderer) {
  // One negative side is enough to be refused; the height of 10 is valid.
  PageRequest negative;
  negative.kind = PageRequest::kBounds;
  negative.width = -1;
  negative.height = 10;
  PageRequest region;
  region.kind = PageRequest::kRegions;
  region.regions = {{true, 0, 0, 5, -2}};
  // A WebSocket the page's class would never ask for.
  auto socket = [](std::string url, std::vector<std::string> protocols) {
    PageRequest r;
    r.kind = PageRequest::kWebSocket;
    r.url = std::move(url);
    r.protocols = std::move(protocols);
    return r;
  };
  // Each entry breaks a single rule. The four sockets have, in order, a scheme that is not ws or
  // wss, a protocol containing a space, an empty protocol, and the same protocol twice.
  struct Case {
    std::vector<PageRequest> requests;
    BadMessageReason reason;
  } cases[] = {
      {{negative}, BadMessageReason::kNegativeSize},
      {{region}, BadMessageReason::kNegativeSize},
      {{socket("http://a.test/", {})}, BadMessageReason::kBadWebSocketRequest},
      {{socket("ws://a.test/", {"a b"})}, BadMessageReason::kBadWebSocketRequest},
      {{socket("ws://a.test/", {""})}, BadMessageReason::kBadWebSocketRequest},
      {{socket("wss://a.test/", {"chat", "chat"})}, BadMessageReason::kBadWebSocketRequest},
  };
  int i = 0;
  for (const Case& c : cases) {
    // A URL of its own for each case, so no case can pick up the script of an earlier one.
    const std::string url = "data:text/html,bad" + std::to_string(i++);
    DocumentScript script;
    script.requests = c.requests;
    renderers_.SetScript(url, script);
    // The count is kept per reason and carries over between cases: two share kNegativeSize and
    // four share kBadWebSocketRequest. Only the difference tells whether this case was caught.
    const int before = RenderProcessHost::BadMessageCount(c.reason);
    Load(url);
    EXPECT_EQ(RenderProcessHost::BadMessageCount(c.reason), before + 1) << url;
    // The same contents_ goes on to the next case, so each later Load also starts from a crashed
    // page.
    EXPECT_TRUE(contents_->IsCrashed()) << url;
  }
}

TEST_F(WebContentsPageTest, AnUnansweredKeyMakesTheRendererUnresponsiveOnceUntilItAnswers) {
  renderers_.SetScript("data:text/html,k", DocumentScript());
  Load("data:text/html,k");
  auto runner = std::make_shared<base::TestMockTimeTaskRunner>();
  // Tasks posted to the current default runner now wait for mock time, while base::RunLoop still
  // drives the environment's own queue. That is why the test has to advance both.
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride mock(runner);
  contents_->SetHangTimeout(base::TimeDelta::FromSeconds(3));
  // The clock comes from the same runner as the delayed tasks, so the time read and the timers
  // fired always agree.
  contents_->SetHangClockForTesting(runner->GetMockTickClock());
  renderers_.SetHung(true);
  ui::NativeKeyboardEvent key;
  key.set_type(ui::InputEvent::kRawKeyDown);
  contents_->ForwardKeyboardEvent(key);
  // A second unanswered key must not bring a second notice.
  contents_->ForwardKeyboardEvent(key);
  base::RunLoop().RunUntilIdle();
  // One millisecond short of the 3 second timeout, so nothing may be reported yet.
  runner->FastForwardBy(base::TimeDelta::FromMilliseconds(2999));
  EXPECT_TRUE(delegate_.notices.empty());
  // Runs on for twenty more timeouts to show that the notice is not repeated while the renderer
  // stays silent.
  runner->FastForwardBy(base::TimeDelta::FromSeconds(60));
  EXPECT_EQ(delegate_.notices, std::vector<std::string>{"unresponsive"});
  EXPECT_TRUE(contents_->IsRendererUnresponsive());
  // Delivers the answers held back since SetHung, which is what makes the page responsive again.
  renderers_.ReleaseHeld();
  base::RunLoop().RunUntilIdle();
  runner->RunUntilIdle();
  EXPECT_EQ(delegate_.notices, (std::vector<std::string>{"unresponsive", "responsive"}));
  // contents_ outlives the local runner, so it must not be left pointing at that runner's clock.
  contents_->SetHangClockForTesting(base::DefaultTickClock::GetInstance());
}

// Guards against a timer that is started by the first key and never moved on. Such a timer would
// fire at 3 s, only 1 s after the key that is really unanswered.
TEST_F(WebContentsPageTest, AHangIsToldATimeoutAfterItsOwnKeyWhateverKeysCameBefore) {
  renderers_.SetScript("data:text/html,k", DocumentScript());
  Load("data:text/html,k");
  auto runner = std::make_shared<base::TestMockTimeTaskRunner>();
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride mock(runner);
  contents_->SetHangTimeout(base::TimeDelta::FromSeconds(3));
  contents_->SetHangClockForTesting(runner->GetMockTickClock());
  ui::NativeKeyboardEvent key;
  key.set_type(ui::InputEvent::kRawKeyDown);
  // Answered keys from 0 s; at 2 s one left unanswered, its wait still
  // running when the first key's would have ended.
  for (int i = 0; i < 3; ++i) {
    contents_->ForwardKeyboardEvent(key);
    base::RunLoop().RunUntilIdle();
    runner->FastForwardBy(base::TimeDelta::FromMilliseconds(500));
  }
  // The loop ended at 1.5 s, after keys at 0, 0.5 and 1 s; this brings the time to 2 s.
  runner->FastForwardBy(base::TimeDelta::FromMilliseconds(500));
  renderers_.SetHung(true);
  contents_->ForwardKeyboardEvent(key);
  base::RunLoop().RunUntilIdle();
  // Now at 4.999 s. The first key's 3 s mark has passed without a notice, because that key was
  // answered.
  runner->FastForwardBy(base::TimeDelta::FromMilliseconds(2999));
  EXPECT_TRUE(delegate_.notices.empty());
  // Reaches 5 s, exactly one timeout after the unanswered key.
  runner->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(delegate_.notices, std::vector<std::string>{"unresponsive"});
  renderers_.ReleaseHeld();
  base::RunLoop().RunUntilIdle();
  runner->RunUntilIdle();
  EXPECT_EQ(delegate_.notices, (std::vector<std::string>{"unresponsive", "responsive"}));
  contents_->SetHangClockForTesting(base::DefaultTickClock::GetInstance());
}

TEST_F(WebContentsPageTest, WindowOpenMakesAPageInTheOpenersRendererAtItsURL) {
  DocumentScript script;
  PageRequest open;
  open.kind = PageRequest::kOpen;
  open.url = "data:text/html,child";
  open.frame_name = "w";
  open.x = 10;
  open.y = 20;
  // Width stays unset, and must arrive as has_width false rather than as a width of zero.
  open.height = 300;
  script.requests = {open};
  renderers_.SetScript("data:text/html,o", script);
  Load("data:text/html,o");
  ASSERT_EQ(delegate_.children.size(), 1u);
  WebContents* child = delegate_.children[0].get();
  EXPECT_EQ(child->GetOpener(), contents_.get());
  ASSERT_EQ(renderers_.answers().size(), 1u);
  EXPECT_TRUE(renderers_.answers()[0].success);
  // The opener's renderer is told the routing id of the child's main frame, so both sides mean the
  // same frame.
  EXPECT_EQ(renderers_.answers()[0].routing_id, child->GetPrimaryMainFrame()->GetRoutingID());
  EXPECT_EQ(child->GetPrimaryMainFrame()->GetProcess(),
            contents_->GetPrimaryMainFrame()->GetProcess());
  EXPECT_EQ(child->GetLastCommittedURL().spec(), "data:text/html,child");
  EXPECT_FALSE(delegate_.opened_features.has_width);
  EXPECT_EQ(delegate_.opened_features.height, 300);
  // Together with the equal processes above, this shows that no second renderer was launched for
  // the child.
  EXPECT_EQ(renderers_.launched(), 1);
}

}  // namespace
}  // namespace platform::content

namespace platform::content {
namespace {

// Records each notification rather than the latest state, so a repeated or missing change shows up
// in the comparison.
class AudioWatcher : public WebContentsObserver {
 public:
  void OnAudioStateChanged(bool audible) override { heard.push_back(audible); }
  std::vector<bool> heard;
};

TEST_F(WebContentsPageTest, AudibleFollowsTheRendererAndAForgedFrameKillsIt) {
  AudioWatcher watcher;
  contents_->AddObserver(&watcher);
  PageRequest on;
  on.kind = PageRequest::kAudible;
  on.audible = true;
  DocumentScript playing;
  playing.requests = {on};
  renderers_.SetScript("data:text/html,playing", playing);
  Load("data:text/html,playing");
  EXPECT_TRUE(contents_->IsCurrentlyAudible());
  // The next document plays nothing.
  Load("data:text/html,quiet");
  for (int i = 0; i < 3; ++i) base::RunLoop().RunUntilIdle();
  EXPECT_FALSE(contents_->IsCurrentlyAudible());
  // Exactly one change each way, with no repeats.
  EXPECT_EQ(watcher.heard, (std::vector<bool>{true, false}));
  // A frame the renderer was never given.
  PageRequest forged = on;
  // Only the routing id differs from the accepted request, so the kill can be put down to that id
  // alone.
  forged.routing_id = 987654;
  DocumentScript lying;
  lying.requests = {forged};
  renderers_.SetScript("data:text/html,lying", lying);
  const int before = RenderProcessHost::BadMessageCount(BadMessageReason::kUnknownFrame);
  Load("data:text/html,lying");
  EXPECT_EQ(RenderProcessHost::BadMessageCount(BadMessageReason::kUnknownFrame), before + 1);
  EXPECT_TRUE(contents_->IsCrashed());
  // The forged request said audible, yet it must leave no trace on the page.
  EXPECT_FALSE(contents_->IsCurrentlyAudible());
  // The watcher is a local and contents_ lives on until the fixture is destroyed.
  contents_->RemoveObserver(&watcher);
}

TEST_F(WebContentsPageTest, RendererPreferencesGoToTheMainFrameAndToANewOne) {
  Load("data:text/html,first");
  RendererPreferences* prefs = contents_->GetMutableRendererPrefs();
  prefs->webrtc_ip_handling_policy = "disable_non_proxied_udp";
  prefs->webrtc_udp_min_port = 1000;
  prefs->webrtc_udp_max_port = 2000;
  // The three edits above are sent together by this one call, so the renderer receives a single
  // set of preferences.
  contents_->SyncRendererPrefs();
  base::RunLoop().RunUntilIdle();
  ASSERT_EQ(renderers_.renderer_preferences().size(), 1u);
  EXPECT_EQ(renderers_.renderer_preferences()[0].ip_handling_policy, "disable_non_proxied_udp");
  EXPECT_EQ(renderers_.renderer_preferences()[0].udp_min_port, 1000u);
  EXPECT_EQ(renderers_.renderer_preferences()[0].udp_max_port, 2000u);
  EXPECT_EQ(contents_->renderer_prefs_sync_count(), 1);
  // A main frame made later (its renderer gone and back) starts with them.
  contents_->GetPrimaryMainFrame()->GetProcess()->Kill(9);
  // Gives the browser time to notice that the renderer is gone before the next load needs a new
  // one.
  for (int i = 0; i < 3; ++i) base::RunLoop().RunUntilIdle();
  Load("data:text/html,second");
  // At least two, since the new frame may be sent its preferences more than once; the last set is
  // the one checked.
  ASSERT_GE(renderers_.renderer_preferences().size(), 2u);
  // SyncRendererPrefs is not called again after the kill, so the value can only come from what
  // contents_ has kept.
  EXPECT_EQ(renderers_.renderer_preferences().back().udp_max_port, 2000u);
}

}  // namespace
}  // namespace platform::content
