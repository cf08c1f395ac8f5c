// A flag that threads can wait for: one thread Signal()s, others Wait().
// With ResetPolicy::kAutomatic a successful wait resets the event, so each
// Signal() releases one waiter; with kManual it stays signaled until Reset().
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/base/time.h"

namespace platform::base {

class WaitableEvent {
 public:
  enum class ResetPolicy { kManual, kAutomatic };
  enum class InitialState { kNotSignaled, kSignaled };

  explicit WaitableEvent(ResetPolicy policy = ResetPolicy::kManual,
                         InitialState initial = InitialState::kNotSignaled);
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  void Signal();
  void Reset();
  // On an automatic event, a true answer consumes the signal.
  bool IsSignaled();
  void Wait();
  // Returns whether the event was signaled within `timeout`.
  bool TimedWait(TimeDelta timeout);

 private:
  const ResetPolicy policy_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signaled_;
};

}  // namespace platform::base
