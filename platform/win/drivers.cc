/*
 * Acts out what a user or the system does to a window, such as dragging an edge, closing it or
 * ending the session, by giving it the matching window messages in order. A sent message runs the
 * window's handler before the call returns, and that handler may destroy the window, so the
 * gestures test the handle again between messages. In a drag, each proposed rectangle goes to the
 * window by pointer, may come back changed, and is then applied. A drag runs either whole, through
 * Resize or Move, or piecewise between EnterSizeMove and ExitSizeMove.
 */
#include "platform/win/drivers.h"

#include "platform/win/power.h"

#include <algorithm>
#include <memory>

#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win::drivers {

namespace {

LPARAM Ptr(void* p) { return reinterpret_cast<LPARAM>(p); }

// Keeps the dragged edges and moves only them to meet the track limits.
RECT ClampToTrack(RECT r, WPARAM edge, const MINMAXINFO& mmi) {
  // The inner max lets the minimum win when the limits contradict each other: with lo 100 and hi
  // 80, a width of 50 gives 100.
  auto clamp = [](LONG v, LONG lo, LONG hi) { return std::max(lo, std::min(v, std::max(lo, hi))); };
  LONG w = clamp(r.right - r.left, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
  LONG h = clamp(r.bottom - r.top, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
  const bool left = edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT;
  const bool top = edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT;
  // The edge opposite the dragged one stays put. Dragging the left edge of a rectangle from 0 to
  // 50 against a minimum width of 100 gives left = 50 - 100 = -50, with right still 50.
  if (left)
    r.left = r.right - w;
  else
    r.right = r.left + w;
  if (top)
    r.top = r.bottom - h;
  else
    r.bottom = r.top + h;
  return r;
}

// Turns edges into origin and size; stacking order and activation stay as they are.
bool Apply(HWND hwnd, const RECT& r) {
  return SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                      SWP_NOZORDER | SWP_NOACTIVATE) != FALSE;
}

}  // namespace

// False means the drag never began: a dead handle, no sizing frame, or a minimized or maximized
// window. If the window dies midway the result is still true.
bool Resize(HWND hwnd, WPARAM edge, const std::vector<RECT>& steps) {
  if (!IsWindow(hwnd)) return false;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if (!(style & WS_THICKFRAME) || (style & (WS_MINIMIZE | WS_MAXIMIZE))) return false;
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  // Defaults are filled in first, so a window that ignores WM_GETMINMAXINFO still has limits. They
  // are asked for once and hold for all steps.
  MINMAXINFO mmi = internal::DefaultMinMaxInfoFor(hwnd);
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, Ptr(&mmi));
  for (const RECT& step : steps) {
    if (!IsWindow(hwnd)) return true;
    RECT proposal = ClampToTrack(step, edge, mmi);
    SendMessageW(hwnd, WM_SIZING, edge, Ptr(&proposal));
    if (!IsWindow(hwnd)) return true;
    // Applies what the WM_SIZING handler left in the rectangle, with no second clamping.
    Apply(hwnd, proposal);
  }
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  return true;
}

// Needs no sizing frame and applies no track limits. Steps are whole rectangles, so one with
// another size resizes the window too.
bool Move(HWND hwnd, const std::vector<RECT>& steps) {
  if (!IsWindow(hwnd)) return false;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if (style & WS_MAXIMIZE) return false;
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  for (const RECT& step : steps) {
    if (!IsWindow(hwnd)) return true;
    RECT proposal = step;
    SendMessageW(hwnd, WM_MOVING, 0, Ptr(&proposal));
    if (!IsWindow(hwnd)) return true;
    Apply(hwnd, proposal);
  }
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  return true;
}

bool Close(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  // Only a Close item found to be disabled stops the command; if the lookup fails, it is still
  // sent. True says the command went out, not that the window closed.
  if (GetMenuItemInfoW(GetSystemMenu(hwnd, FALSE), SC_CLOSE, FALSE, &info) &&
      (info.fState & MFS_DISABLED))
    return false;
  SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

bool SystemCommand(HWND hwnd, UINT command) {
  if (!IsWindow(hwnd)) return false;
  SendMessageW(hwnd, WM_SYSCOMMAND, command, 0);
  return true;
}

bool Activate(HWND hwnd) {
  if (!hwnd) {
    HWND active = GetActiveWindow();
    if (active) {
      SendMessageW(active, WM_NCACTIVATE, FALSE, 0);
      SendMessageW(active, WM_ACTIVATE, WA_INACTIVE, 0);
    }
    return true;
  }
  if (!IsWindow(hwnd) || !IsWindowEnabled(hwnd)) return false;
  // SetActiveWindow returns the previously active window, so null may just mean there was none;
  // the second test settles that case.
  return SetActiveWindow(GetAncestor(hwnd, GA_ROOT)) != nullptr || GetActiveWindow() == hwnd;
}

bool EndSession() {
  // The list is taken before any message goes out, since handlers may open or destroy windows.
  std::vector<HWND> windows;
  for (HWND h : TopLevelWindowsInZOrder())
    if (!internal::IsSystemWindow(h)) windows.push_back(h);
  bool agreed = true;
  std::vector<HWND> asked;
  for (HWND h : windows) {
    if (!IsWindow(h)) continue;
    // Recorded before the query, so the window that refuses is also told the outcome. If A agrees
    // and B refuses, C is never asked; A and B get WM_ENDSESSION with FALSE.
    asked.push_back(h);
    if (!SendMessageW(h, WM_QUERYENDSESSION, 0, 0)) {
      agreed = false;
      break;
    }
  }
  for (HWND h : asked)
    if (IsWindow(h)) SendMessageW(h, WM_ENDSESSION, agreed ? TRUE : FALSE, 0);
  return agreed;
}

bool RightClick(HWND hwnd, POINT p) {
  if (!IsWindow(hwnd)) return false;
  NoteUserInput();
  SendMessageW(hwnd, WM_RBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  return true;
}

bool ContextMenuKey(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  NoteUserInput();
  // An lParam of -1 marks a menu request from the keyboard, with no pointer position.
  SendMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
  return true;
}

bool AppCommand(HWND hwnd, int32_t command, WORD device) {
  if (!IsWindow(hwnd)) return false;
  // The device takes the top four bits and the command the rest: command 1 with device 0x8000
  // gives 0x8001.
  const WORD high = static_cast<WORD>((command & ~FAPPCOMMAND_MASK) | (device & FAPPCOMMAND_MASK));
  SendMessageW(hwnd, WM_APPCOMMAND, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(0, high));
  return true;
}

HWND CreateChildWindow(HWND parent) {
  static const char16_t kClass[] = u"ShimChildWindow";
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);  // already registered after the first time
  RECT client{};
  // A client rectangle starts at 0,0, so right and bottom serve as the child's width and height.
  if (!GetClientRect(parent, &client)) return nullptr;
  return CreateWindowExW(0, kClass, u"", WS_CHILD | WS_VISIBLE, 0, 0, client.right, client.bottom,
                         parent, nullptr, nullptr, nullptr);
}

void TaskbarCreated() {
  const UINT message = RegisterWindowMessageW(kTaskbarCreatedMessageName);
  for (HWND h : TopLevelWindowsInZOrder())
    if (!internal::IsSystemWindow(h) && IsWindow(h)) SendMessageW(h, message, 0, 0);
}

bool ThumbnailButtonClick(HWND hwnd, WORD button_id) {
  if (!IsWindow(hwnd)) return false;
  SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(button_id, THBN_CLICKED), 0);
  return true;
}

bool MouseMove(POINT p) {
  MSLLHOOKSTRUCT data{};
  data.pt = p;
  NoteUserInput();
  // A hook that swallows the move leaves the cursor where it was and no window hears of it, though
  // it has already counted as user input.
  if (internal::RunMouseHooks(WM_MOUSEMOVE, &data)) return false;
  SetCursorPos(p.x, p.y);
  HWND target = WindowFromPoint(p);
  if (!target || internal::IsSystemWindow(target)) return true;
  POINT client = p;
  ScreenToClient(target, &client);
  // Posted, not sent, so the target handles the move only when its message loop gets to it.
  PostMessageW(target, WM_MOUSEMOVE, 0, MAKELPARAM(client.x, client.y));
  return true;
}

bool EnterSizeMove(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  SendMessageW(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  return true;
}

// Unlike Resize, asks for the limits again at every step. When the window dies during the step,
// the result is true but `applied` is left unwritten.
bool ResizeStep(HWND hwnd, WPARAM edge, const RECT& step, RECT* applied) {
  if (!IsWindow(hwnd)) return false;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if (!(style & WS_THICKFRAME) || (style & (WS_MINIMIZE | WS_MAXIMIZE))) return false;
  MINMAXINFO mmi = internal::DefaultMinMaxInfoFor(hwnd);
  SendMessageW(hwnd, WM_GETMINMAXINFO, 0, Ptr(&mmi));
  if (!IsWindow(hwnd)) return true;
  RECT proposal = ClampToTrack(step, edge, mmi);
  SendMessageW(hwnd, WM_SIZING, edge, Ptr(&proposal));
  if (!IsWindow(hwnd)) return true;
  Apply(hwnd, proposal);
  // Read back from the window, whose final place can differ from the proposal.
  if (applied) GetWindowRect(hwnd, applied);
  return true;
}

bool MoveStep(HWND hwnd, const RECT& step, RECT* applied) {
  if (!IsWindow(hwnd)) return false;
  const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
  if (style & WS_MAXIMIZE) return false;
  RECT proposal = step;
  SendMessageW(hwnd, WM_MOVING, 0, Ptr(&proposal));
  if (!IsWindow(hwnd)) return true;
  Apply(hwnd, proposal);
  if (applied) GetWindowRect(hwnd, applied);
  return true;
}

// For a dead handle no message is sent and the defaults come back unchanged.
MINMAXINFO TrackLimits(HWND hwnd) {
  MINMAXINFO mmi = internal::DefaultMinMaxInfoFor(hwnd);
  if (IsWindow(hwnd)) SendMessageW(hwnd, WM_GETMINMAXINFO, 0, Ptr(&mmi));
  return mmi;
}

MINMAXINFO DefaultTrackLimits(HWND hwnd) { return internal::DefaultMinMaxInfoFor(hwnd); }

bool ExitSizeMove(HWND hwnd) {
  if (!IsWindow(hwnd)) return false;
  SendMessageW(hwnd, WM_EXITSIZEMOVE, 0, 0);
  return true;
}

}  // namespace platform::win::drivers
