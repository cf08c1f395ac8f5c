// The shell's side of the desktop: the taskbar's state and position,
// auto-hiding app bars per monitor edge (SHAppBarMessage, declared in
// shim.h), and flashing a window's taskbar button and caption. State only.
//
// SHAppBarMessage answers on any thread (the taskbar's auto-hide worker asks
// from the thread pool): ABM_GETSTATE (ABS_ALWAYSONTOP, plus ABS_AUTOHIDE
// when the taskbar auto-hides), ABM_GETTASKBARPOS (the taskbar window, its
// rectangle and edge), ABM_GETAUTOHIDEBAR (the auto-hide bar on an edge of
// the primary monitor, or null) and ABM_GETAUTOHIDEBAREX (the same for the
// monitor nearest `rc`). The taskbar itself is never answered as an
// auto-hide bar: callers find it through its state and position.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win/types.h"

namespace platform::win {

struct FLASHWINFO {
  UINT cbSize;
  HWND hwnd;
  DWORD dwFlags;
  UINT uCount;
  DWORD dwTimeout;
};
static_assert(sizeof(FLASHWINFO) == 32);

constexpr DWORD FLASHW_STOP = 0;
constexpr DWORD FLASHW_CAPTION = 0x1;
constexpr DWORD FLASHW_TRAY = 0x2;
constexpr DWORD FLASHW_ALL = FLASHW_CAPTION | FLASHW_TRAY;
constexpr DWORD FLASHW_TIMER = 0x4;
constexpr DWORD FLASHW_TIMERNOFG = 0xC;

// Starts or (FLASHW_STOP) stops flashing; answers whether the window was
// the active one. A wrong cbSize fails with ERROR_INVALID_PARAMETER.
BOOL FlashWindowEx(const FLASHWINFO* info);

// The process's explicit application user model id: the identity the
// desktop groups the process's windows, recent documents and login items
// under. Process-wide state; an empty or over-long id (past 128 characters)
// is refused with E_INVALIDARG.
HRESULT SetCurrentProcessExplicitAppUserModelID(LPCWSTR id);
// S_OK with the id when one was set, E_FAIL while none is.
HRESULT GetCurrentProcessExplicitAppUserModelID(std::u16string* id);

// --- The shim's own controls -------------------------------------------------

// Forgets the explicit id, as a process started without one has none.
void ResetAppUserModelIdForTesting();

// The last flash request of a window; false when it is not flashing (never
// asked, stopped, or gone). Nothing times out: counts and timers are kept
// as asked.
bool GetFlashStateForTesting(HWND hwnd, FLASHWINFO* info);

// The taskbar auto-hides (ABS_AUTOHIDE) and sits on `edge` (ABE_LEFT ...
// ABE_BOTTOM) of the primary monitor: a 2-pixel strip while it auto-hides,
// 40 pixels otherwise. Until this is called (and after a reset) it is the
// primary monitor's strip outside its work area and does not auto-hide.
void SetTaskbarStateForTesting(bool auto_hide, UINT edge);
// Another application's auto-hide app bar on `edge` of monitor
// `monitor_index` (0 is the primary): a 2-pixel shell window along that
// edge, answered by ABM_GETAUTOHIDEBAR(EX) until DestroyWindow. Null for a
// monitor or edge that does not exist, or when that edge has a bar already.
HWND AddAutoHideAppBarForTesting(size_t monitor_index, UINT edge);

}  // namespace platform::win
