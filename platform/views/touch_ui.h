// The process's touch-UI mode: whether controls lay themselves out for
// touch. Mode 2 is on, mode 1 follows the tablet state, any other mode is
// off. Subscribers hear each change of the answer (not of the mode alone).
// The UI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "platform/base/callback.h"

namespace platform::views {

class TouchUiController {
 public:
  static constexpr int32_t kTouchUiDisabled = 0;
  static constexpr int32_t kTouchUiAuto = 1;
  static constexpr int32_t kTouchUiEnabled = 2;

  // Ends its subscription when destroyed, also from inside a notification.
  class Subscription {
   public:
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

   private:
    friend class TouchUiController;
    explicit Subscription(uint64_t id) : id_(id) {}
    uint64_t id_;
  };

  static TouchUiController* Get();

  bool touch_ui() const;
  int32_t mode() const { return mode_; }
  bool tablet_mode() const { return tablet_mode_; }
  void SetTouchUiMode(int32_t mode);
  void SetTabletMode(bool tablet);

  [[nodiscard]] std::unique_ptr<Subscription> RegisterCallback(base::RepeatingClosure callback);

  // Off, not a tablet, no subscribers.
  void ResetForTesting();

 private:
  TouchUiController() = default;
  void Change(int32_t mode, bool tablet);

  int32_t mode_ = kTouchUiDisabled;
  bool tablet_mode_ = false;
  uint64_t next_id_ = 1;
  std::map<uint64_t, base::RepeatingClosure> callbacks_;
};

}  // namespace platform::views
