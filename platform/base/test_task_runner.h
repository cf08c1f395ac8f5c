// Support for tests of code that posts tasks, waits or uses timers.
//
//   ManualTickClock / ManualClock   clocks that move only when told to
//   TestMockTimeTaskRunner          a task runner on mock time: nothing runs
//                                   until the test says so, and delays pass
//                                   instantly with FastForwardBy()
//   TestThreadEnvironment           a real UI thread (the test's) and IO
//                                   thread, registered as kUI and kIO
//
// To make code that calls SequencedTaskRunner::GetCurrentDefault() (timers,
// for instance) post to a mock runner:
//
//   auto runner = std::make_shared<TestMockTimeTaskRunner>();
//   SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock(runner);
//   OneShotTimer timer;
//   timer.Start(Seconds(5), callback);
//   runner->FastForwardBy(Seconds(5));   // callback has run
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/base/time.h"

namespace platform::base {

// Thread-safe.
class ManualTickClock final : public TickClock {
 public:
  // Starts at a fixed, non-null point.
  ManualTickClock();
  explicit ManualTickClock(TimeTicks start);

  TimeTicks NowTicks() const override;
  void Advance(TimeDelta delta);
  void SetNowTicks(TimeTicks now);

 private:
  std::atomic<int64_t> now_us_;
};

// Thread-safe.
class ManualClock final : public Clock {
 public:
  // Starts at 2020-01-01 00:00:00 UTC.
  ManualClock();
  explicit ManualClock(Time start);

  Time Now() const override;
  void Advance(TimeDelta delta);
  void SetNow(Time now);

 private:
  std::atomic<int64_t> now_us_;  // since the Windows epoch
};

// Posting is thread-safe; tasks run only inside RunUntilIdle() and the
// FastForward functions, on the calling thread, in due order (equal due
// times in posting order). Mock time moves only there and in
// AdvanceMockTickClock(). The mock wall clock moves with the tick clock.
// RunsTasksInCurrentSequence() is true on the thread that created it.
// Non-nestable tasks are treated like any other.
class TestMockTimeTaskRunner final : public SingleThreadTaskRunner {
 public:
  TestMockTimeTaskRunner();
  ~TestMockTimeTaskRunner() override;

  // Runs every task that is due now, including ones those tasks post.
  void RunUntilIdle();
  // Runs the tasks due within `delta`, each with the clock set to its due
  // time, then leaves the clock `delta` later than it was.
  void FastForwardBy(TimeDelta delta);
  // Runs tasks (advancing the clock) until none is left. Never ends if a
  // task keeps re-posting itself.
  void FastForwardUntilNoTasksRemain();
  // Moves the clock without running anything.
  void AdvanceMockTickClock(TimeDelta delta);

  TimeTicks NowTicks() const;
  Time Now() const;
  const TickClock* GetMockTickClock() const { return &tick_clock_; }
  const Clock* GetMockClock() const { return &clock_; }

  bool HasPendingTask() const;
  size_t GetPendingTaskCount() const;
  // TimeDelta::Max() if nothing is pending.
  TimeDelta NextPendingTaskDelay() const;
  // Destroys every pending task unrun.
  void ClearPendingTasks();

  bool RunsTasksInCurrentSequence() const override;

 protected:
  bool PostDelayedTaskImpl(const Location& from_here, OnceClosure task, TimeDelta delay,
                           bool nestable) override;

 private:
  static bool LaterThan(const PendingTask& a, const PendingTask& b);
  void ProcessTasksUntil(TimeTicks end, bool advance_to_end);
  void SetNow(TimeTicks now);

  const std::thread::id thread_id_;
  ManualTickClock tick_clock_;
  ManualClock clock_;
  const TimeTicks start_ticks_;
  const Time start_time_;
  mutable std::mutex mutex_;
  std::vector<PendingTask> tasks_;  // min-heap on (due time, posting order)
  uint64_t next_sequence_num_ = 0;
};

// Sets up the process's two named threads for a test: the test's own thread
// becomes the UI thread (with a SingleThreadTaskExecutor) and a real "IO"
// thread is started; both are registered with SetThreadTaskRunner(). The
// destructor stops the IO thread (letting its posted tasks run) and
// unregisters both.
class TestThreadEnvironment {
 public:
  TestThreadEnvironment();
  ~TestThreadEnvironment();
  TestThreadEnvironment(const TestThreadEnvironment&) = delete;
  TestThreadEnvironment& operator=(const TestThreadEnvironment&) = delete;

  // Runs UI tasks until none is ready.
  void RunUntilIdle();
  // Waits for the IO tasks posted so far.
  void FlushIOThread();

  const std::shared_ptr<SingleThreadTaskRunner>& ui_task_runner() const {
    return ui_.task_runner();
  }
  const std::shared_ptr<SingleThreadTaskRunner>& io_task_runner() const {
    return io_.task_runner();
  }

 private:
  SingleThreadTaskExecutor ui_;
  Thread io_{"IO"};
};

}  // namespace platform::base
