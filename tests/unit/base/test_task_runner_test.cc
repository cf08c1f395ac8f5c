/*
 * Checks the mock-time task runner and the manual clocks, where time moves by explicit calls and
 * not by waiting. Tasks queue up in the runner until the test fast-forwards or runs it, and they
 * then execute on the test's own thread. The fixture's tasks write their name and mock run time
 * into a shared log, so one comparison covers both order and timing.
 */
#include "platform/base/test_task_runner.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/callback.h"

namespace platform::base {
namespace {

class MockTimeTest : public ::testing::Test {
 public:
  // Records the task's name and the mock time (since the test started) at
  // which it ran.
  OnceClosure Record(std::string name) {
    // The closure holds a raw pointer to the fixture, so it must run while the fixture is alive.
    // The time is read when the task runs, not when it is recorded: a task run 100 ms after start_
    // logs "a1@100".
    return BindOnce(
        [](MockTimeTest* self, std::string name) {
          self->log_.push_back(name + "@" +
                               std::to_string((self->runner_->NowTicks() - self->start_)
                                                  .InMilliseconds()));
        },
        this, std::move(name));
  }

  std::shared_ptr<TestMockTimeTaskRunner> runner_ = std::make_shared<TestMockTimeTaskRunner>();
  // Must stay below runner_, whose clock it reads during construction.
  const TimeTicks start_ = runner_->NowTicks();
  std::vector<std::string> log_;
};

TEST_F(MockTimeTest, FastForwardRunsDueTasksInOrderAtTheirDueTimes) {
  runner_->PostDelayedTask(Record("c"), Milliseconds(300));
  runner_->PostDelayedTask(Record("a1"), Milliseconds(100));
  runner_->PostDelayedTask(Record("a2"), Milliseconds(100));  // same due time: posting order
  runner_->PostDelayedTask(Record("late"), Milliseconds(1000));
  runner_->PostTask(BindOnce(
      [](MockTimeTest* self) {
        self->log_.push_back("now@0");
        // Posted by a task: due at 150 on the mock clock.
        self->runner_->PostDelayedTask(self->Record("b"), Milliseconds(150));
      },
      this));
  EXPECT_EQ(Milliseconds(0), runner_->NextPendingTaskDelay());

  // Covers tasks due exactly at the end, so "c" at 300 runs. The clock stops at each due time on
  // the way, which lets the immediate task post "b" at 0 and still have it run at 150, between
  // "a2" and "c".
  runner_->FastForwardBy(Milliseconds(300));
  EXPECT_EQ((std::vector<std::string>{"now@0", "a1@100", "a2@100", "b@150", "c@300"}), log_);
  EXPECT_EQ(start_ + Milliseconds(300), runner_->NowTicks());
  EXPECT_EQ(1u, runner_->GetPendingTaskCount());
  // "late" is due at 1000 and the clock stands at 300, leaving 700.
  EXPECT_EQ(Milliseconds(700), runner_->NextPendingTaskDelay());

  // 300 + 699 = 999, so "late" stays queued until the next call carries the clock on to 1000.
  runner_->FastForwardBy(Milliseconds(699));
  EXPECT_EQ(5u, log_.size());  // one millisecond short
  runner_->FastForwardUntilNoTasksRemain();
  EXPECT_EQ("late@1000", log_.back());
  EXPECT_FALSE(runner_->HasPendingTask());
  // With an empty queue the delay is reported as infinite, which keeps it distinct from the 0 of a
  // task that is ready now.
  EXPECT_EQ(TimeDelta::Max(), runner_->NextPendingTaskDelay());
}

TEST_F(MockTimeTest, RunUntilIdleDoesNotMoveTheClock) {
  const Time wall_start = runner_->Now();
  runner_->PostTask(Record("now"));
  runner_->PostDelayedTask(Record("later"), Seconds(1));
  runner_->RunUntilIdle();
  EXPECT_EQ(std::vector<std::string>{"now@0"}, log_);
  EXPECT_EQ(start_, runner_->NowTicks());

  runner_->AdvanceMockTickClock(Seconds(2));  // moves time, runs nothing
  EXPECT_EQ(1u, log_.size());
  EXPECT_EQ(start_ + Seconds(2), runner_->GetMockTickClock()->NowTicks());
  EXPECT_EQ(wall_start + Seconds(2), runner_->GetMockClock()->Now());  // wall time follows
  // "later" was due at 1000, but the clock had already jumped to 2000 without running anything. It
  // therefore logs the time at which it really ran.
  runner_->RunUntilIdle();
  EXPECT_EQ("later@2000", log_.back());

  runner_->PostTask(Record("dropped"));
  runner_->ClearPendingTasks();
  runner_->RunUntilIdle();
  EXPECT_EQ(2u, log_.size());
}

TEST_F(MockTimeTest, TasksPostedFromOtherThreadsWaitForTheTest) {
  std::thread poster([this] {
    EXPECT_FALSE(runner_->RunsTasksInCurrentSequence());
    for (int i = 0; i < 100; ++i) runner_->PostTask(DoNothing());
  });
  // Joining first makes the count of 100 exact. The posts only queue: nothing runs until this
  // thread, which the runner treats as its sequence, calls RunUntilIdle.
  poster.join();
  EXPECT_TRUE(runner_->RunsTasksInCurrentSequence());
  EXPECT_EQ(100u, runner_->GetPendingTaskCount());
  runner_->RunUntilIdle();
  EXPECT_FALSE(runner_->HasPendingTask());
}

TEST(ManualClockTest, MovesOnlyWhenTold) {
  ManualTickClock ticks;
  const TimeTicks t0 = ticks.NowTicks();
  EXPECT_FALSE(t0.is_null());
  ticks.Advance(Milliseconds(5));
  EXPECT_EQ(t0 + Milliseconds(5), ticks.NowTicks());
  // Setting the clock may also move it backwards, here from t0 + 5 ms to t0.
  ticks.SetNowTicks(t0);
  EXPECT_EQ(t0, ticks.NowTicks());

  ManualClock wall;
  EXPECT_EQ(Time::FromTimeT(1577836800), wall.Now());  // 2020-01-01 UTC
  wall.Advance(Hours(1));
  EXPECT_EQ(Time::FromTimeT(1577836800 + 3600), wall.Now());
}

}  // namespace
}  // namespace platform::base
