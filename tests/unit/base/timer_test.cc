#include "platform/base/timer.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "tests/unit/base/run_loop_test_util.h"

namespace platform::base {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  RepeatingClosure Count() { return BindRepeating([](int* n) { ++*n; }, &fired_); }

  std::shared_ptr<TestMockTimeTaskRunner> runner_ = std::make_shared<TestMockTimeTaskRunner>();
  SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_{runner_};
  int fired_ = 0;
};

TEST_F(TimerTest, OneShotFiresOnceAfterItsDelay) {
  OneShotTimer timer;
  timer.Start(Seconds(5), Count());
  EXPECT_TRUE(timer.IsRunning());
  runner_->FastForwardBy(Seconds(5) - Microseconds(1));
  EXPECT_EQ(0, fired_);
  runner_->FastForwardBy(Microseconds(1));
  EXPECT_EQ(1, fired_);
  EXPECT_FALSE(timer.IsRunning());
  runner_->FastForwardBy(Seconds(60));
  EXPECT_EQ(1, fired_);
}

TEST_F(TimerTest, StopRestartAndDestructionCancel) {
  OneShotTimer timer;
  timer.Start(Seconds(1), Count());
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  runner_->FastForwardBy(Seconds(2));
  EXPECT_EQ(0, fired_);

  // Restarting replaces the pending run: one run, at the new time.
  timer.Start(Seconds(1), Count());
  runner_->FastForwardBy(Milliseconds(500));
  timer.Start(Seconds(1), Count());
  runner_->FastForwardBy(Milliseconds(999));
  EXPECT_EQ(0, fired_);
  runner_->FastForwardBy(Milliseconds(1));
  EXPECT_EQ(1, fired_);

  {
    OneShotTimer doomed;
    doomed.Start(Seconds(1), Count());
  }
  runner_->FastForwardBy(Seconds(2));  // the destroyed timer's task does nothing
  EXPECT_EQ(1, fired_);

  OneShotTimer now;
  now.Start(Hours(1), Count());
  now.FireNow();
  EXPECT_EQ(2, fired_);
  EXPECT_FALSE(now.IsRunning());
  runner_->FastForwardBy(Hours(2));
  EXPECT_EQ(2, fired_);
}

TEST_F(TimerTest, RepeatingFiresEveryDelayAndCanStopOrDestroyItselfWhenFiring) {
  RepeatingTimer timer;
  timer.Start(Seconds(1), BindRepeating(
                              [](RepeatingTimer* t, int* n) {
                                if (++*n == 3) t->Stop();
                              },
                              &timer, &fired_));
  runner_->FastForwardBy(Milliseconds(2500));
  EXPECT_EQ(2, fired_);
  runner_->FastForwardBy(Seconds(10));
  EXPECT_EQ(3, fired_);
  EXPECT_FALSE(timer.IsRunning());

  auto owned = std::make_unique<RepeatingTimer>();
  owned->Start(Seconds(1), BindRepeating(
                               [](std::unique_ptr<RepeatingTimer>* t, int* n) {
                                 ++*n;
                                 t->reset();
                               },
                               &owned, &fired_));
  runner_->FastForwardBy(Seconds(5));
  EXPECT_EQ(4, fired_);
  EXPECT_FALSE(owned);
}

TEST(TimerRealClockTest, FiresOnARunLoop) {
  SingleThreadTaskExecutor executor;
  RunLoop loop;
  OneShotTimer timer;
  const TimeTicks start = TimeTicks::Now();
  timer.Start(Milliseconds(5), loop.QuitClosure());
  test::RunWithTimeout(loop);
  EXPECT_GE(TimeTicks::Now() - start, Milliseconds(5));
}

}  // namespace
}  // namespace platform::base
