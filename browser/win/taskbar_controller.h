// The Windows taskbar state of one window: its thumbnail toolbar buttons and
// their click callbacks. Held by value in each views host window and
// destroyed with it. What reaches the shell itself (the taskbar list's
// buttons, clip, tooltip, progress, overlay icon) comes with the taskbar's
// own support; here is what the window's messages need: the buttons set
// again when the taskbar is made anew, and a button's click.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/ui/image.h"
#include "platform/win/types.h"

namespace brivanel {

struct ThumbnailToolbarButton {
  std::string tooltip;
  platform::ui::Image icon;
  std::vector<std::string> flags;
  platform::base::RepeatingClosure clicked;
};

class TaskbarController {
 public:
  // At most this many buttons; the first has this command id, the next ones
  // follow it.
  static constexpr size_t kMaxThumbnailButtons = 7;
  static constexpr uint32_t kFirstThumbnailCommandId = 40001;

  TaskbarController() = default;
  TaskbarController(const TaskbarController&) = delete;
  TaskbarController& operator=(const TaskbarController&) = delete;

  // After the taskbar button was made anew: when buttons were added
  // before, they are set again (the shell forgot them).
  void RestoreThumbnailToolbarButtons(platform::win::HWND hwnd);
  // Runs the click callback of `command_id`; false when it has none.
  bool HandleThumbnailToolbarClick(uint32_t command_id);

  bool thumbnail_buttons_added() const { return thumbnail_buttons_added_; }
  // Hiding a window removes its taskbar button and the buttons with it.
  void set_thumbnail_buttons_added(bool added) { thumbnail_buttons_added_ = added; }
  // How many times a button list was applied.
  int thumbnail_buttons_applied() const { return thumbnail_buttons_applied_; }

  // Takes `buttons` as the window's thumbnail toolbar (the first
  // kMaxThumbnailButtons), as if added to its taskbar button.
  void SetThumbnailButtonsForTesting(platform::win::HWND hwnd,
                                     std::vector<ThumbnailToolbarButton> buttons) {
    ApplyThumbnailButtons(hwnd, std::move(buttons));
  }

 private:
  void ApplyThumbnailButtons(platform::win::HWND hwnd, std::vector<ThumbnailToolbarButton> buttons);

  bool thumbnail_buttons_added_ = false;
  int thumbnail_buttons_applied_ = 0;
  std::vector<ThumbnailToolbarButton> last_buttons_;
  std::map<uint32_t, platform::base::RepeatingClosure> click_callbacks_;
};

}  // namespace brivanel
