#include "browser/win/app_window_tree_host.h"

#include <limits>

#include "browser/ui/host_window_views.h"
#include "browser/win/dark_mode.h"
#include "platform/win/backend.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;

namespace {

int32_t SaturatingAdd(int32_t a, int32_t b) {
  const int64_t sum = static_cast<int64_t>(a) + b;
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}

}  // namespace

AppWindowTreeHost::AppWindowTreeHost(HostWindowViews* host_window,
                                     platform::views::NativeWidgetDelegate* delegate)
    : DesktopWindowTreeHost(delegate), host_window_(host_window) {}

AppWindowTreeHost::~AppWindowTreeHost() {
  // A window torn down with its host never sends us WM_DESTROY.
  if (observing_theme_) platform::ui::NativeTheme::GetInstance()->RemoveObserver(this);
  host_window_ = nullptr;
}

bool AppWindowTreeHost::PreHandleMSG(win::UINT message, win::WPARAM w_param, win::LPARAM l_param,
                                     win::LRESULT* result) {
  if (SupportsImmersiveDarkMode()) {
    if (message == win::WM_NCCREATE) {
      ApplyImmersiveDarkMode(hwnd());
      if (!observing_theme_) {
        platform::ui::NativeTheme::GetInstance()->AddObserver(this);
        observing_theme_ = true;
      }
    } else if (message == win::WM_DESTROY && observing_theme_) {
      platform::ui::NativeTheme::GetInstance()->RemoveObserver(this);
      observing_theme_ = false;
    }
  }
  if (!host_window_) return DesktopWindowTreeHost::PreHandleMSG(message, w_param, l_param, result);
  return host_window_->PreHandleMessage(message, w_param, l_param, result);
}

bool AppWindowTreeHost::IsMaximizedFrameless() const {
  return host_window_ && !host_window_->has_frame() && host_window_->IsMaximized();
}

bool AppWindowTreeHost::GetDwmFrameInsets(platform::ui::Insets* insets) const {
  if (!IsMaximizedFrameless()) return false;
  *insets = platform::ui::Insets();
  return true;
}

bool AppWindowTreeHost::GetClientAreaInsets(platform::ui::Insets* insets) const {
  // Where the window system draws frames outside the windows, a maximized
  // window has no sizing frame beyond the screen to take back.
  if (!IsMaximizedFrameless() || win::GetWindowBackend()->FramesOutsideWindows()) return false;
  // The main display's metrics, whichever display holds the window.
  const int32_t thickness = SaturatingAdd(win::GetSystemMetrics(win::SM_CXSIZEFRAME),
                                          win::GetSystemMetrics(win::SM_CXPADDEDBORDER));
  *insets = platform::ui::Insets::TLBR(thickness, thickness, thickness, thickness);
  return true;
}

bool AppWindowTreeHost::UsesWindowControlsOverlay() const {
  return host_window_ && host_window_->title_bar_style() == TitleBarStyle::kHidden &&
         host_window_->title_bar_overlay();
}

bool AppWindowTreeHost::ShouldPaintAsActive() const {
  if (forcing_paint_as_active_) return forced_paint_as_active_;
  return DesktopWindowTreeHost::ShouldPaintAsActive();
}

bool AppWindowTreeHost::ShouldContentsBeTransparent() const {
  if (!host_window_) return DesktopWindowTreeHost::ShouldContentsBeTransparent();
  return host_window_->GetOpacity() < 1.0 || host_window_->IsTranslucent();
}

void AppWindowTreeHost::OnNativeThemeUpdated(platform::ui::NativeTheme* theme) {
  const win::HWND window = hwnd();
  ApplyImmersiveDarkMode(window);
  if (GetWindowsVersionValue() > kWindowsVersion11_21H2) return;
  // Older releases repaint the caption in the new colours only on a change
  // of activation: send one, painted as inactive, and let the next real one
  // put it right.
  const platform::base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  forced_paint_as_active_ = false;
  forcing_paint_as_active_ = true;
  win::SendMessageW(window, win::WM_NCACTIVATE, win::GetActiveWindow() != window ? 1 : 0, 0);
  if (!self) return;
  forcing_paint_as_active_ = false;
  DesktopWindowTreeHost::OnNativeThemeUpdated(theme);
}

}  // namespace brivanel
