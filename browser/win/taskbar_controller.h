// The Windows taskbar state of one window: its thumbnail toolbar buttons and
// their click callbacks, thumbnail clip and tooltip, progress and overlay
// icon, reached through the shell's taskbar list (ITaskbarList3). Held by
// value in each views host window and destroyed with it, releasing the
// taskbar list it made on first use.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/callback.h"
#include "platform/ui/geometry.h"
#include "platform/ui/image.h"
#include "platform/win/taskbar.h"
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
  static_assert(kMaxThumbnailButtons == platform::win::kMaxThumbnailButtons);
  // The side of an overlay icon, in pixels.
  static constexpr int32_t kOverlayIconSize = 16;

  // Progress modes.
  static constexpr int32_t kProgressNone = 0;
  static constexpr int32_t kProgressIndeterminate = 1;
  static constexpr int32_t kProgressError = 2;
  static constexpr int32_t kProgressPaused = 3;
  static constexpr int32_t kProgressNormal = 4;

  TaskbarController() = default;
  ~TaskbarController();
  TaskbarController(const TaskbarController&) = delete;
  TaskbarController& operator=(const TaskbarController&) = delete;

  // The button flags a flag text names; nothing for a text that names
  // none (compared exactly).
  static std::optional<platform::win::DWORD> ThumbnailFlagFromText(std::string_view text);

  // Applies the first kMaxThumbnailButtons buttons to the window's
  // thumbnail (places without a button hidden) and keeps their click
  // callbacks. False for an unknown flag text (nothing changes), when the
  // taskbar list cannot be had, or when the shell refuses.
  bool SetThumbnailToolbarButtons(platform::win::HWND hwnd,
                                  std::vector<ThumbnailToolbarButton> buttons);
  // After the taskbar button was made anew: when buttons were added
  // before, they are set again (the shell forgot them).
  void RestoreThumbnailToolbarButtons(platform::win::HWND hwnd);
  // Runs the click callback of `command_id`; false when it has none.
  bool HandleThumbnailToolbarClick(uint32_t command_id);

  // `clip` (DIP) in pixels of the window's display; an empty one clears the
  // clip.
  bool SetThumbnailClip(platform::win::HWND hwnd, const platform::ui::Rect& clip);
  bool SetThumbnailTooltip(platform::win::HWND hwnd, const std::string& tooltip);
  // `progress` above 1 or mode kProgressIndeterminate: indeterminate;
  // below 0 (or not a number) or kProgressNone: no progress; otherwise the
  // value out of 100 in the mode's state (normal for any other mode).
  bool ShowProgress(platform::win::HWND hwnd, double progress, int32_t mode);
  // A 16 x 16 icon of `bitmap` with `description`; an empty bitmap clears
  // the overlay.
  bool ApplyOverlayIcon(platform::win::HWND hwnd, const platform::ui::Bitmap& bitmap,
                        const std::string& description);

  bool thumbnail_buttons_added() const { return thumbnail_buttons_added_; }
  // Hiding a window removes its taskbar button and the buttons with it.
  void set_thumbnail_buttons_added(bool added) { thumbnail_buttons_added_ = added; }
  // How many times a button list reached the shell.
  int thumbnail_buttons_applied() const { return thumbnail_buttons_applied_; }
  bool has_taskbar_list() const { return taskbar_ != nullptr; }

  void SetThumbnailButtonsForTesting(platform::win::HWND hwnd,
                                     std::vector<ThumbnailToolbarButton> buttons) {
    SetThumbnailToolbarButtons(hwnd, std::move(buttons));
  }

 private:
  // The taskbar list, made and initialised on first use; false (and none
  // kept) when either fails.
  bool InitializeTaskbar();

  platform::win::ITaskbarList3* taskbar_ = nullptr;
  bool thumbnail_buttons_added_ = false;
  int thumbnail_buttons_applied_ = 0;
  std::vector<ThumbnailToolbarButton> last_buttons_;
  std::map<uint32_t, platform::base::RepeatingClosure> click_callbacks_;
};

// A taskbar list for one call: made, initialised, released at the end of
// the scope. Empty when making or initialising it fails.
class ScopedTaskbarList {
 public:
  ScopedTaskbarList();
  ~ScopedTaskbarList();
  ScopedTaskbarList(const ScopedTaskbarList&) = delete;
  ScopedTaskbarList& operator=(const ScopedTaskbarList&) = delete;

  platform::win::ITaskbarList3* get() const { return list_; }
  platform::win::ITaskbarList3* operator->() const { return list_; }
  explicit operator bool() const { return list_ != nullptr; }

 private:
  platform::win::ITaskbarList3* list_ = nullptr;
};

}  // namespace brivanel
