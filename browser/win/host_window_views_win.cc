// The Windows side of HostWindowViews: what the window does with the
// messages of its top-level window before the toolkit handles them, how it
// follows the window state from WM_SIZE, how it maximizes, how it names
// application commands, and how a click-through window still gets mouse
// moves.
#include <set>
#include <string>

#include "browser/app_lifecycle.h"
#include "browser/ui/caption_button_container.h"
#include "browser/ui/host_frame_view.h"
#include "browser/ui/host_window_views.h"
#include "browser/win/names.h"
#include "platform/content/accessibility_state.h"
#include "platform/ui/screen.h"
#include "platform/views/widget.h"
#include "platform/win/shim.h"

namespace brivanel {

namespace win = platform::win;
namespace ui = platform::ui;

namespace {

// The windows whose legacy window gets mouse moves forwarded, ordered by
// address, and the low-level mouse hook that exists while there is one.
struct MouseForwardingState {
  // The pointers are not owned. SetForwardMouseMessages(true) inserts a window and
  // SetForwardMouseMessages(false) erases it, and MouseHookProc dereferences each entry, so a
  // window must be erased before it is destroyed.
  std::set<HostWindowViews*> windows;
  // Installed with the first window and removed with the last; null tells the next window that it
  // has to install the hook.
  win::HHOOK hook = nullptr;
};

// Shared through a static because MouseHookProc is a plain callback: Windows hands it no object
// from which it could reach the windows.
MouseForwardingState& Forwarding() {
  static MouseForwardingState state;
  return state;
}

// Windows knows a subclass by its procedure and this id together, so setting and removing must
// both pass the same pair.
constexpr win::UINT_PTR kForwardingSubclassId = 1;

// A RECT holds edges, a Rect holds an origin and a size: {10, 20, 110, 70} becomes 100 by 50 at
// (10, 20).
ui::Rect FromRECT(const win::RECT& r) {
  return ui::Rect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

ResizeEdge ResizeEdgeFromSizing(win::WPARAM edge) {
  switch (edge) {
    case win::WMSZ_LEFT: return ResizeEdge::kLeft;
    case win::WMSZ_RIGHT: return ResizeEdge::kRight;
    case win::WMSZ_TOP: return ResizeEdge::kTop;
    case win::WMSZ_TOPLEFT: return ResizeEdge::kTopLeft;
    case win::WMSZ_TOPRIGHT: return ResizeEdge::kTopRight;
    case win::WMSZ_BOTTOM: return ResizeEdge::kBottom;
    case win::WMSZ_BOTTOMLEFT: return ResizeEdge::kBottomLeft;
    case win::WMSZ_BOTTOMRIGHT: return ResizeEdge::kBottomRight;
    default: return static_cast<ResizeEdge>(2);
  }
}

// Whether assistive software runs: a screen reader's mutex held elsewhere,
// or one of its modules in this process.
bool AssistiveSoftwareDetected() {
  const std::u16string mutex_name(kAssistiveSoftwareMutexName);
  // Creating succeeds whether or not the mutex exists; only the last error tells the two cases
  // apart.
  const win::HANDLE mutex = win::CreateMutexW(nullptr, win::FALSE, mutex_name.c_str());
  // Read before CloseHandle, which may set the last error itself.
  const win::DWORD error = win::GetLastError();
  // Closed at once: a handle kept open would keep the mutex alive, and the next probe would then
  // find our own and report a screen reader.
  if (mutex) win::CloseHandle(mutex);
  if (error == win::ERROR_ALREADY_EXISTS) return true;
  for (std::u16string_view module : kAssistiveSoftwareModules) {
    const std::u16string name(module);
    win::HMODULE handle = nullptr;
    // The flag leaves the module's reference count alone, so no FreeLibrary is owed for a module
    // that is found.
    if (win::GetModuleHandleExW(win::GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, name.c_str(),
                                &handle))
      return true;
  }
  return false;
}

}  // namespace

// True ends the message here with *result as its answer; false passes it on to the toolkit. A
// notification may destroy the window, so the cases that run one return `!self`: the message goes
// on only while the window still exists.
bool HostWindowViews::PreHandleMessage(win::UINT message, win::WPARAM w_param,
                                       win::LPARAM l_param, win::LRESULT* result) {
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  NotifyWindowMessage(message, w_param, l_param);
  if (!self) return true;  // gone: nothing of ours may answer any more
  const win::HWND hwnd = GetAcceleratedWidget();

  // Set while ReapplyNormalPosition is inside SetWindowPlacement. The messages that call sends go
  // straight to the default procedure, so a nested WM_SIZE or WM_GETMINMAXINFO cannot re-enter the
  // handlers below; only WM_NCCALCSIZE still reaches the toolkit.
  if (placement_guard_) {
    if (message == win::WM_NCCALCSIZE) return false;
    *result = win::DefWindowProcW(hwnd, message, w_param, l_param);
    return true;
  }

  // The id is a runtime value and so cannot be a case label. The test against 0 keeps message 0,
  // WM_NULL, from matching while no id is set.
  if (taskbar_created_message_ != 0 && message == taskbar_created_message_) {
    taskbar_.RestoreThumbnailToolbarButtons(hwnd);
    return true;
  }

  switch (message) {
    case win::WM_SIZE:
      HandleSizeEvent(w_param);
      return !self;
    case win::WM_ENDSESSION:
      // A zero w_param means that the session is not ending after all, so nobody is told.
      if (w_param) NotifyWindowEndSession();
      return !self;
    case win::WM_GETMINMAXINFO:
      // Only the remembered restore position is put back here; the size limits themselves are left
      // to the toolkit, which gets the message next.
      ReapplyNormalPosition();
      return !self;
    case win::WM_GETOBJECT:
      // OBJID_CLIENT is negative, and l_param may carry it without sign extension on 64-bit, so
      // only the low 32 bits are compared. The flag ends the probing once assistive software was
      // found.
      if (static_cast<int32_t>(l_param) == win::OBJID_CLIENT && !message_handler_flag_)
        ProbeAssistiveSoftware();
      return false;
    case win::WM_CONTEXTMENU:
      return HandleContextMenu(l_param) || !self;
    case win::WM_COMMAND:
      // The high word is the notification code, the low word the id of the clicked button.
      if (win::HIWORD(w_param) == win::THBN_CLICKED)
        return taskbar_.HandleThumbnailToolbarClick(win::LOWORD(w_param)) || !self;
      return false;
    case win::WM_SYSCOMMAND:
      // Windows uses the low four bits of the command for itself, so they are masked off before
      // comparing. A transparent window swallows the command because it has no maximized state;
      // see Maximize.
      return transparent() && (w_param & win::SC_MASK) == win::SC_MAXIMIZE;
    case win::WM_INITMENU:
      if (!transparent()) return false;
      if (const win::HMENU menu = win::GetSystemMenu(hwnd, win::FALSE)) {
        win::EnableMenuItem(menu, win::SC_MAXIMIZE, win::MF_BYCOMMAND | win::MF_DISABLED | win::MF_GRAYED);
        win::EnableMenuItem(menu, win::SC_RESTORE, win::MF_BYCOMMAND | win::MF_DISABLED | win::MF_GRAYED);
      }
      return true;
    case win::WM_RBUTTONUP:
      // Only a frameless window asks about its menu on the right click itself; a framed one asks
      // on WM_CONTEXTMENU.
      if (has_frame()) return false;
      return HandleContextMenu(l_param) || !self;
    case win::WM_PARENTNOTIFY:
      HandleParentNotify(w_param, l_param);
      return false;
    case win::WM_SIZING:
      return HandleSizing(w_param, reinterpret_cast<win::RECT*>(l_param)) || !self;
    case win::WM_MOVING:
      return HandleMoving(reinterpret_cast<win::RECT*>(l_param)) || !self;
    case win::WM_EXITSIZEMOVE:
      HandleExitSizeMove();
      return !self;
    case win::WM_KEYDOWN:
    case win::WM_KEYUP:
    case win::WM_SYSKEYDOWN:
    case win::WM_SYSKEYUP:
      *result = 0;
      // A key that HandleKeyMessage consumes is answered with the 0 set above; otherwise the
      // toolkit handles it as usual.
      return HandleKeyMessage(message, w_param, l_param) || !self;
    default:
      return false;
  }
}

bool HostWindowViews::HandleContextMenu(win::LPARAM l_param) {
  // The point as Windows gives it: client coordinates from a right click,
  // screen coordinates (or -1, -1 from the keyboard) from WM_CONTEXTMENU.
  const int32_t x = win::GET_X_LPARAM(l_param);
  // The shift works on a signed value and so keeps the sign of the high word, as screen
  // coordinates left of or above the primary display are negative. A low half of 0xFFF60014 gives
  // x = 20 and y = -10.
  const int32_t y = static_cast<int32_t>(l_param) >> 16;
  bool prevent = false;
  NotifyWindowSystemContextMenu(x, y, &prevent);
  return prevent;
}

void HostWindowViews::HandleParentNotify(win::WPARAM w_param, win::LPARAM l_param) {
  const auto child = reinterpret_cast<win::HWND>(l_param);
  if (win::LOWORD(w_param) == win::WM_CREATE) {
    // One child is followed at a time: later children are ignored until the current one is
    // destroyed.
    if (legacy_window_) return;
    legacy_window_ = child;
    // A page's window made anew while forwarding is on gets forwarded too.
    if (forwarding_mouse_messages_)
      win::SetWindowSubclass(legacy_window_, &HostWindowViews::ForwardedWindowSubclassProc,
                             kForwardingSubclassId, reinterpret_cast<win::DWORD_PTR>(this));
  } else if (win::LOWORD(w_param) == win::WM_DESTROY && child && child == legacy_window_) {
    // Forget the window and our subclass on it: its handle is dead now, and
    // the next child made under us takes its place.
    if (forwarding_mouse_messages_)
      win::RemoveWindowSubclass(legacy_window_, &HostWindowViews::ForwardedWindowSubclassProc,
                                kForwardingSubclassId);
    legacy_window_ = nullptr;
  }
}

// `proposal` is both input and output: Windows gives the rectangle the drag would produce and uses
// what is left in it when the message is answered with true.
bool HostWindowViews::HandleSizing(win::WPARAM edge, win::RECT* proposal) {
  if (!proposal) return false;
  // Tells HandleExitSizeMove to report the end of a resize.
  is_resizing_ = true;
  const ui::Rect bounds = ui::Screen::GetScreen()->ScreenToDIPRect(FromRECT(*proposal));
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  bool prevent = false;
  NotifyWindowWillResize(bounds, ResizeEdgeFromSizing(edge), &prevent);
  // The window is gone, so neither its members nor its handle may be used; true keeps the toolkit
  // away from the message as well.
  if (!self) return true;
  if (prevent) {
    // The proposal becomes the current rectangle: the size stays.
    win::GetWindowRect(GetAcceleratedWidget(), proposal);
    // Bounds waiting for the end of the drag are dropped too, or HandleExitSizeMove would still
    // apply them after the refusal.
    pending_bounds_.reset();
  }
  return prevent;
}

bool HostWindowViews::HandleMoving(win::RECT* proposal) {
  if (!proposal) return false;
  // A window that cannot move is only asked: the drag never moves it, so
  // it is no move in progress and its end tells nobody it moved.
  if (IsMovable()) is_moving_ = true;
  const ui::Rect bounds = ui::Screen::GetScreen()->ScreenToDIPRect(FromRECT(*proposal));
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  bool prevent = false;
  NotifyWindowWillMove(bounds, &prevent);
  if (!self) return true;
  // The untouched proposal goes on to the toolkit only when the window can move and nobody
  // objected.
  if (IsMovable() && !prevent) return false;
  // Overwriting the proposal with the current rectangle is what holds the window in place during
  // the drag.
  win::GetWindowRect(GetAcceleratedWidget(), proposal);
  pending_bounds_.reset();
  return true;
}

void HostWindowViews::HandleExitSizeMove() {
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  // Each flag is cleared only after its notification, so observers still find the resize or move
  // in progress, and each notification may destroy the window, hence the checks before the next
  // member is touched.
  if (is_resizing_) {
    NotifyWindowResized();
    if (!self) return;
    is_resizing_ = false;
  }
  if (is_moving_) {
    NotifyWindowMoved();
    if (!self) return;
    is_moving_ = false;
  }
  // Bounds held back during the drag are applied last, when both flags are down, and are taken out
  // first so that SetBounds starts with none pending.
  if (pending_bounds_) {
    const ui::Rect bounds = *pending_bounds_;
    pending_bounds_.reset();
    SetBounds(bounds, false);
  }
}

// Gives Windows back the restore rectangle that HandleSizeEvent saved when the window was
// minimized or maximized. It works once per saved rectangle: an empty one means there is nothing
// to put back.
void HostWindowViews::ReapplyNormalPosition() {
  if (window_state_rect_.width() == 0 || window_state_rect_.height() == 0) return;
  if (!IsVisible() && !IsMinimized()) return;
  const win::HWND hwnd = GetAcceleratedWidget();
  win::WINDOWPLACEMENT placement{};
  // GetWindowPlacement requires the length to be filled in beforehand.
  placement.length = sizeof placement;
  if (!win::GetWindowPlacement(hwnd, &placement)) return;
  // Only the normal position is replaced; the show state and the other fields go back as they were
  // just read.
  placement.rcNormalPosition = {window_state_rect_.x(), window_state_rect_.y(),
                                window_state_rect_.right(), window_state_rect_.bottom()};
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  placement_guard_ = true;
  win::SetWindowPlacement(hwnd, &placement);
  // SetWindowPlacement sends messages before it returns, and the window may be destroyed by one of
  // them; then not even the guard may be reset.
  if (!self) return;
  placement_guard_ = false;
  window_state_rect_ = ui::Rect();
}

void HostWindowViews::ProbeAssistiveSoftware() {
  if (!AssistiveSoftwareDetected()) return;  // asked again at the next such message
  // Set even when accessibility is already on, since the answer is known and WM_GETOBJECT need not
  // probe again.
  message_handler_flag_ = true;
  auto* accessibility = platform::content::BrowserAccessibilityState::GetInstance();
  if (accessibility->IsAccessibleBrowser()) return;
  accessibility->EnableAccessibility();
  if (AppLifecycle* lifecycle = AppLifecycle::Get()) lifecycle->NotifyAccessibilityChanged();
}

// Turns WM_SIZE into state events by comparing it with last_window_state_, so repeated messages
// for the same state notify nobody. Maximized, minimized and maximized again reports maximize,
// minimize, then restore followed by maximize.
void HostWindowViews::HandleSizeEvent(win::WPARAM size_type) {
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  // While the window is minimized or maximized, its own rectangle is not the one it returns to;
  // rcNormalPosition is, and ReapplyNormalPosition needs it later.
  if (size_type == win::SIZE_MINIMIZED || size_type == win::SIZE_MAXIMIZED) {
    win::WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (win::GetWindowPlacement(GetAcceleratedWidget(), &placement))
      window_state_rect_ = FromRECT(placement.rcNormalPosition);
  }
  switch (size_type) {
    case win::SIZE_MINIMIZED:
      if (last_window_state_ != kStateMinimized) {
        last_window_state_ = kStateMinimized;
        NotifyWindowMinimize();
      }
      break;
    case win::SIZE_MAXIMIZED:
      if (last_window_state_ != kStateMaximized) {
        if (last_window_state_ == kStateMinimized) {
          NotifyWindowRestore();
          if (!self) return;
        }
        last_window_state_ = kStateMaximized;
        NotifyWindowMaximize();
        if (!self) return;
      }
      ResetCaptionButtons();
      break;
    case win::SIZE_RESTORED:
      // An ordinary resize also arrives as SIZE_RESTORED. With the last state normal or full
      // screen neither branch runs, and only the caption buttons are reset.
      if (last_window_state_ == kStateMinimized) {
        // A window minimized from full screen comes back to full screen, which is reported as
        // entering it and not as a restore.
        if (IsFullScreen()) {
          last_window_state_ = kStateFullScreen;
          NotifyWindowEnterFullScreen();
        } else {
          last_window_state_ = kStateNormal;
          NotifyWindowRestore();
        }
      } else if (last_window_state_ == kStateMaximized) {
        last_window_state_ = kStateNormal;
        NotifyWindowUnmaximize();
      }
      if (!self) return;
      ResetCaptionButtons();
      break;
    default:
      break;
  }
}

void HostWindowViews::ResetCaptionButtons() {
  // A hidden title bar with the overlay draws its own caption buttons: a
  // state change leaves none of them hovered or pressed.
  if (title_bar_style() != TitleBarStyle::kHidden || !title_bar_overlay()) return;
  if (HostFrameView* frame = GetHostFrameView()) {
    if (CaptionButtonContainer* buttons = frame->caption_button_container())
      buttons->ResetWindowControls();
  }
}

// A visible window is maximized by its widget, a hidden one is shown already maximized, and a
// transparent one is only resized to fill the work area.
void HostWindowViews::Maximize() {
  if (!transparent()) {
    if (IsVisible()) {
      GetWidget()->Maximize();
      return;
    }
    platform::views::NativeWidget* native = GetWidget()->native_widget();
    if (!native) return;
    const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
    native->Show(platform::views::ShowState::kMaximized, ui::Rect());
    if (self) NotifyWindowShow();
    return;
  }
  // A layered window has no maximized state of its own: it takes the work
  // area and remembers where it was.
  restore_bounds_ = GetBounds();
  // The work area of the display that best matches the current bounds, so the window fills the
  // display it is on and leaves the taskbar free.
  const ui::Rect work_area =
      ui::Screen::GetScreen()->GetDisplayMatching(restore_bounds_).work_area();
  const platform::base::WeakPtr<HostWindow> self = GetWeakPtr();
  SetBounds(work_area, false);
  // To Windows this was a plain resize, so HandleSizeEvent sees no SIZE_MAXIMIZED and the event
  // has to be sent from here.
  if (self) NotifyWindowMaximize();
}

bool HostWindowViews::ExecuteAppCommand(int32_t command_id) {
  NotifyWindowAppCommand(std::string(AppCommandName(command_id)));
  return false;  // Windows goes on with its own handling
}

void HostWindowViews::SetForwardMouseMessages(bool forward) {
  MouseForwardingState& state = Forwarding();
  // Repeated calls with the same value do nothing, which keeps inserting and erasing, and setting
  // and removing the subclass, in pairs.
  if (forward == forwarding_mouse_messages_) return;
  if (forward) {
    forwarding_mouse_messages_ = true;
    state.windows.insert(this);
    win::SetWindowSubclass(legacy_window_, &HostWindowViews::ForwardedWindowSubclassProc,
                           kForwardingSubclassId, reinterpret_cast<win::DWORD_PTR>(this));
    // One hook serves all windows. Thread id 0 makes it see the mouse over the whole desktop,
    // which is needed because a click-through window gets no moves of its own. Windows calls it on
    // the installing thread, which must therefore keep pumping messages.
    if (!state.hook)
      state.hook = win::SetWindowsHookExW(win::WH_MOUSE_LL, &HostWindowViews::MouseHookProc,
                                          nullptr, 0);
    return;
  }
  forwarding_mouse_messages_ = false;
  state.windows.erase(this);
  win::RemoveWindowSubclass(legacy_window_, &HostWindowViews::ForwardedWindowSubclassProc,
                            kForwardingSubclassId);
  // The hook runs on each mouse event in the system, so it goes as soon as no window needs it.
  if (state.windows.empty() && state.hook) {
    win::UnhookWindowsHookEx(state.hook);
    state.hook = nullptr;
  }
}

win::LRESULT HostWindowViews::ForwardedWindowSubclassProc(win::HWND hwnd, win::UINT message,
                                                          win::WPARAM w_param, win::LPARAM l_param,
                                                          win::UINT_PTR, win::DWORD_PTR ref_data) {
  // The `this` that was passed to SetWindowSubclass.
  auto* window = reinterpret_cast<HostWindowViews*>(ref_data);
  // The page must not hear that the mouse left while its clicks go through.
  if (message == win::WM_MOUSELEAVE && window && window->forwarding_mouse_messages_) return 0;
  return win::DefSubclassProc(hwnd, message, w_param, l_param);
}

win::LRESULT HostWindowViews::MouseHookProc(int code, win::WPARAM w_param, win::LPARAM l_param) {
  MouseForwardingState& state = Forwarding();
  // The hook contract: a negative code is passed on without looking at the event.
  if (code < 0) return win::CallNextHookEx(state.hook, code, w_param, l_param);
  if (w_param == win::WM_MOUSEMOVE && l_param) {
    const auto* record = reinterpret_cast<const win::MSLLHOOKSTRUCT*>(l_param);
    for (HostWindowViews* window : state.windows) {
      const win::HWND legacy = window->legacy_window_;
      if (!legacy) continue;
      // A fresh copy for each window, since ScreenToClient overwrites the screen point with client
      // coordinates.
      win::POINT point = record->pt;
      win::RECT client{};
      if (!win::ScreenToClient(legacy, &point) || !win::GetClientRect(legacy, &client)) continue;
      // PtInRect leaves out the right and bottom edges: a client area 800 wide takes x from 0 to
      // 799. The move is posted and not sent, so the hook returns without waiting for the page.
      if (win::PtInRect(&client, point))
        win::PostMessageW(legacy, win::WM_MOUSEMOVE, 0, win::MAKELPARAM(point.x, point.y));
    }
  }
  // The event is passed on in every case; forwarding adds a message for the page and takes nothing
  // from the window below.
  return win::CallNextHookEx(nullptr, code, w_param, l_param);
}

}  // namespace brivanel
