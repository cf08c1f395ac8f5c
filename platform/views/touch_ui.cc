/*
 * Combines a mode and a tablet flag into one on/off answer; both setters go through Change(),
 * which runs the registered callbacks when that answer flips.
 */
#include "platform/views/touch_ui.h"

#include <vector>

namespace platform::views {

// Erasing an id that ResetForTesting() already dropped does nothing, and ids are not reused, since
// the reset leaves next_id_ alone.
TouchUiController::Subscription::~Subscription() { TouchUiController::Get()->callbacks_.erase(id_); }

TouchUiController* TouchUiController::Get() {
  static TouchUiController* controller = new TouchUiController();
  return controller;
}

bool TouchUiController::touch_ui() const {
  return mode_ == kTouchUiEnabled || (mode_ == kTouchUiAuto && tablet_mode_);
}

void TouchUiController::SetTouchUiMode(int32_t mode) { Change(mode, tablet_mode_); }
void TouchUiController::SetTabletMode(bool tablet) { Change(mode_, tablet); }

void TouchUiController::Change(int32_t mode, bool tablet) {
  const bool was = touch_ui();
  mode_ = mode;
  tablet_mode_ = tablet;
  // With mode 2 a tablet flip ends here; with mode 1 it goes on to notify.
  if (touch_ui() == was) return;
  // A subscriber may end its own or another's subscription meanwhile.
  std::vector<uint64_t> ids;
  for (const auto& [id, callback] : callbacks_) ids.push_back(id);
  for (uint64_t id : ids) {
    auto it = callbacks_.find(id);
    if (it == callbacks_.end()) continue;
    // A copy is run because ending its own subscription erases the stored closure while it runs.
    base::RepeatingClosure callback = it->second;
    callback.Run();
  }
}

std::unique_ptr<TouchUiController::Subscription> TouchUiController::RegisterCallback(
    base::RepeatingClosure callback) {
  const uint64_t id = next_id_++;
  callbacks_[id] = std::move(callback);
  return std::unique_ptr<Subscription>(new Subscription(id));
}

void TouchUiController::ResetForTesting() {
  mode_ = kTouchUiDisabled;
  tablet_mode_ = false;
  callbacks_.clear();
}

}  // namespace platform::views
