// The views window's appearance and its place in the shell: z-order
// levels, flashing, the taskbar button, background colour and material,
// shadow, opacity, click-through, capture exclusion, focusability, the
// menu, the owner window, icons and the native handles. Most of it changes
// the window's Windows styles directly.
#include <algorithm>
#include <cmath>

#include "browser/ui/host_window_views.h"
#include "browser/ui/names.h"
#include "browser/win/dark_mode.h"
#include "platform/base/logging.h"
#include "platform/win/shell.h"
#include "platform/win/shim.h"
#include "platform/win/taskbar.h"

namespace brivanel {

namespace views = platform::views;
namespace win = platform::win;
namespace ui = platform::ui;

namespace {

// The first release whose desktop window manager takes a system backdrop
// (11 22H2) is the one after this value.
constexpr int32_t kWindowsVersionBeforeBackdrops = 22;

// System backdrop types (DWMWA_SYSTEMBACKDROP_TYPE).
constexpr win::DWORD kBackdropAuto = 0;
constexpr win::DWORD kBackdropNone = 1;
constexpr win::DWORD kBackdropMainWindow = 2;
constexpr win::DWORD kBackdropTransientWindow = 3;
constexpr win::DWORD kBackdropTabbedWindow = 4;
// Border colours (DWMWA_BORDER_COLOR).
constexpr win::DWORD kBorderColorNone = 0xFFFFFFFE;
constexpr win::DWORD kBorderColorDefault = 0xFFFFFFFF;

constexpr int kShadowElevation = 8;

bool KeepsBehindTaskbar(const std::string& level) {
  return std::find(kBehindTaskbarLevels.begin(), kBehindTaskbarLevels.end(), level) !=
         kBehindTaskbarLevels.end();
}

// An ARGB colour as a COLORREF (0x00BBGGRR); alpha is dropped.
win::COLORREF ColorrefFromArgb(uint32_t color) {
  return ((color >> 16) & 0xFFu) | (color & 0xFF00u) | ((color & 0xFFu) << 16);
}

}  // namespace

win::DWORD HostWindowViews::BackdropTypeForMaterial(const std::string& material) {
  if (material == kNoBackgroundMaterial) return kBackdropNone;
  if (material == kMicaMaterial) return kBackdropMainWindow;
  if (material == kAcrylicMaterial) return kBackdropTransientWindow;
  if (material == kTabbedMaterial) return kBackdropTabbedWindow;
  return kBackdropAuto;
}

// ---- Z-order -------------------------------------------------------------------------------

void HostWindowViews::SetAlwaysOnTop(bool on_top, const std::string& level,
                                     int32_t /*relative_level*/) {
  views::Widget* widget = GetWidget();
  const views::ZOrderLevel previous = widget->GetZOrderLevel();
  const views::ZOrderLevel updated =
      on_top ? views::ZOrderLevel::kFloatingWindow : views::ZOrderLevel::kNormal;
  widget->SetZOrderLevel(updated);

  behind_taskbar_ = updated != views::ZOrderLevel::kNormal && KeepsBehindTaskbar(level);
  if (behind_taskbar_) {
    const win::HWND taskbar = win::FindWindowW(win::kTaskbarClassName, nullptr);
    win::SetWindowPos(GetAcceleratedWidget(), taskbar, 0, 0, 0, 0,
                      win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOACTIVATE);
  }
  if (updated != previous) NotifyWindowAlwaysOnTopChanged();
}

int32_t HostWindowViews::GetZOrderLevel() const {
  return static_cast<int32_t>(GetWidget()->GetZOrderLevel());
}

// ---- Taskbar button and flashing -----------------------------------------------------------

void HostWindowViews::FlashFrame(bool flash) {
  if (flash) {
    GetWidget()->FlashFrame(true);
    return;
  }
  win::FLASHWINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = GetAcceleratedWidget();
  info.dwFlags = win::FLASHW_STOP;
  win::FlashWindowEx(&info);
}

void HostWindowViews::SetSkipTaskbar(bool skip) {
  ScopedTaskbarList taskbar;
  if (!taskbar) return;
  const win::HWND hwnd = GetAcceleratedWidget();
  if (skip) {
    taskbar->DeleteTab(hwnd);
  } else {
    taskbar->AddTab(hwnd);
    taskbar_.RestoreThumbnailToolbarButtons(hwnd);
  }
}

// The shim's desktop has no tablet posture.
bool HostWindowViews::IsTabletMode() const { return false; }

void HostWindowViews::SetProgressBar(double progress, int32_t mode) {
  taskbar_.ShowProgress(GetAcceleratedWidget(), progress, mode);
}

void HostWindowViews::SetOverlayIcon(const ui::Image& overlay, const std::string& description) {
  const ui::ImageRepresentation* rep = overlay.AsMultiScaleImage().GetNearest(1.0f);
  taskbar_.ApplyOverlayIcon(GetAcceleratedWidget(), rep ? rep->bitmap : ui::Bitmap(),
                            description);
}

// ---- Background, material, shadow, opacity -------------------------------------------------

void HostWindowViews::SetBackgroundColor(uint32_t color) {
  root_view_.SetBackgroundColor(color);
  // The window's own brush: a brush on the window class would repaint every
  // window of the class in this colour.
  const win::HWND hwnd = GetAcceleratedWidget();
  const win::HBRUSH brush = win::CreateSolidBrush(ColorrefFromArgb(color));
  const win::HBRUSH previous = win::SetWindowBackgroundBrush(hwnd, brush);
  if (previous) win::DeleteObject(previous);
  background_brush_ = brush;
  win::InvalidateRect(hwnd, nullptr, win::TRUE);
}

uint32_t HostWindowViews::GetBackgroundColor() const {
  return root_view_.background_color().value_or(0);
}

void HostWindowViews::SetBackgroundMaterial(const std::string& material) {
  SetBackgroundMaterialText(material);
  if (GetWindowsVersionValue() <= kWindowsVersionBeforeBackdrops) return;
  const win::HWND hwnd = GetAcceleratedWidget();
  const win::DWORD backdrop = BackdropTypeForMaterial(material);
  if (win::FAILED(win::DwmSetWindowAttribute(hwnd, win::DWMWA_SYSTEMBACKDROP_TYPE, &backdrop,
                                             sizeof backdrop)))
    LOG(WARNING) << kBackdropFailedWarning << material;
  // A frameless window with a backdrop draws no border of its own colour.
  const win::DWORD border =
      backdrop > kBackdropNone && !has_frame() ? kBorderColorNone : kBorderColorDefault;
  if (win::FAILED(
          win::DwmSetWindowAttribute(hwnd, win::DWMWA_BORDER_COLOR, &border, sizeof border)))
    LOG(WARNING) << kBorderColorFailedWarning;
}

void HostWindowViews::SetHasShadow(bool has_shadow) {
  if (views::NativeWindow* window = GetNativeWindow())
    window->SetShadowElevation(has_shadow ? kShadowElevation : 0);
}

bool HostWindowViews::HasShadow() const {
  const views::NativeWindow* window = GetNativeWindow();
  return window && window->shadow_elevation() != 0;
}

void HostWindowViews::SetOpacity(double opacity) {
  const win::HWND hwnd = GetAcceleratedWidget();
  if (!layered_) {
    SetExStyle(GetExStyle() | win::WS_EX_LAYERED);
    layered_ = true;
  }
  // Not a number is fully opaque, as before any call.
  opacity = std::isnan(opacity) ? 1.0 : std::clamp(opacity, 0.0, 1.0);
  win::SetLayeredWindowAttributes(hwnd, 0, static_cast<win::BYTE>(opacity * 255), win::LWA_ALPHA);
  opacity_ = opacity;
}

double HostWindowViews::GetOpacity() const { return opacity_; }

// ---- Input and capture -----------------------------------------------------------------------

void HostWindowViews::SetIgnoreMouseEvents(bool ignore, bool forward) {
  constexpr win::DWORD kClickThrough = win::WS_EX_LAYERED | win::WS_EX_TRANSPARENT;
  win::DWORD ex_style = GetExStyle() & ~kClickThrough;
  if (ignore) ex_style |= kClickThrough;
  if (layered_) ex_style |= win::WS_EX_LAYERED;
  SetExStyle(ex_style);
  SetForwardMouseMessages(ignore && forward);
}

void HostWindowViews::SetContentProtection(bool enable) {
  win::SetWindowDisplayAffinity(GetAcceleratedWidget(),
                                enable ? win::WDA_EXCLUDEFROMCAPTURE : win::WDA_NONE);
  if (!layered_) {
    SetExStyle(GetExStyle() | win::WS_EX_LAYERED);
    layered_ = true;
  }
}

void HostWindowViews::SetFocusable(bool focusable) {
  SetCanActivate(focusable);
  win::DWORD ex_style = GetExStyle();
  if (focusable)
    ex_style &= ~win::WS_EX_NOACTIVATE;
  else
    ex_style |= win::WS_EX_NOACTIVATE;
  SetExStyle(ex_style);
  // A window that cannot be focused has no taskbar button.
  SetSkipTaskbar(!focusable);
  Focus(false);
}

bool HostWindowViews::IsFocusable() const {
  return CanActivate() && (GetExStyle() & win::WS_EX_NOACTIVATE) == 0;
}

// ---- Menu and owner --------------------------------------------------------------------------

void HostWindowViews::SetMenu(AppMenuModel* menu) {
  const Size content_size = GetContentSize();
  const bool had_menu = root_view_.HasMenu();
  root_view_.SetMenu(menu);
  if (!use_content_size_ || !has_frame() || root_view_.auto_hide_menu_bar() ||
      (menu != nullptr) == had_menu)
    return;
  // The menu bar takes its height from the window: grow the window by it,
  // limits included, so the content keeps its size.
  const int32_t bar = root_view_.GetMenuBarHeight();
  SizeConstraints constraints = GetContentSizeConstraints();
  if (constraints.HasMinimumSize()) {
    const Size minimum = constraints.GetMinimumSize();
    constraints.set_minimum_size(Size(minimum.width(), std::max(0, minimum.height() + bar)));
  }
  if (constraints.HasMaximumSize()) {
    const Size maximum = constraints.GetMaximumSize();
    constraints.set_maximum_size(Size(maximum.width(), std::max(0, maximum.height() + bar)));
  }
  SetContentSizeConstraints(constraints);
  SetContentSize(content_size, false);
}

void HostWindowViews::SetParentWindow(HostWindow* parent) {
  SetParentLink(parent);
  const win::HWND hwnd = GetAcceleratedWidget();
  const win::HWND owner = parent ? parent->GetAcceleratedWidget() : nullptr;
  if (reinterpret_cast<win::LONG_PTR>(owner) == win::GetWindowLongPtrW(hwnd, win::GWLP_HWNDPARENT))
    return;
  // An owner, never a parent: the window stays a top-level one.
  win::SetWindowLongPtrW(hwnd, win::GWLP_HWNDPARENT, reinterpret_cast<win::LONG_PTR>(owner));
  if (!win::IsWindowVisible(hwnd)) return;
  // The shell places an owned window only when it is shown.
  win::WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  win::GetWindowPlacement(hwnd, &placement);
  win::ShowWindow(hwnd, win::SW_HIDE);
  win::ShowWindow(hwnd, static_cast<int32_t>(placement.showCmd));
  win::BringWindowToTop(hwnd);
}

// ---- Icons, handles, repaint -----------------------------------------------------------------

void HostWindowViews::SetIcon(win::HICON small_icon, win::HICON big_icon) {
  if (small_icon_) win::DestroyIcon(small_icon_);
  small_icon_ = small_icon ? win::CopyIcon(small_icon) : nullptr;
  if (big_icon_) win::DestroyIcon(big_icon_);
  big_icon_ = big_icon ? win::CopyIcon(big_icon) : nullptr;
  const win::HWND hwnd = GetAcceleratedWidget();
  win::SendMessageW(hwnd, win::WM_SETICON, win::ICON_SMALL,
                    reinterpret_cast<win::LPARAM>(small_icon_));
  win::SendMessageW(hwnd, win::WM_SETICON, win::ICON_BIG, reinterpret_cast<win::LPARAM>(big_icon_));
}

DesktopMediaId HostWindowViews::GetMediaSourceId() const {
  DesktopMediaId id;
  id.type = DesktopMediaId::Type::kWindow;
  const win::HWND hwnd = GetAcceleratedWidget();
  id.id = static_cast<int64_t>(reinterpret_cast<intptr_t>(hwnd));
  // A window with a tree host is registered for capture under its handle.
  id.window_id = hwnd ? id.id : 0;
  return id;
}

void HostWindowViews::Invalidate() {
  GetWidget()->SchedulePaintInRect(Rect(Point(), GetBounds().size()));
}

void HostWindowViews::SetWidgetSwitch(bool on, bool first_flag, bool second_flag) {
  GetWidget()->SetWorkspaceVisibility({on, first_flag, second_flag});
}

bool HostWindowViews::GetWidgetSwitch() const { return GetWidget()->workspace_visibility().all; }

}  // namespace brivanel
