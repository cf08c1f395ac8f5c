#include "browser/win/taskbar_controller.h"

#include <utility>

namespace brivanel {

void TaskbarController::RestoreThumbnailToolbarButtons(platform::win::HWND hwnd) {
  if (!thumbnail_buttons_added_) return;
  thumbnail_buttons_added_ = false;
  ApplyThumbnailButtons(hwnd, last_buttons_);
}

bool TaskbarController::HandleThumbnailToolbarClick(uint32_t command_id) {
  auto it = click_callbacks_.find(command_id);
  if (it == click_callbacks_.end() || !it->second) return false;
  // A copy: the callback may replace the buttons (and so this entry).
  const platform::base::RepeatingClosure callback = it->second;
  callback.Run();
  return true;
}

void TaskbarController::ApplyThumbnailButtons(platform::win::HWND,
                                              std::vector<ThumbnailToolbarButton> buttons) {
  if (buttons.size() > kMaxThumbnailButtons) buttons.resize(kMaxThumbnailButtons);
  click_callbacks_.clear();
  for (size_t i = 0; i < buttons.size(); ++i)
    click_callbacks_[kFirstThumbnailCommandId + static_cast<uint32_t>(i)] = buttons[i].clicked;
  last_buttons_ = std::move(buttons);
  thumbnail_buttons_added_ = true;
  ++thumbnail_buttons_applied_;
}

}  // namespace brivanel
