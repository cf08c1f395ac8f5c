/*
 * Keeps one boolean under a mutex and pairs it with a condition variable, so a signal sent before
 * anyone waits is remembered rather than lost. Signals do not add up: two in a row before a wait
 * count as one. Automatic events clear the flag under the lock that saw it set, so two waiters
 * cannot consume the same signal.
 */
#include "platform/base/waitable_event.h"

#include <algorithm>
#include <chrono>

namespace platform::base {

WaitableEvent::WaitableEvent(ResetPolicy policy, InitialState initial)
    : policy_(policy), signaled_(initial == InitialState::kSignaled) {}

void WaitableEvent::Signal() {
  std::lock_guard<std::mutex> lock(mutex_);
  signaled_ = true;
  if (policy_ == ResetPolicy::kAutomatic) {
    cv_.notify_one();
  } else {
    cv_.notify_all();
  }
}

void WaitableEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  signaled_ = false;
}

bool WaitableEvent::IsSignaled() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool was = signaled_;
  if (policy_ == ResetPolicy::kAutomatic) signaled_ = false;
  return was;
}

void WaitableEvent::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return signaled_; });
  if (policy_ == ResetPolicy::kAutomatic) signaled_ = false;
}

bool WaitableEvent::TimedWait(TimeDelta timeout) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The maximum delta means no deadline and takes the untimed wait, because adding so large a
  // duration to the clock could overflow.
  if (timeout.is_max()) {
    cv_.wait(lock, [this] { return signaled_; });
  } else if (!cv_.wait_for(lock, std::chrono::microseconds(std::max<int64_t>(0, timeout.InMicroseconds())),
                           [this] { return signaled_; })) {
    // A zero or negative timeout still tests the flag once before ending here.
    return false;
  }
  if (policy_ == ResetPolicy::kAutomatic) signaled_ = false;
  return true;
}

}  // namespace platform::base
