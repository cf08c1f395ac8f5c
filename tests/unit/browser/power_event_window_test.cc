/*
 * Checks how the hidden power window turns system broadcasts into named events on a sink. A
 * broadcast reaches the window at once, but the sink hears of it only when the task posted for it
 * runs, so the tests broadcast, drain the mock runner and then compare what was heard. They also
 * cover teardown with work still queued and a window that cannot be created. The simulated system
 * state is shared by the whole process, so the fixture resets it around each test.
 */
#include "browser/win/power_event_window.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/api/power/power_monitor_names.h"
#include "platform/base/test_task_runner.h"
#include "platform/base/weak_ptr.h"
#include "platform/win/power.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace win = platform::win;

// Appends each event name to a vector owned by the test, so the names can still be read after the
// sink is destroyed.
class RecordingSink : public PowerEventSink {
 public:
  explicit RecordingSink(std::vector<std::string>* heard) : heard_(heard) {}
  void EmitPowerEvent(std::string_view name) override { heard_->emplace_back(name); }
  base::WeakPtr<PowerEventSink> GetPowerEventSinkWeakPtr() override {
    return weak_factory_.GetWeakPtr();
  }

 private:
  std::vector<std::string>* heard_;
  // Declared last so that it is destroyed first, which invalidates the weak pointers before the
  // other members go.
  base::WeakPtrFactory<RecordingSink> weak_factory_{this};
};

class PowerEventWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTesting();
    // The process runs in session 1, so lock messages for session 2 count as foreign.
    win::SetSessionIdForTesting(1);
  }
  void TearDown() override { win::ResetForTesting(); }

  std::shared_ptr<base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<base::TestMockTimeTaskRunner>();
  // Initialized from runner_, so it has to be declared after it.
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_runner_{runner_};
};

// Seven broadcasts yield four events. The two resume messages give a single resume, the power
// setting change gives none, and the lock of session 2 is dropped because the process is in
// session 1.
TEST_F(PowerEventWindowTest, MessagesBecomeLaterTasksOfTheirSession) {
  std::vector<std::string> heard;
  RecordingSink sink(&heard);
  PowerEventWindowHandles handles;
  ASSERT_TRUE(CreatePowerEventWindow(&sink, &handles));
  ASSERT_NE(handles.notification_window, nullptr);
  // A message-only window: never among the top-level windows.
  for (win::HWND hwnd : win::TopLevelWindowsInZOrder()) EXPECT_NE(hwnd, handles.notification_window);
  EXPECT_EQ(win::BroadcastPowerEvent(win::PBT_APMSUSPEND), 1);
  win::BroadcastPowerEvent(win::PBT_APMRESUMESUSPEND);
  win::BroadcastPowerEvent(win::PBT_POWERSETTINGCHANGE);
  win::BroadcastPowerEvent(win::PBT_APMRESUMEAUTOMATIC);
  win::BroadcastSessionChange(win::WTS_SESSION_LOCK, 1);
  win::BroadcastSessionChange(win::WTS_SESSION_UNLOCK, 1);
  win::BroadcastSessionChange(win::WTS_SESSION_LOCK, 2);
  EXPECT_TRUE(heard.empty());
  runner_->RunUntilIdle();
  EXPECT_EQ(heard, (std::vector<std::string>{std::string(kSuspendEvent), std::string(kResumeEvent),
                                             std::string(kLockScreenEvent),
                                             std::string(kUnlockScreenEvent)}));
  DestroyPowerEventWindow(&handles);
  EXPECT_EQ(handles.notification_window, nullptr);
  EXPECT_TRUE(win::SuspendResumeWindows().empty());
  EXPECT_TRUE(win::SessionNotificationWindows().empty());
}

TEST_F(PowerEventWindowTest, NothingReachesAGoneObject) {
  std::vector<std::string> heard;
  auto sink = std::make_unique<RecordingSink>(&heard);
  PowerEventWindowHandles handles;
  ASSERT_TRUE(CreatePowerEventWindow(sink.get(), &handles));
  // Copied because destroying the window clears the field in handles.
  const win::HWND hwnd = handles.notification_window;
  // A task posted, a message queued, then the object goes as its owner
  // lets it go: the window first.
  win::BroadcastPowerEvent(win::PBT_APMSUSPEND);
  win::PostMessageW(hwnd, win::WM_POWERBROADCAST, win::PBT_APMSUSPEND, 0);
  DestroyPowerEventWindow(&handles);
  sink.reset();
  // Runs whatever was posted before the teardown; it must find the sink gone and do nothing.
  runner_->RunUntilIdle();
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(win::IsWindow(hwnd));
  // The same broadcast returned 1 while a window was registered, so 0 shows that none is left.
  EXPECT_EQ(win::BroadcastPowerEvent(win::PBT_APMSUSPEND), 0);
}

// A failed creation must leave the handle null and no registration behind, so the caller has
// nothing to undo.
TEST_F(PowerEventWindowTest, AFailedCreationMakesAndRegistersNothing) {
  std::vector<std::string> heard;
  RecordingSink sink(&heard);
  win::FailWindowCreationForTesting(kPowerWindowClassName, true);
  PowerEventWindowHandles handles;
  EXPECT_FALSE(CreatePowerEventWindow(&sink, &handles));
  EXPECT_EQ(handles.notification_window, nullptr);
  EXPECT_TRUE(win::SuspendResumeWindows().empty());
  win::FailWindowCreationForTesting(kPowerWindowClassName, false);
}

}  // namespace
}  // namespace brivanel
