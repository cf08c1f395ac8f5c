// The views window's states, visibility, enabled state, geometry and size
// limits, and its capability flags.
#include <algorithm>

#include "browser/ui/all_windows_list.h"
#include "browser/ui/host_window_views.h"
#include "platform/content/desktop_media_id.h"
#include "platform/ui/screen.h"
#include "platform/views/desktop_native_widget.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace views = platform::views;
namespace win = platform::win;
namespace ui = platform::ui;

using ui::ClampAdd;
using ui::ClampSub;

namespace {

// SetWindowPos for a z-order change alone, showing the window.
constexpr win::UINT kZOrderOnlyFlags = win::SWP_NOSIZE | win::SWP_NOMOVE | win::SWP_NOACTIVATE |
                                       win::SWP_SHOWWINDOW;
// The four flags add up as 0x1 + 0x2 + 0x10 + 0x40 = 0x53. MoveAbove and MoveTop rely on this mix:
// position and size stay as they are, and the window is not activated.
static_assert(kZOrderOnlyFlags == 0x53);

}  // namespace

// ---- Helpers -------------------------------------------------------------------

bool HostWindowViews::has_native_widget() const {
  // The order matters: the widget is asked for its native widget only once it is known to be
  // initialized and not yet destroyed.
  const views::Widget* widget = GetWidget();
  return widget->is_initialized() && !widget->native_widget_destroyed() &&
         widget->native_widget();
}

win::HWND HostWindowViews::GetAcceleratedWidget() const {
  // Null before the native window exists and after it is gone. The style getters pass the handle
  // on unchecked; for a null handle the Win32 call fails with 0, so HasStyleBit then answers
  // false.
  if (!has_native_widget() || !GetWidget()->GetNativeWindow()) return nullptr;
  // Every host window's native widget is a desktop one (AppNativeWidget).
  return static_cast<views::DesktopNativeWidget*>(GetWidget()->native_widget())->hwnd();
}

win::DWORD HostWindowViews::GetStyle() const {
  return static_cast<win::DWORD>(win::GetWindowLongPtrW(GetAcceleratedWidget(), win::GWL_STYLE));
}

// Windows keeps cached frame data, so a style written with SetWindowLongPtrW does not fully show
// until SetWindowPos follows. Both calls belong together. This replaces the whole style; use
// SetStyleBit to change part of it.
void HostWindowViews::SetStyle(win::DWORD style) {
  const win::HWND hwnd = GetAcceleratedWidget();
  win::SetWindowLongPtrW(hwnd, win::GWL_STYLE, static_cast<win::LONG_PTR>(style));
  win::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameChangedFlags);
}

win::DWORD HostWindowViews::GetExStyle() const {
  return static_cast<win::DWORD>(
      win::GetWindowLongPtrW(GetAcceleratedWidget(), win::GWL_EXSTYLE));
}

void HostWindowViews::SetExStyle(win::DWORD ex_style) {
  const win::HWND hwnd = GetAcceleratedWidget();
  win::SetWindowLongPtrW(hwnd, win::GWL_EXSTYLE, static_cast<win::LONG_PTR>(ex_style));
  win::SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, kFrameChangedFlags);
}

// With a mask of several bits this is true as soon as one of them is set.
bool HostWindowViews::HasStyleBit(win::DWORD bit) const { return (GetStyle() & bit) != 0; }

// Reads the current style and writes it back only when the bit really changes, which spares the
// window a needless frame update.
void HostWindowViews::SetStyleBit(win::DWORD bit, bool on) {
  const win::DWORD style = GetStyle();
  const win::DWORD updated = on ? (style | bit) : (style & ~bit);
  if (updated != style) SetStyle(updated);
}

ui::Display HostWindowViews::GetDisplay() const {
  // Takes the display that matches the window's present screen bounds, so the scale used by
  // ToPixels and ToDIP changes when the window moves to another display.
  return ui::Screen::GetScreen()->GetDisplayMatching(GetWidget()->GetWindowBoundsInScreen());
}

HostWindow::Size HostWindowViews::ToPixels(const Size& dip) const {
  return ui::Screen::DIPToScreenSize(GetDisplay(), dip);
}

HostWindow::Size HostWindowViews::ToDIP(const Size& pixels) const {
  return ui::Screen::ScreenToDIPSize(GetDisplay(), pixels);
}

// The frame is the outer size less the client size, in pixels. A window of 816x639 with a client
// area of 800x600 has a frame of 16x39. If either rectangle can't be read the result is an empty
// size, which callers treat as no frame.
HostWindow::Size HostWindowViews::MeasureFrame() const {
  const win::HWND hwnd = GetAcceleratedWidget();
  win::RECT window{};
  win::RECT client{};
  if (!win::GetWindowRect(hwnd, &window) || !win::GetClientRect(hwnd, &client)) return Size();
  return Size(ClampSub(ClampSub(window.right, window.left), ClampSub(client.right, client.left)),
              ClampSub(ClampSub(window.bottom, window.top), ClampSub(client.bottom, client.top)));
}

// Computes the frame from the styles instead of measuring it. AdjustWindowRectEx on an empty
// rectangle leaves negative left and top and positive right and bottom offsets. With offsets -8,
// -31, 8, 8 a client of 800x600 at 100,100 grows to 816x639 at 92,69. The sum is done in pixels,
// because the offsets are pixels, and only the result goes back to DIP.
HostWindow::Rect HostWindowViews::GrowByFrame(const Rect& client) const {
  const ui::Display display = GetDisplay();
  const Rect pixels = ui::Screen::DIPToScreenRect(display, client);
  win::RECT frame{0, 0, 0, 0};
  win::AdjustWindowRectEx(&frame, GetStyle(), win::FALSE, GetExStyle());
  const int32_t left = ClampAdd(pixels.x(), frame.left);
  const int32_t top = ClampAdd(pixels.y(), frame.top);
  const int32_t right = ClampAdd(pixels.right(), frame.right);
  const int32_t bottom = ClampAdd(pixels.bottom(), frame.bottom);
  return ui::Screen::ScreenToDIPRect(
      display, Rect(left, top, ClampSub(right, left), ClampSub(bottom, top)));
}

HostWindow::Rect HostWindowViews::GetNearestWorkArea() const {
  // GetBounds gives the restored bounds of a minimized window, so the display found is the one the
  // window will return to.
  return ui::Screen::GetScreen()->GetDisplayMatching(GetBounds()).work_area();
}

HostWindow::Rect HostWindowViews::GetNearestDisplayBounds() const {
  return ui::Screen::GetScreen()->GetDisplayMatching(GetBounds()).bounds();
}

// ---- Closing, focus, visibility ------------------------------------------------------

void HostWindowViews::Close() {
  // The close item of the system menu decides. A refused close is reported to the window list, so
  // that whatever waits for this window learns that it stays open.
  if (!IsClosable()) {
    AllWindowsList::WindowCloseCancelled(this);
    return;
  }
  GetWidget()->Close();
}

// Skips the IsClosable check that Close makes, so it also closes a window whose close item is
// grayed.
void HostWindowViews::CloseImmediately() { GetWidget()->CloseNow(); }

void HostWindowViews::Focus(bool focus) {
  // IsVisible is false for hidden and for minimized windows, so neither is activated or
  // deactivated here.
  if (!IsVisible()) return;
  if (focus) {
    GetWidget()->Activate();
  } else {
    GetWidget()->Deactivate();
  }
}

bool HostWindowViews::IsFocused() const { return GetWidget()->IsActive(); }

HostWindowViews::ShowState HostWindowViews::GetRestoredState() const {
  // A transparent window counts as maximized merely because its bounds equal the work area. It is
  // shown as normal, which leaves those bounds in charge.
  if (IsMaximized() && !transparent()) return ShowState::kMaximized;
  // An emulated full screen is already in its bounds; only the widget's own
  // full screen is a show state.
  if (thick_frame_ && IsFullScreen()) return ShowState::kFullscreen;
  return ShowState::kNormal;
}

void HostWindowViews::Show() {
  // A modal window disables its parent while it is shown. counted_on_parent_ makes sure it is
  // counted once, however often Show is called, and Hide takes back exactly that one count.
  HostWindowViews* parent_window = is_modal() ? GetLiveParent() : nullptr;
  if (parent_window && !GetWidget()->IsVisible() && !counted_on_parent_) {
    counted_on_parent_ = true;
    parent_window->IncrementChildModals();
  }
  // Showing and activating can run handlers that destroy this window, so the weak pointer is
  // tested after each of the two calls before a member is touched again.
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  if (has_native_widget()) GetWidget()->native_widget()->Show(GetRestoredState(), Rect());
  if (!self) return;
  GetWidget()->Activate();
  if (!self) return;
  NotifyWindowShow();
}

void HostWindowViews::ShowInactive() {
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  GetWidget()->ShowInactive();
  if (self) NotifyWindowShow();
}

void HostWindowViews::Hide() {
  // The parent is released before this window is hidden. Windows does not hand activation to a
  // disabled window, so with the reverse order another window could come to the front instead of
  // the parent.
  HostWindowViews* parent_window = is_modal() ? GetLiveParent() : nullptr;
  if (parent_window && counted_on_parent_) {
    counted_on_parent_ = false;
    parent_window->DecrementChildModals();
  }
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  GetWidget()->Hide();
  if (!self) return;
  NotifyWindowHide();
  if (!self) return;
  // Hiding removes the taskbar button: buttons set later are added anew.
  taskbar_.set_thumbnail_buttons_added(false);
}

bool HostWindowViews::IsVisible() const {
  // A minimized window keeps WS_VISIBLE, so the style bit alone would report it as visible.
  return HasStyleBit(win::WS_VISIBLE) && !IsMinimized();
}

bool HostWindowViews::IsEnabled() const {
  return win::IsWindowEnabled(GetAcceleratedWidget()) != win::FALSE;
}

void HostWindowViews::SetEnabled(bool enable) { SetEnabledInternal(enable); }

// Stores only the caller's wish. Whether the window really becomes enabled is settled in
// ApplyEnabledState, which also looks at open modal children.
void HostWindowViews::SetEnabledInternal(bool enable) {
  if (enable == enabled_) return;
  enabled_ = enable;
  ApplyEnabledState();
}

void HostWindowViews::ApplyEnabledState() {
  const win::HWND hwnd = GetAcceleratedWidget();
  // Both conditions must hold. With two modal children the count is 2 and the window is disabled;
  // when one goes, the count of 1 still keeps it disabled, and at 0 it follows enabled_ again.
  // SetEnabled(true) in between is remembered but has no visible effect until then.
  const bool enable = enabled_ && modal_child_count_ == 0;
  if ((win::IsWindowEnabled(hwnd) != win::FALSE) != enable)
    win::EnableWindow(hwnd, enable ? win::TRUE : win::FALSE);
}

void HostWindowViews::IncrementChildModals() {
  ++modal_child_count_;
  ApplyEnabledState();
}

void HostWindowViews::DecrementChildModals() {
  // The count stops at 0, since a negative one would never equal 0 after the next increment and
  // the window would stay disabled.
  if (modal_child_count_ > 0) --modal_child_count_;
  ApplyEnabledState();
}

// ---- Window states ---------------------------------------------------------------------

bool HostWindowViews::IsMaximized() const {
  if (GetWidget()->IsMaximized()) return true;
  // A transparent window is maximized by taking the work area.
  if (transparent() && !IsMinimized()) return GetBounds() == GetNearestWorkArea();
  return false;
}

void HostWindowViews::Unmaximize() {
  if (!IsMaximized()) return;
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  // The widget was never maximized natively in this case, so there is nothing for it to restore.
  // The saved bounds are put back and the notice is sent by hand.
  if (transparent()) {
    SetBounds(restore_bounds_, false);
    if (!self) return;
    NotifyWindowUnmaximize();
  } else {
    GetWidget()->Restore();
  }
  // Comes after the restore, because UpdateThickFrame asks IsMaximized and must see the new state.
  if (self) UpdateThickFrame();
}

void HostWindowViews::Minimize() {
  // A window that is hidden or already minimized takes the second path, where the native widget is
  // shown directly in the minimized state.
  if (IsVisible()) {
    GetWidget()->Minimize();
  } else if (has_native_widget()) {
    GetWidget()->native_widget()->Show(ShowState::kMinimized, Rect());
  }
}

void HostWindowViews::Restore() {
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  GetWidget()->Restore();
  if (self) UpdateThickFrame();
}

bool HostWindowViews::IsMinimized() const { return GetWidget()->IsMinimized(); }

// While natively maximized the window carries WS_THICKFRAME whatever resizable_ says; otherwise a
// framed window gets the bit from resizable_. This must run after each change of either one. A
// frameless window that is not maximized keeps its style.
void HostWindowViews::UpdateThickFrame() {
  if (!thick_frame_) return;
  if (IsMaximized() && !transparent()) {
    SetStyleBit(win::WS_THICKFRAME, true);
  } else if (has_frame()) {
    SetStyleBit(win::WS_THICKFRAME, resizable_);
  }
}

void HostWindowViews::SetFullScreen(bool fullscreen) {
  // The capability is checked for entering and for leaving alike.
  if (!fullscreenable_) return;
  const bool was_fullscreen = IsFullScreen();
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  if (fullscreen) {
    // Set before the notice goes out: for an emulated full screen IsFullScreen answers from this
    // state, so observers already see the new value.
    last_window_state_ = kStateFullScreen;
    NotifyWindowEnterFullScreen();
  } else {
    last_window_state_ = kStateNormal;
    NotifyWindowLeaveFullScreen();
  }
  if (!self) return;

  if (!thick_frame_) {
    // Emulated with bounds. Only a real change moves the window, so that
    // entering twice keeps the first restore bounds and leaving without
    // having entered moves nothing.
    if (fullscreen == emulated_fullscreen_) return;
    // A window of 800x600 at 100,100 on a 1920x1080 display saves those bounds, then fills
    // 1920x1080, and gets 800x600 at 100,100 back on leaving. The saving must precede the move. No
    // member is used after SetBounds, so no weak pointer check is needed there.
    emulated_fullscreen_ = fullscreen;
    if (fullscreen) {
      restore_bounds_ = GetBounds();
      SetBounds(GetNearestDisplayBounds(), false);
    } else {
      SetBounds(restore_bounds_, false);
    }
    return;
  }

  GetWidget()->SetFullscreen(fullscreen, -1);
  if (!self) return;
  // IsVisible reads this style bit, so a window that left full screen without it would go on
  // counting as hidden. was_fullscreen has to be read before the widget changes, or a real exit
  // could not be told from a repeated call.
  if (was_fullscreen && !fullscreen && !IsVisible()) SetStyleBit(win::WS_VISIBLE, true);
}

bool HostWindowViews::IsFullScreen() const {
  // The emulation has no widget state to ask: the window state says it. A
  // minimized one is still full screen underneath, so that its restore
  // enters full screen again.
  if (!thick_frame_)
    return last_window_state_ == kStateFullScreen ||
           (emulated_fullscreen_ && last_window_state_ == kStateMinimized);
  return GetWidget()->IsFullscreen();
}

// ---- Bounds ------------------------------------------------------------------------------

void HostWindowViews::SetBounds(const Rect& bounds, bool animate) {
  // A user move or resize is in progress: the bounds are applied again when
  // it ends.
  if (is_moving_ || is_resizing_) pending_bounds_ = bounds;
  // A window that can't be resized is held in place by equal minimum and maximum sizes. Both are
  // moved to the new size first, since the old limits would otherwise hold the window at its
  // former size.
  if (!resizable_) {
    SetMaximumSize(bounds.size());
    SetMinimumSize(bounds.size());
  }
  GetWidget()->SetBounds(bounds);
}

HostWindow::Rect HostWindowViews::GetBounds() const {
  // Windows parks a minimized window off the screen, so its current position says nothing useful
  // and the restored bounds are given.
  if (IsMinimized()) return GetWidget()->GetRestoredBounds();
  return GetWidget()->GetWindowBoundsInScreen();
}

HostWindow::Rect HostWindowViews::GetContentBounds() const {
  return content_view() ? content_view()->GetBoundsInScreen() : Rect();
}

HostWindow::Size HostWindowViews::GetContentSize() const {
  if (IsMinimized()) return GetContentSizeFromBounds();
  return content_view() ? content_view()->size() : Size();
}

HostWindow::Rect HostWindowViews::GetNormalBounds() const {
  // For the widget, a transparent window that fills the work area is in its normal state, so its
  // restored bounds would be the work area itself. The bounds saved earlier are the real ones.
  if (IsMaximized() && transparent()) return restore_bounds_;
  return GetWidget()->GetRestoredBounds();
}

HostWindow::Rect HostWindowViews::ContentBoundsToWindowBounds(const Rect& bounds) const {
  if (!has_frame()) return bounds;
  Rect window = bounds;
  if (const views::NonClientView* non_client = GetWidget()->non_client_view())
    window = non_client->GetWindowBoundsForClientBounds(bounds);
  if (root_view_.HasMenu() && root_view_.menu_bar_visible()) {
    // The menu bar sits above the content, inside the window. With a bar of 20, content at y 100
    // and 600 high needs a window part from y 80 that is 620 high; the bottom edge stays at 700.
    const int32_t bar = root_view_.GetMenuBarHeight();
    window = Rect(window.x(), ClampSub(window.y(), bar), window.width(),
                  ClampAdd(window.height(), bar));
  }
  return window;
}

HostWindow::Rect HostWindowViews::WindowBoundsToContentBounds(const Rect& bounds) const {
  if (!has_frame()) return bounds;
  // Only the size loses the frame; the origin is passed through and moves for the menu bar alone.
  // At scale 1 a window of 816x639 with a 16x39 frame leaves 800x600, and a bar of 20 then lowers
  // the top by 20 and leaves a height of 580. Sizes stop at 0.
  const Size pixels = ToPixels(bounds.size());
  win::RECT frame{0, 0, 0, 0};
  win::AdjustWindowRectEx(&frame, GetStyle(), win::FALSE, GetExStyle());
  const Size content_pixels(std::max(0, ClampSub(pixels.width(), frame.right - frame.left)),
                            std::max(0, ClampSub(pixels.height(), frame.bottom - frame.top)));
  Rect content(bounds.origin(), ToDIP(content_pixels));
  if (root_view_.HasMenu() && root_view_.menu_bar_visible()) {
    const int32_t bar = root_view_.GetMenuBarHeight();
    content = Rect(content.x(), ClampAdd(content.y(), bar), content.width(),
                   std::max(0, content.height() - bar));
  }
  return content;
}

// ---- Size limits -----------------------------------------------------------------------------

void HostWindowViews::SetContentSizeConstraints(const SizeConstraints& constraints) {
  SetContentSizeConstraintsBase(constraints);
  if (!thick_frame_) return;
  if (GetWidget()->widget_delegate()) GetWidget()->OnSizeConstraintsChanged();
  // SetResizable(false) clears resizable_ before it pins the size, so the pinned limits do not
  // overwrite the ones to be restored later.
  if (resizable_) saved_size_constraints_ = constraints;
}

SizeConstraints HostWindowViews::GetContentSizeConstraints() const {
  // Limits set for the content win over limits set for the window, and without either the result
  // has no limits.
  if (has_content_size_constraints()) return GetContentSizeConstraintsBase();
  if (!has_size_constraints()) return SizeConstraints();
  // From the window limits, less the frame the window has now.
  const SizeConstraints window = GetSizeConstraintsBase();
  const Size frame = MeasureFrame();
  // The frame is measured in pixels, so the limit is converted to pixels, reduced and converted
  // back. At scale 1 a limit of 816x639 less a 16x39 frame becomes 800x600.
  auto to_content = [&](const Size& limit) {
    const Size pixels = ToPixels(limit);
    return ToDIP(Size(std::max(0, ClampSub(pixels.width(), frame.width())),
                      std::max(0, ClampSub(pixels.height(), frame.height()))));
  };
  SizeConstraints content;
  if (window.HasMaximumSize()) {
    const Size maximum = window.GetMaximumSize();
    const Size converted = to_content(maximum);
    // 0 is no limit and stays one.
    content.set_maximum_size(Size(maximum.width() ? converted.width() : 0,
                                  maximum.height() ? converted.height() : 0));
  }
  if (window.HasMinimumSize()) content.set_minimum_size(to_content(window.GetMinimumSize()));
  return content;
}

void HostWindowViews::SetResizable(bool resizable) {
  if (resizable != resizable_) {
    if (!resizable) {
      // The order is fixed: save the limits now in force, clear the flag so they are not saved
      // over, then pin minimum and maximum to the present content size.
      saved_size_constraints_ = GetContentSizeConstraints();
      resizable_ = false;
      const Size size = GetContentSize();
      SetContentSizeConstraints(SizeConstraints(size, size));
    } else {
      // Not saved again: the flag is still false here.
      SetContentSizeConstraints(saved_size_constraints_);
      // Writes the remembered maximize setting to the window style again and refreshes the caption
      // buttons.
      SetMaximizable(maximizable_);
    }
  }
  // Must be set before UpdateThickFrame, which derives the sizing border from it.
  resizable_ = resizable;
  SetCanResizeAndUpdate(resizable);
  UpdateThickFrame();
}

bool HostWindowViews::IsResizable() const {
  // A framed window answers from its real style; a frameless one may lack the sizing border and
  // still be resizable, so the flag is used.
  return has_frame() ? HasStyleBit(win::WS_THICKFRAME) : resizable_;
}

void HostWindowViews::SetAspectRatio(double ratio, const Size& extra_size) {
  // The base class keeps the exact ratio and the extra size; the widget gets only a shape with a
  // height of 100. A ratio of 1.5 is passed on as 150x100, and one of 0 or less as a width of 0.
  HostWindow::SetAspectRatio(ratio, extra_size);
  // A width at or below the floating size's cut-off clears the ratio.
  const float width = ratio > 0 ? static_cast<float>(100 * ratio) : 0.0f;
  GetWidget()->SetAspectRatio(ui::SizeF(width, 100));
}

// ---- Capabilities --------------------------------------------------------------------------

void HostWindowViews::SetMovable(bool movable) { movable_ = movable; }
bool HostWindowViews::IsMovable() const { return movable_; }

void HostWindowViews::SetMinimizable(bool minimizable) {
  SetStyleBit(win::WS_MINIMIZEBOX, minimizable);
  // The style bit is what IsMinimizable reads. The caption buttons are refreshed last, once style
  // and flag agree.
  minimizable_ = minimizable;
  UpdateCaptionButtons();
}

bool HostWindowViews::IsMinimizable() const { return HasStyleBit(win::WS_MINIMIZEBOX); }

void HostWindowViews::SetMaximizable(bool maximizable) {
  SetStyleBit(win::WS_MAXIMIZEBOX, maximizable);
  // Remembered apart from the style bit so that SetResizable(true) can apply it again.
  maximizable_ = maximizable;
  UpdateCaptionButtons();
}

bool HostWindowViews::IsMaximizable() const { return HasStyleBit(win::WS_MAXIMIZEBOX); }

void HostWindowViews::SetFullScreenable(bool fullscreenable) { fullscreenable_ = fullscreenable; }
bool HostWindowViews::IsFullScreenable() const { return fullscreenable_; }

void HostWindowViews::SetClosable(bool closable) {
  // The state of the close item is the only record of this setting; IsClosable reads it back.
  // Passing FALSE gets the window's own copy of the system menu, where TRUE would reset it to the
  // default.
  const win::HMENU menu = win::GetSystemMenu(GetAcceleratedWidget(), win::FALSE);
  // MF_BYCOMMAND is 0, so the disabling branch also addresses the item by its command id.
  win::EnableMenuItem(menu, win::SC_CLOSE,
                      closable ? (win::MF_BYCOMMAND | win::MF_ENABLED)
                               : (win::MF_GRAYED | win::MF_DISABLED));
  UpdateCaptionButtons();
}

bool HostWindowViews::IsClosable() const {
  const win::HMENU menu = win::GetSystemMenu(GetAcceleratedWidget(), win::FALSE);
  win::MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = win::MIIM_STATE;
  // If the item can't be read, as in a window without a system menu, the window counts as not
  // closable and Close refuses.
  if (!win::GetMenuItemInfoW(menu, win::SC_CLOSE, win::FALSE, &info)) return false;
  return (info.fState & (win::MFS_GRAYED | win::MFS_DISABLED)) == 0;
}

// ---- Placement and z-order ---------------------------------------------------------------------

void HostWindowViews::Center() {
  const win::HWND hwnd = GetAcceleratedWidget();
  // The monitor's work area is in pixels, so the DIP size is converted first. A window of 800x600
  // in a 1920x1040 work area at 0,0 goes to x 560 and y 220. One larger than the work area sticks
  // out evenly on both sides.
  const Size size = ToPixels(GetSize());
  win::MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!win::GetMonitorInfoW(win::MonitorFromWindow(hwnd, win::MONITOR_DEFAULTTONEAREST), &info))
    return;
  const win::RECT& work = info.rcWork;
  const int32_t x = work.left + (work.right - work.left - size.width()) / 2;
  const int32_t y = work.top + (work.bottom - work.top - size.height()) / 2;
  win::SetWindowPos(hwnd, nullptr, x, y, size.width(), size.height(),
                    win::SWP_NOACTIVATE | win::SWP_NOZORDER);
}

bool HostWindowViews::MoveAbove(const std::string& source_id) {
  const platform::content::DesktopMediaId id = platform::content::DesktopMediaId::Parse(source_id);
  if (id.type != platform::content::DesktopMediaId::Type::kWindow) return false;
  const auto source = reinterpret_cast<win::HWND>(static_cast<intptr_t>(id.id));
  if (!win::IsWindow(source)) return false;
  // SetWindowPos places a window behind the one it is given, so it gets the window just above the
  // source. If the source is already first, GetWindow returns null, which equals HWND_TOP, and
  // this window goes to the top.
  win::SetWindowPos(GetAcceleratedWidget(), win::GetWindow(source, win::GW_HWNDPREV), 0, 0, 0, 0,
                    kZOrderOnlyFlags);
  return true;
}

// Raises the window without activating it, and shows it if it was hidden.
void HostWindowViews::MoveTop() {
  const win::HWND hwnd = GetAcceleratedWidget();
  win::RECT r{};
  win::GetWindowRect(hwnd, &r);
  win::SetWindowPos(hwnd, win::HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                    kZOrderOnlyFlags);
}

// ---- Title, menu bar, native handles ----------------------------------------------------------

void HostWindowViews::SetTitle(const std::string& title) {
  // Stored first, because the widget is not handed the text and is merely told that the title has
  // changed.
  title_ = title;
  GetWidget()->UpdateWindowTitle();
}

std::string HostWindowViews::GetTitle() const { return title_; }

void HostWindowViews::SetAutoHideMenuBar(bool auto_hide) {
  // The root view holds the menu bar's state; the bounds conversions above ask it whether a bar
  // takes up height.
  root_view_.SetAutoHideMenuBar(auto_hide);
}

bool HostWindowViews::IsMenuBarAutoHide() const { return root_view_.auto_hide_menu_bar(); }

void HostWindowViews::SetMenuBarVisibility(bool visible) {
  root_view_.SetMenuBarVisibility(visible);
}

bool HostWindowViews::IsMenuBarVisible() const { return root_view_.menu_bar_visible(); }

views::View* HostWindowViews::GetNativeView() const { return GetWidget()->GetRootView(); }

views::NativeWindow* HostWindowViews::GetNativeWindow() const {
  return GetWidget()->GetNativeWindow();
}

}  // namespace brivanel
