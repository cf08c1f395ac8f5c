#include "platform/base/timer.h"

#include "platform/base/logging.h"

namespace platform::base {

namespace internal {

TimerBase::~TimerBase() { Stop(); }

void TimerBase::Stop() {
  running_ = false;
  weak_factory_.InvalidateWeakPtrs();
}

void TimerBase::SetTaskRunner(std::shared_ptr<SequencedTaskRunner> runner) {
  CHECK(!running_) << "changing the task runner of a running timer";
  runner_ = std::move(runner);
}

void TimerBase::Schedule() {
  if (!runner_) runner_ = SequencedTaskRunner::GetCurrentDefault();
  weak_factory_.InvalidateWeakPtrs();
  // A runner that has shut down will never run the task.
  running_ = runner_->PostDelayedTask(
      FROM_HERE, BindOnce(&TimerBase::Fire, weak_factory_.GetWeakPtr()), delay_);
}

void TimerBase::Fire() {
  // Only the latest scheduled run is still bound, so this is it.
  OnFire();
}

}  // namespace internal

void OneShotTimer::Start(TimeDelta delay, OnceClosure task) {
  CHECK(task);
  delay_ = delay;
  task_ = std::move(task);
  Schedule();
}

void OneShotTimer::FireNow() {
  if (!running_) return;
  Stop();
  OnFire();
}

void OneShotTimer::OnFire() {
  running_ = false;
  // Moved out first: the task may destroy or restart this timer.
  OnceClosure task = std::move(task_);
  std::move(task).Run();
}

void RepeatingTimer::Start(TimeDelta delay, RepeatingClosure task) {
  CHECK(task);
  delay_ = delay;
  task_ = std::move(task);
  Schedule();
}

void RepeatingTimer::Reset() {
  CHECK(task_) << "Reset() before Start()";
  Schedule();
}

void RepeatingTimer::OnFire() {
  // Schedule the next run before this one, so that the task can stop the
  // timer; a copy of the task, so that it can destroy the timer.
  Schedule();
  RepeatingClosure task = task_;
  task.Run();
}

}  // namespace platform::base
