/*
 * Carries out a widget's window requests on the HWND that its tree host owns, converting between
 * DIP and pixels through the screen. InitNativeWidget must come first; before it, and once the
 * window is destroyed, live_hwnd() is null and calls on the window are skipped. Window calls can
 * send messages at once, and these reach the delegate through the host and may end in the deletion
 * of this object, so methods that go on after such a call check a weak pointer first. Fullscreen
 * is a flag kept here with the bounds and style to return to.
 */
#include "platform/views/desktop_native_widget.h"

#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/ui/screen.h"
#include "platform/win/drivers.h"
#include "platform/win/shell.h"
#include "platform/win/shim.h"

namespace platform::views {

DesktopNativeWidget::DesktopNativeWidget() = default;
DesktopNativeWidget::~DesktopNativeWidget() = default;

std::unique_ptr<DesktopWindowTreeHost> DesktopNativeWidget::CreateTreeHost(
    NativeWidgetDelegate* delegate) {
  return std::make_unique<DesktopWindowTreeHost>(delegate);
}

void DesktopNativeWidget::InitNativeWidget(NativeWidgetDelegate* delegate,
                                           const NativeWidgetInitParams& params) {
  delegate_ = delegate;
  window_ = std::make_unique<NativeWindow>();
  compositor_ = std::make_unique<Compositor>();
  z_order_ = params.z_order;
  host_ = CreateTreeHost(delegate);
  base::WeakPtr<DesktopNativeWidget> self = weak_factory_.GetWeakPtr();
  // Creating the window can already run messages that delete this object, so self is asked before
  // host_ is touched. After a plain failure the host is dropped, and hwnd() is null again.
  if (!host_->Init(params) && self) host_.reset();
}

ui::Rect DesktopNativeWidget::WindowBoundsForClientBounds(const ui::Rect& client) const {
  return live_hwnd() ? host_->WindowBoundsForClientBounds(client) : client;
}

ui::Rect DesktopNativeWidget::GetWindowBoundsInScreen() const {
  return live_hwnd() ? host_->GetWindowBoundsInDIP() : ui::Rect();
}

ui::Rect DesktopNativeWidget::GetClientAreaBoundsInScreen() const {
  return live_hwnd() ? host_->GetClientBoundsInDIP() : ui::Rect();
}

ui::Rect DesktopNativeWidget::GetRestoredBounds() const {
  if (!live_hwnd()) return ui::Rect();
  // The placement's normal rectangle would be that of the window covering the display, so the
  // bounds saved on entry are answered.
  if (fullscreen_) return pre_fullscreen_bounds_;
  win::WINDOWPLACEMENT placement{sizeof(win::WINDOWPLACEMENT)};
  if (!win::GetWindowPlacement(hwnd(), &placement)) return ui::Rect();
  const win::RECT& r = placement.rcNormalPosition;
  return ui::Screen::GetScreen()->ScreenToDIPRect(
      ui::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top));
}

void DesktopNativeWidget::SetPlacementNormal(const ui::Rect& dip) {
  win::WINDOWPLACEMENT placement{sizeof(win::WINDOWPLACEMENT)};
  // Read first so that the other fields, among them the show command, are written back as they
  // were.
  if (!win::GetWindowPlacement(hwnd(), &placement)) return;
  const ui::Rect pixels = ui::Screen::GetScreen()->DIPToScreenRect(dip);
  placement.rcNormalPosition = {pixels.x(), pixels.y(), pixels.right(), pixels.bottom()};
  win::SetWindowPlacement(hwnd(), &placement);
}

void DesktopNativeWidget::SetBounds(const ui::Rect& bounds) {
  if (!live_hwnd()) return;
  // Bounds set in another state are those the normal state returns to.
  if (IsMinimized() || IsMaximized()) {
    SetPlacementNormal(bounds);
    return;
  }
  if (fullscreen_) {
    pre_fullscreen_bounds_ = bounds;
    return;
  }
  host_->SetBoundsInDIP(bounds);
}

void DesktopNativeWidget::CenterWindow(const ui::Size& size) {
  const ui::Display display =
      ui::Screen::GetScreen()->GetDisplayMatching(GetWindowBoundsInScreen());
  const ui::Rect& area = display.work_area();
  // A work area of 1920x1040 at 0,0 and a size of 800x600 give 560,220. A size larger than the
  // area gets a negative offset and sticks out equally on both sides.
  SetBounds(ui::Rect(area.x() + (area.width() - size.width()) / 2,
                     area.y() + (area.height() - size.height()) / 2, size.width(), size.height()));
}

void DesktopNativeWidget::Show(ShowState state, const ui::Rect& restore_bounds) {
  if (!live_hwnd()) return;
  base::WeakPtr<DesktopNativeWidget> self = weak_factory_.GetWeakPtr();
  // For a normal or default show the restore bounds are ignored; otherwise they go into the
  // placement before the window appears, so that a later restore finds them.
  if (!restore_bounds.IsEmpty() && state != ShowState::kNormal && state != ShowState::kDefault) {
    SetPlacementNormal(restore_bounds);
    if (!self || !live_hwnd()) return;
  }
  // A window with WS_EX_NOACTIVATE must not take activation by being shown; a maximized or
  // minimized show replaces this choice below.
  const bool activatable =
      !(win::GetWindowLongPtrW(hwnd(), win::GWL_EXSTYLE) & win::WS_EX_NOACTIVATE);
  int32_t command = activatable ? win::SW_SHOW : win::SW_SHOWNOACTIVATE;
  switch (state) {
    case ShowState::kMaximized: command = win::SW_SHOWMAXIMIZED; break;
    case ShowState::kMinimized: command = win::SW_SHOWMINIMIZED; break;
    case ShowState::kInactive: command = win::SW_SHOWNOACTIVATE; break;
    default: break;
  }
  win::ShowWindow(hwnd(), command);
  if (!self || !live_hwnd()) return;
  compositor_->SetVisible(true);
  // A fullscreen window is first shown like a default one; SetFullscreen then saves its bounds and
  // style to come back to.
  if (state == ShowState::kFullscreen) SetFullscreen(true, -1);
}

void DesktopNativeWidget::Hide() {
  if (!live_hwnd()) return;
  compositor_->SetVisible(false);
  win::ShowWindow(hwnd(), win::SW_HIDE);
}

bool DesktopNativeWidget::IsVisible() const {
  // A minimized window still has the visible style, so being iconic is asked about apart.
  return live_hwnd() && win::IsWindowVisible(hwnd()) && !win::IsIconic(hwnd());
}

void DesktopNativeWidget::Activate() {
  if (live_hwnd()) win::SetActiveWindow(hwnd());
}

void DesktopNativeWidget::Deactivate() {
  // Nothing in this process takes activation over: as when another
  // application does.
  if (IsActive()) win::drivers::Activate(nullptr);
}

bool DesktopNativeWidget::IsActive() const {
  return live_hwnd() && win::GetActiveWindow() == hwnd();
}

void DesktopNativeWidget::Maximize() {
  if (live_hwnd()) win::ShowWindow(hwnd(), win::SW_MAXIMIZE);
}

void DesktopNativeWidget::Minimize() {
  if (live_hwnd()) win::ShowWindow(hwnd(), win::SW_MINIMIZE);
}

void DesktopNativeWidget::Restore() {
  if (live_hwnd()) win::ShowWindow(hwnd(), win::SW_RESTORE);
}

bool DesktopNativeWidget::IsMaximized() const { return live_hwnd() && win::IsZoomed(hwnd()); }
bool DesktopNativeWidget::IsMinimized() const { return live_hwnd() && win::IsIconic(hwnd()); }

void DesktopNativeWidget::SetFullscreen(bool fullscreen, int64_t) {
  // Only a real change saves or restores bounds.
  if (!live_hwnd() || fullscreen == fullscreen_) return;
  base::WeakPtr<DesktopNativeWidget> self = weak_factory_.GetWeakPtr();
  const win::HWND h = hwnd();
  if (fullscreen) {
    // Bounds and style are saved after the restore, so leaving fullscreen puts back what the
    // restore gave and does not maximize or minimize by itself.
    if (IsMinimized() || IsMaximized()) {
      win::ShowWindow(h, win::SW_RESTORE);
      if (!self || !live_hwnd()) return;
    }
    pre_fullscreen_bounds_ = GetWindowBoundsInScreen();
    pre_fullscreen_style_ = win::GetWindowLongPtrW(h, win::GWL_STYLE);
    // Set before the style and size calls, so that notices they cause already see the window as
    // fullscreen.
    fullscreen_ = true;
    const ui::Rect display = ui::Screen::GetScreen()->GetDisplayMatching(pre_fullscreen_bounds_).bounds();
    // The caption and the sizing border go, the other style bits stay; SWP_FRAMECHANGED below
    // makes the system apply the new style to the frame.
    win::SetWindowLongPtrW(h, win::GWL_STYLE,
                           pre_fullscreen_style_ & ~static_cast<win::LONG_PTR>(win::WS_CAPTION |
                                                                               win::WS_THICKFRAME));
    if (!self || !live_hwnd()) return;
    const ui::Rect pixels = ui::Screen::GetScreen()->DIPToScreenRect(display);
    win::SetWindowPos(h, nullptr, pixels.x(), pixels.y(), pixels.width(), pixels.height(),
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
  } else {
    fullscreen_ = false;
    win::SetWindowLongPtrW(h, win::GWL_STYLE, pre_fullscreen_style_);
    if (!self || !live_hwnd()) return;
    const ui::Rect pixels = ui::Screen::GetScreen()->DIPToScreenRect(pre_fullscreen_bounds_);
    win::SetWindowPos(h, nullptr, pixels.x(), pixels.y(), pixels.width(), pixels.height(),
                      win::SWP_NOZORDER | win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED);
  }
  if (!self || !live_hwnd()) return;
  delegate_->OnNativeWidgetShowStateChanged();
}

void DesktopNativeWidget::SetZOrderLevel(ZOrderLevel level) {
  // Kept even without a window. Any level other than normal becomes topmost, as when the window is
  // created.
  z_order_ = level;
  if (!live_hwnd()) return;
  win::SetWindowPos(hwnd(), level == ZOrderLevel::kNormal ? win::HWND_NOTOPMOST : win::HWND_TOPMOST,
                    0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
}

void DesktopNativeWidget::SetAspectRatio(const std::optional<ui::SizeF>& ratio) {
  if (host_) host_->set_aspect_ratio(ratio);
}

void DesktopNativeWidget::FrameTypeChanged() {
  if (!live_hwnd()) return;
  // The flags make the zeros for position and size ignored; the call only has the system ask for
  // the client area again, which the host answers in WM_NCCALCSIZE.
  win::SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                        win::SWP_FRAMECHANGED | win::SWP_NOOWNERZORDER);
}

void DesktopNativeWidget::SizeConstraintsChanged() {
  if (live_hwnd()) host_->UpdateResizable();
}

void DesktopNativeWidget::UpdateWindowTitle(const std::u16string& title) {
  if (live_hwnd()) win::SetWindowTextW(hwnd(), title.c_str());
}

void DesktopNativeWidget::FlashFrame(bool flash) {
  if (!live_hwnd()) return;
  win::FLASHWINFO info{};
  info.cbSize = sizeof info;
  info.hwnd = hwnd();
  // Until the window comes to the foreground, as the shell flashes a
  // window asking for attention.
  info.dwFlags = flash ? (win::FLASHW_ALL | win::FLASHW_TIMERNOFG) : win::FLASHW_STOP;
  win::FlashWindowEx(&info);
}

void DesktopNativeWidget::Close() {
  if (!live_hwnd() || close_posted_) return;
  // Not set back in this class, so repeated calls post one task. Through the weak pointer the task
  // does nothing if the widget is deleted before it runs.
  close_posted_ = true;
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(
                     [](base::WeakPtr<DesktopNativeWidget> self) {
                       if (self) self->CloseNow();
                     },
                     weak_factory_.GetWeakPtr()));
}

void DesktopNativeWidget::CloseNow() {
  // This object may be deleted inside the call, so nothing follows it.
  if (live_hwnd()) host_->DestroyNow();
}

}  // namespace platform::views
