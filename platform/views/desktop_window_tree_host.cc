/*
 * Owns one native window and turns its messages into notices to the widget's delegate. Init
 * creates the window; WM_NCCREATE stores the host in the window's user data, where WndProc finds
 * it for later messages and passes them to HandleMessage, which asks the observers first and then
 * acts itself or leaves the message to the default procedure. During creation creating_ holds back
 * the notices of activation, visibility, moves and sizes. A notice or an observer may delete the
 * host, so code that goes on afterwards checks a weak pointer before touching a member. WM_DESTROY
 * cuts the link between window and host.
 */
#include "platform/views/desktop_window_tree_host.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/screen.h"
#include "platform/views/hit_test.h"
#include "platform/views/screen_monitor_source.h"
#include "platform/views/views_delegate.h"
#include "platform/win/shim.h"

namespace platform::views {

namespace {

ui::Rect FromRECT(const win::RECT& r) {
  return ui::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// DIP to pixels for a limit: "no limit" values near INT32_MAX must not
// overflow when scaled.
win::LONG ScaleLimit(int32_t dip, float scale) {
  // The 0.001 absorbs the error of a float scale: 100 DIP at 1.1 come to slightly over 110 and
  // would otherwise round up to 111. True fractions still round up: 101 at 1.25 is 126.25 and
  // gives 127.
  const double pixels = std::ceil(static_cast<double>(dip) * scale - 0.001);
  return static_cast<win::LONG>(
      std::clamp(pixels, 0.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
}

const ui::Display DisplayFor(const ui::Rect& dip) {
  return ui::Screen::GetScreen()->GetDisplayMatching(dip);
}

}  // namespace

DesktopWindowTreeHost::DesktopWindowTreeHost(NativeWidgetDelegate* delegate)
    : delegate_(delegate) {}

// After a WM_DESTROY handled by OnDestroy hwnd_ is null, and no window is left to destroy here.
DesktopWindowTreeHost::~DesktopWindowTreeHost() {
  // The window must not reach a dead host: unhook it first, then let it go
  // without notices (the widget is gone or going).
  if (hwnd_ && win::IsWindow(hwnd_)) {
    win::SetWindowLongPtrW(hwnd_, win::GWLP_USERDATA, 0);
    win::DestroyWindow(hwnd_);
  }
}

win::DWORD DesktopWindowTreeHost::StyleFor(bool frameless, bool resizable) {
  win::DWORD style = frameless ? (win::WS_POPUP | win::WS_SYSMENU | win::WS_MINIMIZEBOX)
                               : (win::WS_OVERLAPPEDWINDOW & ~(win::WS_THICKFRAME | win::WS_MAXIMIZEBOX));
  // Both base styles lack these two bits, so one line serves framed and frameless windows.
  if (resizable) style |= win::WS_THICKFRAME | win::WS_MAXIMIZEBOX;
  return style;
}

win::DWORD DesktopWindowTreeHost::ExStyleFor(const NativeWidgetInitParams& params) {
  win::DWORD ex = 0;
  if (params.transparent) ex |= win::WS_EX_LAYERED;
  if (!params.activatable) ex |= win::WS_EX_NOACTIVATE;
  if (params.z_order != ZOrderLevel::kNormal) ex |= win::WS_EX_TOPMOST;
  return ex;
}

bool DesktopWindowTreeHost::Init(const NativeWidgetInitParams& params) {
  InstallScreenMonitorSource();
  win::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DesktopWindowTreeHost::WndProc;
  wc.lpszClassName = kWindowClassName;
  win::RegisterClassExW(&wc);  // fails harmlessly once registered

  frameless_ = params.frameless;
  transparent_ = params.transparent;
  win::DWORD ex_style = ExStyleFor(params);
  if (ShouldContentsBeTransparent()) ex_style |= win::WS_EX_LAYERED;
  const ui::Rect pixels = ui::Screen::GetScreen()->DIPToScreenRect(params.bounds);
  base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  // CreateWindowExW sends messages before it returns. Its last argument, this host, comes back in
  // WM_NCCREATE, which also sets hwnd_, so the handlers have the handle before it is returned
  // here.
  creating_ = true;
  const win::HWND hwnd = win::CreateWindowExW(
      ex_style, kWindowClassName, u"", StyleFor(frameless_, delegate_->CanNativeWidgetResize()),
      pixels.x(), pixels.y(), pixels.width(), pixels.height(), nullptr, nullptr, nullptr, this);
  if (!self) return false;
  creating_ = false;
  if (!hwnd) return false;
  hwnd_ = hwnd;
  // Until the application gives the window icons of its own, those of the
  // program (the delegate keeps them; the window only refers to them).
  if (ViewsDelegate* views_delegate = ViewsDelegate::GetInstance()) {
    if (win::HICON big = views_delegate->GetDefaultWindowIcon())
      win::SendMessageW(hwnd, win::WM_SETICON, win::ICON_BIG, reinterpret_cast<win::LPARAM>(big));
    if (win::HICON small = views_delegate->GetSmallWindowIcon())
      win::SendMessageW(hwnd, win::WM_SETICON, win::ICON_SMALL,
                        reinterpret_cast<win::LPARAM>(small));
  }
  // Starting values for the comparison in OnSize, so that the next WM_SIZE is reported only if it
  // changes something.
  last_size_ = GetWindowBoundsInDIP().size();
  last_client_size_ = GetClientBoundsInDIP().size();
  return true;
}

void DesktopWindowTreeHost::AddMessageObserver(WindowMessageObserver* observer) {
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void DesktopWindowTreeHost::RemoveMessageObserver(WindowMessageObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

ui::Rect DesktopWindowTreeHost::GetWindowBoundsInDIP() const {
  win::RECT r{};
  if (!hwnd_ || !win::GetWindowRect(hwnd_, &r)) return ui::Rect();
  return ui::Screen::GetScreen()->ScreenToDIPRect(FromRECT(r));
}

ui::Rect DesktopWindowTreeHost::GetClientBoundsInDIP() const {
  win::RECT r{};
  if (!hwnd_ || !win::GetClientRect(hwnd_, &r)) return ui::Rect();
  win::POINT origin{0, 0};
  // GetClientRect answers with its origin at 0,0, so the place on the screen comes from
  // ClientToScreen and only the size from the rectangle.
  win::ClientToScreen(hwnd_, &origin);
  return ui::Screen::GetScreen()->ScreenToDIPRect(
      ui::Rect(origin.x, origin.y, r.right - r.left, r.bottom - r.top));
}

// The inverse of what WM_NCCALCSIZE does, for a window that exists. Frameless: client pixels
// 100,100 to 300,200 with insets of 8 all round give 92,92 to 308,208; without insets window and
// client are the same. Framed: the system adds the frame that the window's present styles call
// for.
ui::Rect DesktopWindowTreeHost::WindowBoundsForClientBounds(const ui::Rect& client) const {
  const ui::Rect pixels = ui::Screen::GetScreen()->DIPToScreenRect(client);
  win::RECT r{pixels.x(), pixels.y(), pixels.right(), pixels.bottom()};
  if (frameless_) {
    ui::Insets insets;
    if (GetClientAreaInsets(&insets))
      r = {r.left - insets.left(), r.top - insets.top(), r.right + insets.right(),
           r.bottom + insets.bottom()};
  } else {
    const auto style = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd_, win::GWL_STYLE));
    const auto ex = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd_, win::GWL_EXSTYLE));
    win::AdjustWindowRectEx(&r, style, win::FALSE, ex);
  }
  return ui::Screen::GetScreen()->ScreenToDIPRect(FromRECT(r));
}

void DesktopWindowTreeHost::SetBoundsInDIP(const ui::Rect& bounds) {
  if (!hwnd_) return;
  const ui::Rect pixels = ui::Screen::GetScreen()->DIPToScreenRect(bounds);
  win::SetWindowPos(hwnd_, nullptr, pixels.x(), pixels.y(), pixels.width(), pixels.height(),
                    win::SWP_NOZORDER | win::SWP_NOACTIVATE);
}

// Frameless windows are created as popups, so they keep the style Init gave them.
void DesktopWindowTreeHost::UpdateResizable() {
  if (!hwnd_) return;
  const auto old = static_cast<win::DWORD>(win::GetWindowLongPtrW(hwnd_, win::GWL_STYLE));
  // Only the sizing border and the two boxes follow the widget; the rest of
  // the style is the owner's. Popups and children keep theirs untouched.
  if (old & (win::WS_POPUP | win::WS_CHILD)) return;
  win::DWORD style = old;
  if (delegate_->CanNativeWidgetResize()) {
    style |= win::WS_THICKFRAME | win::WS_MAXIMIZEBOX;
    if (!delegate_->CanNativeWidgetMaximize()) style &= ~win::WS_MAXIMIZEBOX;
  } else {
    style &= ~(win::WS_THICKFRAME | win::WS_MAXIMIZEBOX);
  }
  if (delegate_->CanNativeWidgetMinimize()) {
    style |= win::WS_MINIMIZEBOX;
  } else {
    style &= ~win::WS_MINIMIZEBOX;
  }
  if (style == old) return;
  base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  win::SetWindowLongPtrW(hwnd_, win::GWL_STYLE, style);
  if (!self) return;
  // Moves and sizes nothing; the system keeps the frame it worked out earlier, and
  // SWP_FRAMECHANGED makes it do so again for the new style.
  win::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                    win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE |
                        win::SWP_FRAMECHANGED | win::SWP_NOOWNERZORDER);
}

void DesktopWindowTreeHost::DestroyNow() {
  // WM_DESTROY arrives inside this call, so OnDestroy has run, and the host may be gone, when it
  // returns.
  if (hwnd_) win::DestroyWindow(hwnd_);
}

bool DesktopWindowTreeHost::PreHandleMSG(win::UINT message, win::WPARAM w_param,
                                         win::LPARAM l_param, win::LRESULT* result) {
  if (observers_.empty()) return false;
  base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  // A copy, since an observer may add or remove others while it is called; one added now is not
  // asked about this message.
  const std::vector<WindowMessageObserver*> observers = observers_;
  for (WindowMessageObserver* observer : observers) {
    // One removed by an earlier observer is not called.
    if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) continue;
    const bool handled = observer->PreHandleMessage(message, w_param, l_param, result);
    // A deleted host counts as handled, so that HandleMessage returns at once with the result as
    // it stands.
    if (!self || handled) return true;
  }
  return false;
}

win::LRESULT DesktopWindowTreeHost::WndProc(win::HWND hwnd, win::UINT message,
                                            win::WPARAM w_param, win::LPARAM l_param) {
  auto* host = reinterpret_cast<DesktopWindowTreeHost*>(
      win::GetWindowLongPtrW(hwnd, win::GWLP_USERDATA));
  // Messages that arrive before this one find no host and get the default treatment.
  if (!host && message == win::WM_NCCREATE) {
    const auto* cs = reinterpret_cast<const win::CREATESTRUCTW*>(l_param);
    host = static_cast<DesktopWindowTreeHost*>(cs->lpCreateParams);
    win::SetWindowLongPtrW(hwnd, win::GWLP_USERDATA, reinterpret_cast<win::LONG_PTR>(host));
    host->hwnd_ = hwnd;
  }
  if (!host) return win::DefWindowProcW(hwnd, message, w_param, l_param);
  return host->HandleMessage(message, w_param, l_param);
}

win::LRESULT DesktopWindowTreeHost::HandleMessage(win::UINT message, win::WPARAM w_param,
                                                  win::LPARAM l_param) {
  // Copied because a notice may destroy the window or the host, after which hwnd_ is null or gone,
  // while the default procedure still needs the handle.
  const win::HWND hwnd = hwnd_;
  base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  win::LRESULT result = 0;
  if (PreHandleMSG(message, w_param, l_param, &result)) return result;
  if (!self) return 0;

  switch (message) {
    case win::WM_ACTIVATE: {
      const bool active = win::LOWORD(w_param) != win::WA_INACTIVE;
      if (active != active_) {
        active_ = active;
        if (!creating_) delegate_->OnNativeWidgetActivationChanged(active);
      }
      return 0;
    }
    case win::WM_NCACTIVATE:
      frame_painted_active_ = ShouldPaintAsActive();
      return win::DefWindowProcW(hwnd, message, w_param, l_param);
    case win::WM_SHOWWINDOW:
      if (!creating_) {
        delegate_->OnNativeWidgetVisibilityChanged(w_param != 0);
        if (!self) return 0;
      }
      return win::DefWindowProcW(hwnd, message, w_param, l_param);
    case win::WM_MOVE:
      if (!creating_) delegate_->OnNativeWidgetMove();
      return 0;
    case win::WM_SIZE:
      OnSize(w_param);
      return 0;
    case win::WM_GETMINMAXINFO:
      OnGetMinMaxInfo(reinterpret_cast<win::MINMAXINFO*>(l_param));
      return 0;
    case win::WM_SIZING:
      OnSizing(w_param, reinterpret_cast<win::RECT*>(l_param));
      return win::TRUE;
    case win::WM_NCCALCSIZE: {
      if (!frameless_) return win::DefWindowProcW(hwnd, message, w_param, l_param);
      // With w_param set the rectangle is the first one in NCCALCSIZE_PARAMS, else l_param points
      // to it. It comes in as the window's and goes back as the client's; without insets the two
      // start out equal.
      win::RECT* r = w_param ? &reinterpret_cast<win::NCCALCSIZE_PARAMS*>(l_param)->rgrc[0]
                             : reinterpret_cast<win::RECT*>(l_param);
      ui::Insets insets;
      if (r && GetClientAreaInsets(&insets)) {
        r->left += insets.left();
        r->top += insets.top();
        // A window smaller than its insets gets an empty client area, not a negative one: at left
        // 0 and 10 wide with 8 on each side, left becomes 8 and right is raised from 2 to 8.
        r->right = std::max(r->left, r->right - insets.right());
        r->bottom = std::max(r->top, r->bottom - insets.bottom());
      }
      if (r && win::IsZoomed(hwnd)) LeaveAutohideStrips(r);
      return 0;
    }
    case win::WM_NCHITTEST: {
      const ui::Point pixel{win::GET_X_LPARAM(l_param), win::GET_Y_LPARAM(l_param)};
      const ui::Point dip = ui::Screen::GetScreen()->ScreenToDIPPoint(pixel);
      const ui::Rect window = GetWindowBoundsInDIP();
      // The delegate counts in DIP from the window's corner: on a single display at scale 2, pixel
      // 300,200 is 150,100 in DIP, and with the window at 100,80 the delegate gets 50,20.
      const int32_t component = delegate_->GetNativeNonClientComponent(
          ui::Point{dip.x - window.x(), dip.y - window.y()});
      if (!self) return 0;
      if (component != HTNOWHERE) return component;
      return win::DefWindowProcW(hwnd, message, w_param, l_param);
    }
    case win::WM_CLOSE:
      // The widget decides; a refused close keeps the window.
      delegate_->OnNativeWidgetCloseRequested();
      return 0;
    case win::WM_APPCOMMAND:
      if (HandleAppCommand(win::GET_APPCOMMAND_LPARAM(l_param))) return win::TRUE;
      if (!self) return 0;
      return win::DefWindowProcW(hwnd, message, w_param, l_param);
    case win::WM_DESTROY:
      OnDestroy();
      return 0;
    default:
      return win::DefWindowProcW(hwnd, message, w_param, l_param);
  }
}

// Runs for a maximized frameless window. An auto-hidden taskbar needs a strip left at its edge to
// notice the mouse; a client area over the whole monitor would cover it. The mask can name several
// edges, and each gets its own strip.
void DesktopWindowTreeHost::LeaveAutohideStrips(win::RECT* client) {
  ViewsDelegate* views_delegate = ViewsDelegate::GetInstance();
  if (!views_delegate) return;
  const win::HMONITOR monitor = win::MonitorFromWindow(hwnd_, win::MONITOR_DEFAULTTONEAREST);
  // A fresh answer that differs frames the window again.
  const int32_t edges = views_delegate->GetAppbarAutohideEdges(
      monitor, base::BindOnce(
                   [](base::WeakPtr<DesktopWindowTreeHost> host) {
                     // The host may be gone when this runs, hence the weak pointer.
                     // SWP_FRAMECHANGED sends WM_NCCALCSIZE again, which leads back here with the
                     // new edges.
                     if (host && host->hwnd_)
                       win::SetWindowPos(host->hwnd_, nullptr, 0, 0, 0, 0,
                                         win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOZORDER |
                                             win::SWP_NOACTIVATE | win::SWP_FRAMECHANGED |
                                             win::SWP_NOOWNERZORDER);
                   },
                   GetWeakPtr()));
  if (edges & ViewsDelegate::kEdgeTop) client->top += kAutohideStripPixels;
  if (edges & ViewsDelegate::kEdgeLeft) client->left += kAutohideStripPixels;
  if (edges & ViewsDelegate::kEdgeBottom) client->bottom -= kAutohideStripPixels;
  if (edges & ViewsDelegate::kEdgeRight) client->right -= kAutohideStripPixels;
  client->right = std::max(client->left, client->right);
  client->bottom = std::max(client->top, client->bottom);
}

// Answers false when a notice has deleted the host. The size is reported before the state, and
// during creation both are only recorded.
bool DesktopWindowTreeHost::OnSize(win::WPARAM type) {
  const ShowState state = type == win::SIZE_MINIMIZED   ? ShowState::kMinimized
                          : type == win::SIZE_MAXIMIZED ? ShowState::kMaximized
                                                        : ShowState::kNormal;
  const bool state_changed = state != state_;
  state_ = state;
  // A minimized window keeps its widget's size (its rectangle is the icon's).
  const ui::Size size = state == ShowState::kMinimized ? last_size_ : GetWindowBoundsInDIP().size();
  // A changed frame (a style change) resizes the client area alone: the
  // widget lays its views out again for that too.
  const ui::Size client_size =
      state == ShowState::kMinimized ? last_client_size_ : GetClientBoundsInDIP().size();
  const bool size_changed = size != last_size_ || client_size != last_client_size_;
  // Stored before the notices, so that a WM_SIZE sent from inside one is compared with the new
  // sizes. Both stay as they were while minimized, so minimizing and restoring to the same size
  // reports state changes only.
  last_size_ = size;
  last_client_size_ = client_size;
  if (creating_) return true;
  base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  if (size_changed) {
    delegate_->OnNativeWidgetSizeChanged(size);
    if (!self) return false;
  }
  if (state_changed) {
    delegate_->OnNativeWidgetShowStateChanged();
    if (!self) return false;
  }
  return true;
}

void DesktopWindowTreeHost::OnGetMinMaxInfo(win::MINMAXINFO* info) const {
  if (!info) return;
  const ui::Rect bounds = GetWindowBoundsInDIP();
  const float scale = DisplayFor(bounds).device_scale_factor();
  if (!delegate_->CanNativeWidgetResize() && hwnd_) {
    win::RECT r{};
    win::GetWindowRect(hwnd_, &r);
    // A widget that may not resize has its present size in pixels as both limits.
    info->ptMinTrackSize = info->ptMaxTrackSize = {r.right - r.left, r.bottom - r.top};
    return;
  }
  const ui::Size min = delegate_->GetNativeMinimumSize();
  const ui::Size max = delegate_->GetNativeMaximumSize();
  // The minimum comes first because the maximum is held at or above it: at scale 1.5 a minimum
  // width of 200 gives 300, and a maximum of 100 gives 150, raised to 300.
  if (min.width() > 0) info->ptMinTrackSize.x = ScaleLimit(min.width(), scale);
  if (min.height() > 0) info->ptMinTrackSize.y = ScaleLimit(min.height(), scale);
  // 0 is no limit: the default maximum track size stays.
  if (max.width() > 0)
    info->ptMaxTrackSize.x = std::max(info->ptMinTrackSize.x, ScaleLimit(max.width(), scale));
  if (max.height() > 0)
    info->ptMaxTrackSize.y = std::max(info->ptMinTrackSize.y, ScaleLimit(max.height(), scale));
}

void DesktopWindowTreeHost::OnSizing(win::WPARAM edge, win::RECT* rect) const {
  if (!rect || !aspect_ratio_ || aspect_ratio_->width() <= 0 || aspect_ratio_->height() <= 0)
    return;
  const double ratio = static_cast<double>(aspect_ratio_->width()) / aspect_ratio_->height();
  // Dragging a side or a corner sets the width and the height follows; the top and bottom edges
  // set the height. At 16:9 a width of 1600 gives a height of 900, and a height of 450 a width of
  // 800.
  const bool height_follows = edge != win::WMSZ_TOP && edge != win::WMSZ_BOTTOM;
  if (height_follows) {
    const auto height = static_cast<win::LONG>(std::lround((rect->right - rect->left) / ratio));
    // At an upper corner the bottom stays and the top moves: with the bottom at 1000 and a height
    // of 900, the top becomes 100.
    if (edge == win::WMSZ_TOPLEFT || edge == win::WMSZ_TOPRIGHT)
      rect->top = rect->bottom - height;
    else
      rect->bottom = rect->top + height;
  } else {
    rect->right = rect->left + static_cast<win::LONG>(std::lround((rect->bottom - rect->top) * ratio));
  }
}

void DesktopWindowTreeHost::OnDestroy() {
  base::WeakPtr<DesktopWindowTreeHost> self = GetWeakPtr();
  NativeWidgetDelegate* delegate = delegate_;
  // This notice runs while hwnd_ is still set, the second one after it is null, so the widget can
  // use its window in the first only.
  delegate->OnNativeWidgetDestroying();
  if (!self) return;
  // The window is going: later messages (WM_NCDESTROY) no longer reach us.
  win::SetWindowLongPtrW(hwnd_, win::GWLP_USERDATA, 0);
  hwnd_ = nullptr;
  delegate->OnNativeWidgetDestroyed();  // may delete the widget, and this host
}

}  // namespace platform::views
