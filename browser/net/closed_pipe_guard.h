// A reply that must come even when the side that owes it goes away: the
// guard rides in the bound state of the callback handed to a backend, and
// when that callback is destroyed unrun (the backend dropped it, as a
// closed pipe would), it posts `on_closed` to the UI thread instead.
#pragma once

#include <utility>

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"

namespace brivanel {

class ClosedPipeGuard {
 public:
  explicit ClosedPipeGuard(platform::base::OnceClosure on_closed)
      : on_closed_(std::move(on_closed)) {}
  ClosedPipeGuard(ClosedPipeGuard&& other) noexcept : on_closed_(std::move(other.on_closed_)) {
    other.on_closed_ = {};
  }
  ClosedPipeGuard& operator=(ClosedPipeGuard&&) = delete;
  ~ClosedPipeGuard() {
    if (!on_closed_) return;
    // Posted, never run inside whatever is destroying the callback.
    if (platform::base::SequencedTaskRunner::HasCurrentDefault())
      platform::base::SequencedTaskRunner::GetCurrentDefault()->PostTask(std::move(on_closed_));
  }
  // The answer came: nothing to do on destruction.
  void Disarm() { on_closed_ = {}; }

 private:
  platform::base::OnceClosure on_closed_;
};

}  // namespace brivanel
