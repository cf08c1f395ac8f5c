// Timers on a sequence: OneShotTimer runs a task once after a delay,
// RepeatingTimer runs one every `delay` until stopped.
//
// A timer belongs to the sequence it is started on: Start(), Stop() and
// destruction happen there, and the task runs there. Stopping or destroying
// a timer cancels the pending run for good; restarting it replaces the
// pending run. The task may stop, restart or destroy its own timer.
//
// By default a timer posts to SequencedTaskRunner::GetCurrentDefault() at
// Start(); SetTaskRunner() picks another runner of the same sequence (a
// TestMockTimeTaskRunner in tests).
#pragma once

#include <memory>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"

namespace platform::base {

namespace internal {

class TimerBase {
 public:
  TimerBase(const TimerBase&) = delete;
  TimerBase& operator=(const TimerBase&) = delete;

  void Stop();
  bool IsRunning() const { return running_; }
  TimeDelta GetCurrentDelay() const { return delay_; }
  // Before Start(); the runner must run tasks on this sequence.
  void SetTaskRunner(std::shared_ptr<SequencedTaskRunner> runner);

 protected:
  TimerBase() = default;
  ~TimerBase();

  // Posts the run `delay_` from now, cancelling any earlier one.
  void Schedule();
  virtual void OnFire() = 0;

  bool running_ = false;
  TimeDelta delay_;

 private:
  void Fire();

  std::shared_ptr<SequencedTaskRunner> runner_;
  WeakPtrFactory<TimerBase> weak_factory_{this};
};

}  // namespace internal

class OneShotTimer final : public internal::TimerBase {
 public:
  OneShotTimer() = default;
  ~OneShotTimer() = default;

  // Runs `task` once, `delay` from now. Restarting drops the earlier task.
  void Start(TimeDelta delay, OnceClosure task);
  // Runs the task now, if running; the timer stops.
  void FireNow();

 private:
  void OnFire() override;

  OnceClosure task_;
};

class RepeatingTimer final : public internal::TimerBase {
 public:
  RepeatingTimer() = default;
  ~RepeatingTimer() = default;

  // Runs `task` every `delay` (from each run's start) until stopped.
  void Start(TimeDelta delay, RepeatingClosure task);
  // Restarts the wait for the next run with the same delay and task.
  void Reset();

 private:
  void OnFire() override;

  RepeatingClosure task_;
};

}  // namespace platform::base
