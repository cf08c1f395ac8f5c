/*
 * Lets tests control time and decide when posted tasks run. Posting stamps a task with a due time
 * and a sequence number and puts it in a heap under a lock; the run and fast-forward calls share
 * one loop that takes the earliest task, moves the mock clocks up to its due time and runs it on
 * the calling thread. The tick clock and the wall clock are moved together. The environment at the
 * end instead starts an I/O thread and registers runners for the UI and I/O roles.
 */
#include "platform/base/test_task_runner.h"

#include <algorithm>

#include "platform/base/logging.h"

namespace platform::base {

namespace {

// Far from zero, so that code subtracting delays from "now" stays positive.
constexpr TimeTicks kMockStartTicks = TimeTicks() + Days(1);
constexpr Time kMockStartTime = Time::FromUnixMicros(INT64_C(1577836800) * kMicrosecondsPerSecond);

}  // namespace

ManualTickClock::ManualTickClock() : ManualTickClock(kMockStartTicks) {}

ManualTickClock::ManualTickClock(TimeTicks start)
    : now_us_(start.since_origin().InMicroseconds()) {}

TimeTicks ManualTickClock::NowTicks() const {
  return TimeTicks() + Microseconds(now_us_.load(std::memory_order_acquire));
}

void ManualTickClock::Advance(TimeDelta delta) {
  CHECK(!delta.is_negative()) << "the monotonic clock does not go back";
  now_us_.fetch_add(delta.InMicroseconds(), std::memory_order_acq_rel);
}

void ManualTickClock::SetNowTicks(TimeTicks now) {
  now_us_.store(now.since_origin().InMicroseconds(), std::memory_order_release);
}

ManualClock::ManualClock() : ManualClock(kMockStartTime) {}

ManualClock::ManualClock(Time start)
    : now_us_(start.ToDeltaSinceWindowsEpoch().InMicroseconds()) {}

Time ManualClock::Now() const {
  return Time::FromDeltaSinceWindowsEpoch(Microseconds(now_us_.load(std::memory_order_acquire)));
}

void ManualClock::Advance(TimeDelta delta) {
  now_us_.fetch_add(delta.InMicroseconds(), std::memory_order_acq_rel);
}

void ManualClock::SetNow(Time now) {
  now_us_.store(now.ToDeltaSinceWindowsEpoch().InMicroseconds(), std::memory_order_release);
}

TestMockTimeTaskRunner::TestMockTimeTaskRunner()
    : thread_id_(std::this_thread::get_id()),
      start_ticks_(tick_clock_.NowTicks()),
      start_time_(clock_.Now()) {}

TestMockTimeTaskRunner::~TestMockTimeTaskRunner() = default;

// The heap functions keep the greatest element in front, so the comparison is reversed to put the
// earliest there. Of tasks 3 and 5 with equal due times, 5 counts as later, so 3 runs first.
bool TestMockTimeTaskRunner::LaterThan(const PendingTask& a, const PendingTask& b) {
  if (a.delayed_run_time != b.delayed_run_time) return a.delayed_run_time > b.delayed_run_time;
  return a.sequence_num > b.sequence_num;
}

bool TestMockTimeTaskRunner::PostDelayedTaskImpl(const Location& from_here, OnceClosure task,
                                                 TimeDelta delay, bool nestable) {
  CHECK(task) << "posting a null task";
  std::lock_guard<std::mutex> lock(mutex_);
  // Every task gets a due time, so that immediate ones order with delayed
  // ones that are already due.
  PendingTask pending(from_here, std::move(task),
                      tick_clock_.NowTicks() + std::max(delay, TimeDelta()), nestable);
  pending.sequence_num = next_sequence_num_++;
  tasks_.push_back(std::move(pending));
  std::push_heap(tasks_.begin(), tasks_.end(), &LaterThan);
  return true;
}

// The lock is released before a task runs, so the task may post more, and those due by the end run
// in this same call. With an end 10 ms ahead, a task that runs at 4 ms and reposts itself with a 5
// ms delay runs again at 9 ms; the next, due at 14 ms, stays queued.
void TestMockTimeTaskRunner::ProcessTasksUntil(TimeTicks end, bool advance_to_end) {
  for (;;) {
    PendingTask task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty() || tasks_.front().delayed_run_time > end) break;
      std::pop_heap(tasks_.begin(), tasks_.end(), &LaterThan);
      task = std::move(tasks_.back());
      tasks_.pop_back();
    }
    // A task already overdue, as after AdvanceMockTickClock, runs at the present time, so the
    // clock does not go back.
    if (task.delayed_run_time > NowTicks()) SetNow(task.delayed_run_time);
    std::move(task.task).Run();
  }
  if (advance_to_end && end > NowTicks()) SetNow(end);
}

void TestMockTimeTaskRunner::SetNow(TimeTicks now) {
  tick_clock_.SetNowTicks(now);
  clock_.SetNow(start_time_ + (now - start_ticks_));
}

void TestMockTimeTaskRunner::RunUntilIdle() { ProcessTasksUntil(NowTicks(), false); }

void TestMockTimeTaskRunner::FastForwardBy(TimeDelta delta) {
  CHECK(!delta.is_negative()) << "mock time does not go back";
  ProcessTasksUntil(NowTicks() + delta, true);
}

// Leaves the clock at the last due time reached, not at the maximum. A task that keeps reposting
// itself would keep this from returning.
void TestMockTimeTaskRunner::FastForwardUntilNoTasksRemain() {
  ProcessTasksUntil(TimeTicks::Max(), false);
}

void TestMockTimeTaskRunner::AdvanceMockTickClock(TimeDelta delta) {
  CHECK(!delta.is_negative()) << "mock time does not go back";
  SetNow(NowTicks() + delta);
}

TimeTicks TestMockTimeTaskRunner::NowTicks() const { return tick_clock_.NowTicks(); }

Time TestMockTimeTaskRunner::Now() const { return clock_.Now(); }

bool TestMockTimeTaskRunner::HasPendingTask() const { return GetPendingTaskCount() > 0; }

size_t TestMockTimeTaskRunner::GetPendingTaskCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

TimeDelta TestMockTimeTaskRunner::NextPendingTaskDelay() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return TimeDelta::Max();
  return std::max(tasks_.front().delayed_run_time - tick_clock_.NowTicks(), TimeDelta());
}

void TestMockTimeTaskRunner::ClearPendingTasks() {
  // Declared before the lock so that it is destroyed after the unlock: destroying a task's bound
  // arguments may post here again, which would deadlock on a held mutex.
  std::vector<PendingTask> dropped;
  std::lock_guard<std::mutex> lock(mutex_);
  dropped.swap(tasks_);
}

bool TestMockTimeTaskRunner::RunsTasksInCurrentSequence() const {
  return std::this_thread::get_id() == thread_id_;
}

TestThreadEnvironment::TestThreadEnvironment() {
  io_.Start();
  SetThreadTaskRunner(ThreadId::kUI, ui_.task_runner());
  SetThreadTaskRunner(ThreadId::kIO, io_.task_runner());
}

TestThreadEnvironment::~TestThreadEnvironment() {
  // Stopped while both runners are still registered, so work finishing on the I/O thread can still
  // look them up.
  io_.Stop();
  SetThreadTaskRunner(ThreadId::kIO, nullptr);
  SetThreadTaskRunner(ThreadId::kUI, nullptr);
}

void TestThreadEnvironment::RunUntilIdle() { RunLoop().RunUntilIdle(); }

void TestThreadEnvironment::FlushIOThread() { io_.FlushForTesting(); }

}  // namespace platform::base
