// The application lifecycle's quit and exit sequences, with and without
// windows, its notifications and the hand-over of the main loop's quit.
#include "browser/app_lifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/ui/all_windows_list.h"
#include "browser/ui/host_window.h"
#include "common/application_identity.h"
#include "platform/base/run_loop.h"

namespace brivanel {
namespace {

using Log = std::vector<std::string>;

// Writes each notice to a log it does not own, so the order of entries is the order of calls. The
// two flags turn the next matching notice into a refusal and stay in force until a test clears
// them.
class RecordingObserver : public AppLifecycleObserver {
 public:
  explicit RecordingObserver(Log* log) : log_(log) {}

  bool prevent_before_quit = false;
  bool prevent_will_quit = false;
  std::function<void()> on_before_quit;

  // The entry is written before the hook runs, because the hook may remove this observer or add
  // others. The flag is only raised here, never lowered, so one observer can't undo another's
  // refusal.
  void OnBeforeQuit(bool* prevent) override {
    log_->push_back("before-quit");
    if (prevent_before_quit) *prevent = true;
    if (on_before_quit) on_before_quit();
  }
  void OnWillQuit(bool* prevent) override {
    log_->push_back("will-quit");
    if (prevent_will_quit) *prevent = true;
  }
  void OnAllWindowsClosed() override { log_->push_back("all-windows-closed"); }
  void OnQuit() override { log_->push_back("quit"); }
  void OnLaunchStarting() override { log_->push_back("launch-starting"); }
  void OnLaunchFinished(const platform::base::Value::Dict&) override {
    log_->push_back("launch-finished");
  }

 private:
  // Must outlive the observer; the fixture declares its log before its observer for that reason.
  Log* log_;
};

// A window that closes when asked, unless told to refuse. The base joins
// the window list and leaves it at the closed notice.
class TestWindow : public HostWindow {
 public:
  bool refuse = false;

  void Close() override {
    if (refuse) {
      // A refusal has to be reported: it is how a quit that waits for this window learns that it
      // must be given up.
      AllWindowsList::WindowCloseCancelled(this);
      return;
    }
    CloseImmediately();
  }
  // Only gives the notice. The object lives on, so a test can still ask IsClosed() afterwards.
  void CloseImmediately() override { NotifyWindowClosed(); }
};

// The callback given to the lifecycle stands in for the main loop's side: it answers whether a
// loop is there to take the exit code. False leaves ExitWithCode() to end the process itself.
class AppLifecycleTest : public ::testing::Test {
 protected:
  AppLifecycleTest()
      : lifecycle_([this](int code) {
          if (!main_loop_prepared_) return false;
          stored_code_ = code;
          return true;
        }),
        observer_(&log_) {
    lifecycle_.AddObserver(&observer_);
  }
  // The observer is declared after the lifecycle and so destroyed first; it has to be taken off
  // the list while both exist. One test has already removed it by then, so removing an absent
  // observer must do nothing.
  ~AppLifecycleTest() override { lifecycle_.RemoveObserver(&observer_); }

  // Whether the main loop's quit closure ran (it is posted, so a task later).
  bool MainLoopQuits() {
    platform::base::RunLoop().RunUntilIdle();
    return quit_ran_;
  }
  // Does both halves of the hand-over: exit codes are accepted from here on, and the closure is
  // there to be posted. A test that needs only the first half sets the flag itself.
  void PrepareMainLoop() {
    main_loop_prepared_ = true;
    lifecycle_.SetMainLoopQuitClosure(platform::base::BindOnce([](bool* ran) { *ran = true; },
                                                               &quit_ran_));
  }

  // Comes first so that tasks can be posted and run for as long as the lifecycle exists.
  platform::base::SingleThreadTaskExecutor executor_;
  bool main_loop_prepared_ = false;
  int stored_code_ = -1;
  bool quit_ran_ = false;
  AppLifecycle lifecycle_;
  Log log_;
  RecordingObserver observer_;
};

TEST_F(AppLifecycleTest, QuitWithoutWindowsNotifiesInOrderThenEndsTheMainLoop) {
  PrepareMainLoop();
  lifecycle_.Quit();
  EXPECT_EQ(log_, (Log{"before-quit", "will-quit", "quit"}));
  EXPECT_TRUE(lifecycle_.is_shutting_down());
  // Still false right after Quit(): the closure was only posted and needs a turn of the loop.
  EXPECT_FALSE(quit_ran_);
  EXPECT_TRUE(MainLoopQuits());
  // Once shut down, another Quit() is ignored and the log stays at three entries.
  lifecycle_.Quit();
  EXPECT_EQ(log_.size(), 3u);
}

TEST_F(AppLifecycleTest, APreventedStepKeepsTheApplicationRunning) {
  PrepareMainLoop();
  observer_.prevent_before_quit = true;
  lifecycle_.Quit();
  EXPECT_FALSE(lifecycle_.is_quitting());
  observer_.prevent_before_quit = false;
  observer_.prevent_will_quit = true;
  lifecycle_.Quit();
  EXPECT_FALSE(lifecycle_.is_quitting());
  EXPECT_FALSE(MainLoopQuits());
  // The first quit ends at before-quit; the second starts over, passes it and is stopped at
  // will-quit. That makes two entries of the one and one of the other, and no quit.
  EXPECT_EQ(log_, (Log{"before-quit", "before-quit", "will-quit"}));
}

TEST_F(AppLifecycleTest, QuitWaitsForWindowsAndStopsWhenOneRefuses) {
  PrepareMainLoop();
  auto first = std::make_unique<TestWindow>();
  auto second = std::make_unique<TestWindow>();
  second->refuse = true;
  lifecycle_.Quit();
  // The windows are asked although one will refuse, so a quit that is given up does not bring back
  // those already closed.
  EXPECT_TRUE(first->IsClosed());
  EXPECT_FALSE(lifecycle_.is_quitting());
  EXPECT_EQ(log_, (Log{"before-quit"}));

  // Asked again from the start; this time the last window closes.
  second->refuse = false;
  // Only the second window is left to ask, but the observers hear before-quit again, since the
  // earlier quit was dropped as a whole.
  lifecycle_.Quit();
  EXPECT_EQ(log_, (Log{"before-quit", "before-quit", "will-quit", "quit"}));
  EXPECT_TRUE(MainLoopQuits());
}

TEST_F(AppLifecycleTest, ASecondQuitWhileWindowsCloseIsIgnored) {
  PrepareMainLoop();
  // A window that takes its time to close.
  struct SlowWindow : TestWindow {
    // Neither closes nor reports a refusal, so the quit stays pending between the two calls below.
    void Close() override {}
  } window;
  lifecycle_.Quit();
  lifecycle_.Quit();
  EXPECT_EQ(log_, (Log{"before-quit"}));
  // The closed notice alone resumes the pending quit. No all-windows-closed entry appears, as that
  // notice is for windows that close outside a quit.
  window.CloseImmediately();
  EXPECT_EQ(log_, (Log{"before-quit", "will-quit", "quit"}));
}

TEST_F(AppLifecycleTest, TheLastWindowClosingOutsideAQuitOnlyTellsTheObservers) {
  auto window = std::make_unique<TestWindow>();
  // Destroyed without Close() having been called; this too counts as the window closing.
  window.reset();
  EXPECT_EQ(log_, (Log{"all-windows-closed"}));
  EXPECT_FALSE(lifecycle_.is_quitting());
}

TEST_F(AppLifecycleTest, ExitDuringTheMainLoopClosesWindowsWithoutAskingAndKeepsItsCode) {
  PrepareMainLoop();
  TestWindow window;
  window.refuse = true;
  // The refusal is consulted only in Close(), which an exit bypasses. Observers get neither of the
  // notices they could prevent.
  lifecycle_.ExitWithCode(3);
  EXPECT_TRUE(window.IsClosed());
  EXPECT_EQ(log_, (Log{"quit"}));
  EXPECT_EQ(stored_code_, 3);
  EXPECT_TRUE(MainLoopQuits());
}

TEST_F(AppLifecycleTest, ExitBeforeTheMainLoopEndsTheProcessAtOnce) {
  // EXPECT_EXIT runs the statement in a child process, so the test itself survives. In the second
  // case the low eight bits of 256 are 0, which becomes 1.
  EXPECT_EXIT(lifecycle_.ExitWithCode(4), ::testing::ExitedWithCode(4), "");
  EXPECT_EXIT(lifecycle_.ExitWithCode(256), ::testing::ExitedWithCode(1), "");
}

TEST_F(AppLifecycleTest, ShutdownBeforeTheQuitClosureArrivesPostsItOnArrival) {
  // Only the flag is set, so the exit code is accepted while there is no closure yet to post.
  main_loop_prepared_ = true;
  lifecycle_.ExitWithCode(0);
  EXPECT_FALSE(MainLoopQuits());
  lifecycle_.SetMainLoopQuitClosure(
      platform::base::BindOnce([](bool* ran) { *ran = true; }, &quit_ran_));
  EXPECT_TRUE(MainLoopQuits());
}

TEST_F(AppLifecycleTest, ObserversAddedDuringANotificationAreNotifiedToo) {
  Log added_log;
  RecordingObserver added(&added_log);
  observer_.on_before_quit = [&] {
    lifecycle_.AddObserver(&added);
    lifecycle_.RemoveObserver(&observer_);
  };
  lifecycle_.Quit();
  // The first observer removes itself during before-quit and hears nothing more, while the added
  // one still gets that same notice. The list must therefore bear changes while it is being
  // walked.
  EXPECT_EQ(log_, (Log{"before-quit"}));
  EXPECT_EQ(added_log, (Log{"before-quit", "will-quit", "quit"}));
  // A local of this test, destroyed before the lifecycle, so it can't stay registered.
  lifecycle_.RemoveObserver(&added);
}

TEST_F(AppLifecycleTest, NameAndVersionFallBackWhenTheOverrideIsEmpty) {
  lifecycle_.SetName("Some App");
  EXPECT_EQ(lifecycle_.GetName(), "Some App");
  EXPECT_EQ(GetApplicationName(), "Some App");
  // The name is shared by the whole process, as the check through GetApplicationName() shows;
  // clearing it also keeps it from later tests.
  lifecycle_.SetName("");
  EXPECT_EQ(lifecycle_.GetName(), GetExecutableProductName());
  const std::string runtime_version = lifecycle_.GetVersion();
  lifecycle_.SetVersion("9.8.7");
  EXPECT_EQ(lifecycle_.GetVersion(), "9.8.7");
  lifecycle_.SetVersion("");
  EXPECT_EQ(lifecycle_.GetVersion(), runtime_version);
}

TEST(ExitCodeTest, TheLowEightBitsAreKeptAndNeverTurnAFailureIntoSuccess) {
  struct Case {
    int code;
    int expected;
  };
  // 257 keeps its low bits and gives 1, and -1 gives 255. 256 and 512 have none left and would
  // read as success, so they become 1; only a true 0 stays 0.
  const Case cases[] = {{0, 0}, {3, 3}, {255, 255}, {256, 1}, {512, 1}, {257, 1}, {-1, 255}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeExitCode(c.code), c.expected) << c.code;
}

}  // namespace
}  // namespace brivanel
