/*
 * Drives a window's taskbar button through the shell's taskbar list: thumbnail buttons, clip,
 * tooltip, progress and overlay icon. The controller makes its list on first use through
 * InitializeTaskbar, keeps it in taskbar_ and releases it when destroyed. Thumbnail buttons carry
 * state between calls: whether they were added, the last list, and the click callbacks by command
 * id, which HandleThumbnailToolbarClick looks up.
 */
#include "browser/win/taskbar_controller.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "browser/win/names.h"
#include "common/api/script_image.h"
#include "platform/base/strings.h"
#include "platform/ui/screen.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;

namespace {

// HrInit has to succeed before the list's other methods may be used. The returned list carries one
// reference, which its holder must release; on failure nothing is left to release.
win::ITaskbarList3* CreateTaskbarList() {
  void* object = nullptr;
  if (win::FAILED(win::CoCreateInstance(win::CLSID_TaskbarList, nullptr,
                                        win::CLSCTX_INPROC_SERVER, win::IID_ITaskbarList3,
                                        &object)) ||
      !object)
    return nullptr;
  auto* list = static_cast<win::ITaskbarList3*>(object);
  if (win::FAILED(list->HrInit())) {
    list->Release();
    return nullptr;
  }
  return list;
}

// Copies `text` into a fixed wide buffer, cut to fit with its terminator.
template <size_t N>
void CopyTip(const std::string& text, win::WCHAR (&out)[N]) {
  // Cut where a character ends: half a surrogate pair would show as junk.
  const std::u16string wide = platform::base::UTF8ToUTF16(text);
  // With N of 4, "abcde" keeps "abc" and the zero takes the last place. A surrogate pair that
  // would straddle the limit is dropped whole.
  const std::u16string_view kept = platform::base::TruncateUTF16AtCodePoint(wide, N - 1);
  std::copy_n(kept.begin(), kept.size(), out);
  out[kept.size()] = 0;
}

}  // namespace

// The list stays null when it cannot be made, which the destructor allows for.
ScopedTaskbarList::ScopedTaskbarList() : list_(CreateTaskbarList()) {}

ScopedTaskbarList::~ScopedTaskbarList() {
  if (list_) list_->Release();
}

TaskbarController::~TaskbarController() {
  if (taskbar_) taskbar_->Release();
}

std::optional<win::DWORD> TaskbarController::ThumbnailFlagFromText(std::string_view text) {
  for (const auto& [name, flag] : kThumbnailButtonFlags)
    if (name == text) return flag;
  return std::nullopt;
}

// A failed attempt leaves the pointer null, so the next call tries again.
bool TaskbarController::InitializeTaskbar() {
  if (!taskbar_) taskbar_ = CreateTaskbarList();
  return taskbar_ != nullptr;
}

// Flags, icons and the taskbar list are all dealt with before the shell is called. An unknown flag
// or a missing list therefore returns false with the earlier buttons, callbacks and kept list
// unchanged. Buttons beyond the maximum are cut off without an error.
bool TaskbarController::SetThumbnailToolbarButtons(win::HWND hwnd,
                                                   std::vector<ThumbnailToolbarButton> buttons) {
  if (buttons.size() > kMaxThumbnailButtons) buttons.resize(kMaxThumbnailButtons);
  std::array<win::THUMBBUTTON, kMaxThumbnailButtons> thumbs{};
  std::vector<win::HICON> icons;
  auto destroy_icons = [&] {
    for (win::HICON icon : icons) win::DestroyIcon(icon);
  };
  for (size_t i = 0; i < kMaxThumbnailButtons; ++i) {
    win::THUMBBUTTON& thumb = thumbs[i];
    // Ids follow the place in the list, and the callback map below uses the same sum; the two must
    // stay in step for clicks to find their button.
    thumb.iId = kFirstThumbnailCommandId + static_cast<uint32_t>(i);
    // The mask tells the shell which fields to read, so the icon and tooltip bits are added only
    // once those fields are filled.
    thumb.dwMask = win::THB_FLAGS;
    if (i >= buttons.size()) {
      // Places after the last button stay, hidden, so a later shorter list
      // can take them away.
      thumb.dwFlags = win::THBF_HIDDEN;
      continue;
    }
    const ThumbnailToolbarButton& button = buttons[i];
    thumb.dwFlags = win::THBF_ENABLED;
    for (const std::string& text : button.flags) {
      const std::optional<win::DWORD> flag = ThumbnailFlagFromText(text);
      if (!flag) {
        destroy_icons();
        return false;
      }
      thumb.dwFlags |= *flag;
    }
    if (const platform::ui::ImageRepresentation* rep =
            button.icon.AsMultiScaleImage().GetNearest(1.0f)) {
      // A button without a usable image or icon still appears, only without its picture.
      if (win::HICON icon = CreateIconFromBitmap(rep->bitmap, static_cast<int32_t>(rep->bitmap.width()),
                                                 static_cast<int32_t>(rep->bitmap.height()))) {
        icons.push_back(icon);
        thumb.hIcon = icon;
        thumb.dwMask |= win::THB_ICON;
      }
    }
    if (!button.tooltip.empty()) {
      thumb.dwMask |= win::THB_TOOLTIP;
      CopyTip(button.tooltip, thumb.szTip);
    }
  }
  if (!InitializeTaskbar()) {
    destroy_icons();
    return false;
  }

  win::HRESULT result;
  if (!thumbnail_buttons_added_) {
    result = taskbar_->ThumbBarAddButtons(hwnd, kMaxThumbnailButtons, thumbs.data());
    // Added or not, later lists update: the shell takes one add per button.
    thumbnail_buttons_added_ = true;
  } else {
    // The full number of places is passed here as in the add, because the shell fixes the number
    // of buttons when they are added.
    result = taskbar_->ThumbBarUpdateButtons(hwnd, kMaxThumbnailButtons, thumbs.data());
  }
  ++thumbnail_buttons_applied_;
  // The shell keeps copies of the icons.
  destroy_icons();

  // From here on the state follows the new list even if the shell refused it, so a later restore
  // applies this list.
  click_callbacks_.clear();
  for (size_t i = 0; i < buttons.size(); ++i)
    click_callbacks_[kFirstThumbnailCommandId + static_cast<uint32_t>(i)] = buttons[i].clicked;
  last_buttons_ = std::move(buttons);
  return win::SUCCEEDED(result);
}

void TaskbarController::RestoreThumbnailToolbarButtons(win::HWND hwnd) {
  if (!thumbnail_buttons_added_) return;
  // With the flag cleared, the call below adds the buttons instead of updating them, as a newly
  // made taskbar button has none to update.
  thumbnail_buttons_added_ = false;
  // A copy: setting the list replaces the kept one.
  SetThumbnailToolbarButtons(hwnd, last_buttons_);
}

bool TaskbarController::HandleThumbnailToolbarClick(uint32_t command_id) {
  auto it = click_callbacks_.find(command_id);
  // A button without a callback counts as unhandled, like an unknown id.
  if (it == click_callbacks_.end() || !it->second) return false;
  // A copy: the callback may replace the buttons (and so this entry).
  const platform::base::RepeatingClosure callback = it->second;
  callback.Run();
  return true;
}

bool TaskbarController::SetThumbnailClip(win::HWND hwnd, const platform::ui::Rect& clip) {
  if (!InitializeTaskbar()) return false;
  // A clip without area takes the clip away: a null rectangle makes the thumbnail show the whole
  // window again.
  if (clip.width() == 0 || clip.height() == 0)
    return win::SUCCEEDED(taskbar_->SetThumbnailClip(hwnd, nullptr));
  // The scale of the display that holds the window.
  const platform::ui::Screen* screen = platform::ui::Screen::GetScreen();
  win::RECT window{};
  win::GetWindowRect(hwnd, &window);
  const platform::ui::Rect window_dip = screen->ScreenToDIPRect(
      platform::ui::Rect(window.left, window.top, window.right - window.left,
                         window.bottom - window.top));
  const platform::ui::Rect pixels = platform::ui::Screen::DIPToScreenRect(
      screen->GetDisplayMatching(window_dip), clip);
  // A RECT holds edges, not a size, hence right() and bottom().
  win::RECT rect{pixels.x(), pixels.y(), pixels.right(), pixels.bottom()};
  return win::SUCCEEDED(taskbar_->SetThumbnailClip(hwnd, &rect));
}

bool TaskbarController::SetThumbnailTooltip(win::HWND hwnd, const std::string& tooltip) {
  if (!InitializeTaskbar()) return false;
  const std::u16string wide = platform::base::UTF8ToUTF16(tooltip);
  return win::SUCCEEDED(taskbar_->SetThumbnailTooltip(hwnd, wide.c_str()));
}

bool TaskbarController::ShowProgress(win::HWND hwnd, double progress, int32_t mode) {
  if (!InitializeTaskbar()) return false;
  // This test comes first, so a progress above 1 is indeterminate whatever the mode, even
  // kProgressNone.
  if (progress > 1.0 || mode == kProgressIndeterminate)
    return win::SUCCEEDED(taskbar_->SetProgressState(hwnd, win::TBPF_INDETERMINATE));
  // Not a number is no progress, never a value.
  if (!(progress >= 0.0) || mode == kProgressNone)
    return win::SUCCEEDED(taskbar_->SetProgressState(hwnd, win::TBPF_NOPROGRESS));
  // The value first: it moves the button to the normal state, which the
  // state below then replaces.
  const auto completed = static_cast<win::ULONGLONG>(progress * 100);
  // The value counts out of 100 with the fraction cut off: 0.456 becomes 45, and 1.0 becomes 100.
  const bool value_set = win::SUCCEEDED(taskbar_->SetProgressValue(hwnd, completed, 100));
  win::TBPFLAG state = win::TBPF_NORMAL;
  if (mode == kProgressError)
    state = win::TBPF_ERROR;
  else if (mode == kProgressPaused)
    state = win::TBPF_PAUSED;
  // The state is sent even if the value was refused; the answer is true only if both were taken.
  const bool state_set = win::SUCCEEDED(taskbar_->SetProgressState(hwnd, state));
  return value_set && state_set;
}

bool TaskbarController::ApplyOverlayIcon(win::HWND hwnd, const platform::ui::Bitmap& bitmap,
                                         const std::string& description) {
  if (!InitializeTaskbar()) return false;
  const std::u16string wide = platform::base::UTF8ToUTF16(description);
  // An empty bitmap removes the overlay, and the description is then not used.
  if (bitmap.empty()) return win::SUCCEEDED(taskbar_->SetOverlayIcon(hwnd, nullptr, nullptr));
  const win::HICON icon = CreateIconFromBitmap(bitmap, kOverlayIconSize, kOverlayIconSize);
  if (!icon) return false;
  const win::HRESULT result = taskbar_->SetOverlayIcon(hwnd, icon, wide.c_str());
  // The shell keeps a copy.
  win::DestroyIcon(icon);
  return win::SUCCEEDED(result);
}

}  // namespace brivanel
