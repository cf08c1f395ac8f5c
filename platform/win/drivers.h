// What Windows sends a window when a user acts on it. Tests call these; a
// window back end on a display calls them for what its window manager
// reports. Each returns false when the user could not have done it (a dead
// window, no sizing border, a greyed close item).
#pragma once

#include <vector>

#include "platform/win/types.h"

namespace platform::win::drivers {

// A drag of a sizing border (edge: WMSZ_LEFT ... WMSZ_BOTTOMRIGHT) through
// the proposals in `steps` (screen rectangles): WM_ENTERSIZEMOVE,
// WM_GETMINMAXINFO, then per step WM_SIZING with the proposal clamped to the
// track sizes, and the rectangle the handler left in l_param applied
// (SetWindowPos: ... WM_SIZE); WM_EXITSIZEMOVE at the end.
bool Resize(HWND hwnd, WPARAM edge, const std::vector<RECT>& steps);
// A drag of the caption to each rectangle in `steps`: WM_MOVING per step,
// the rectangle left applied.
bool Move(HWND hwnd, const std::vector<RECT>& steps);
// The close button or Alt+F4: WM_SYSCOMMAND SC_CLOSE.
bool Close(HWND hwnd);
// Another system command (SC_MINIMIZE, SC_MAXIMIZE, SC_RESTORE, ...).
bool SystemCommand(HWND hwnd, UINT command);
// A click on the window, or another application taking activation (null).
bool Activate(HWND hwnd);
// Log-off: WM_QUERYENDSESSION to each top-level window, then WM_ENDSESSION
// (true when all agreed). Answers whether the session ends.
bool EndSession();
// A right click at a client point: WM_RBUTTONDOWN, WM_RBUTTONUP (whose
// default handling sends WM_CONTEXTMENU in screen coordinates).
bool RightClick(HWND hwnd, POINT client_point);
// The context-menu key: WM_CONTEXTMENU with l_param -1.
bool ContextMenuKey(HWND hwnd);
// A media key or mouse button: WM_APPCOMMAND.
bool AppCommand(HWND hwnd, int32_t command, WORD device = FAPPCOMMAND_KEY);
// A child window made under `parent` (as a page's own window is), at the
// parent's client origin, filling the client area.
HWND CreateChildWindow(HWND parent);
// The shell restarting its taskbar: the registered TaskbarCreated message
// to every top-level window.
void TaskbarCreated();
// A click on a thumbnail toolbar button: WM_COMMAND MAKEWPARAM(id, THBN_CLICKED).
bool ThumbnailButtonClick(HWND hwnd, WORD button_id);
// The mouse moving to a screen point: the low-level mouse hooks first, then
// (unless one swallowed it) the cursor moves and the window under it gets
// WM_MOUSEMOVE in client coordinates.
bool MouseMove(POINT screen_point);

// A drag that a window manager reports one step at a time, with no end it
// announces: EnterSizeMove first, a step per report, ExitSizeMove once the
// reports stop. Each step sends what Resize or Move sends for one proposal
// and applies the rectangle the handler left; `applied` (optional) is the
// window rectangle after the step.
bool EnterSizeMove(HWND hwnd);
bool ResizeStep(HWND hwnd, WPARAM edge, const RECT& proposal, RECT* applied = nullptr);
bool MoveStep(HWND hwnd, const RECT& proposal, RECT* applied = nullptr);
bool ExitSizeMove(HWND hwnd);
// The track sizes a drag is held to: the window's answer to
// WM_GETMINMAXINFO, and the defaults that message starts from.
MINMAXINFO TrackLimits(HWND hwnd);
MINMAXINFO DefaultTrackLimits(HWND hwnd);

}  // namespace platform::win::drivers
