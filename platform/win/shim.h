// A Win32 stand-in: the window manager's state and message dispatch, kept on
// the UI thread with Windows' names, numbers and orders of messages. Windows
// are state: nothing is drawn. What a user does comes in through drivers.h;
// a WindowBackend (backend.h) hears every change of a window.
//
// Every entry point is logged (CallLog, once a test enables it) and, where
// Windows does, sets the thread's last error. Only the shim's own thread changes state; another
// thread may ask for the foreground window, the cursor, windows
// (IsWindow, FindWindowW), monitors (MonitorFrom*, GetMonitorInfoW) and
// app bars (SHAppBarMessage), which it answers from what the shim's thread
// published last, under one mutex (shared_state.h). A destroyed window's handle fails every call with
// ERROR_INVALID_WINDOW_HANDLE and is never handed out again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/win/types.h"

namespace platform::win {

// --- Errors ------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD error);

// --- Classes and windows ------------------------------------------------
ATOM RegisterClassExW(const WNDCLASSEXW* window_class);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR window_name, DWORD style,
                     int32_t x, int32_t y, int32_t width, int32_t height, HWND parent,
                     HMENU menu, HINSTANCE instance, LPVOID param);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
HWND FindWindowW(LPCWSTR class_name, LPCWSTR window_name);
HWND GetWindow(HWND hwnd, UINT relation);
HWND GetParent(HWND hwnd);
HWND GetAncestor(HWND hwnd, UINT kind);
HWND WindowFromPoint(POINT screen_point);

LONG_PTR GetWindowLongPtrW(HWND hwnd, int32_t index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int32_t index, LONG_PTR value);
ULONG_PTR SetClassLongPtrW(HWND hwnd, int32_t index, LONG_PTR value);
ULONG_PTR GetClassLongPtrW(HWND hwnd, int32_t index);

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
int32_t GetWindowTextW(HWND hwnd, LPWSTR buffer, int32_t max_count);
int32_t GetWindowTextLengthW(HWND hwnd);

// --- Messages -----------------------------------------------------------
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
// A task on the UI thread's runner (the current thread's when none is
// registered); a window gone by then does not get it.
BOOL PostMessageW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);
UINT RegisterWindowMessageW(LPCWSTR name);

// Subclasses run newest first; DefSubclassProc passes on to the next older
// one and finally to the window procedure.
BOOL SetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR ref_data);
BOOL GetWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id, DWORD_PTR* ref_data);
BOOL RemoveWindowSubclass(HWND hwnd, SUBCLASSPROC proc, UINT_PTR id);
LRESULT DefSubclassProc(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param);

BOOL SetPropW(HWND hwnd, LPCWSTR name, HANDLE data);
HANDLE GetPropW(HWND hwnd, LPCWSTR name);
HANDLE RemovePropW(HWND hwnd, LPCWSTR name);

// --- Position, size, state ---------------------------------------------
BOOL SetWindowPos(HWND hwnd, HWND insert_after, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags);
BOOL MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, BOOL repaint);
BOOL ShowWindow(HWND hwnd, int32_t command);
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
BOOL IsWindowVisible(HWND hwnd);
// To the top of its z-order band, as SetWindowPos with HWND_TOP, no move
// and no size.
BOOL BringWindowToTop(HWND hwnd);
// Nothing is painted: only checks the handle (the call is logged).
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD ex_style);
BOOL ScreenToClient(HWND hwnd, POINT* point);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL PtInRect(const RECT* rect, POINT point);

// --- Activation ----------------------------------------------------------
HWND GetActiveWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetForegroundWindow();
BOOL SetForegroundWindow(HWND hwnd);

// --- System menu -----------------------------------------------------------
// Items: SC_RESTORE, SC_MOVE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_CLOSE.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);  // previous state, or -1
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL by_position, MENUITEMINFOW* info);

// --- Appearance (state only) ---------------------------------------------
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);
BOOL SetWindowDisplayAffinity(HWND hwnd, DWORD affinity);
BOOL GetWindowDisplayAffinity(HWND hwnd, DWORD* affinity);
HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, const void* value, DWORD size);
HRESULT DwmGetWindowAttribute(HWND hwnd, DWORD attribute, void* value, DWORD size);
HBRUSH CreateSolidBrush(COLORREF colour);
BOOL DeleteObject(HANDLE object);
// The colour of a brush made by CreateSolidBrush (shim only).
bool GetBrushColor(HBRUSH brush, COLORREF* colour);
// A window's own background brush, which a real window paints when it
// answers WM_ERASEBKGND; it comes before its class's (shim only). The
// caller keeps owning the brush; answers the previous one.
HBRUSH SetWindowBackgroundBrush(HWND hwnd, HBRUSH brush);
HBRUSH GetWindowBackgroundBrush(HWND hwnd);
// The owner of a top-level window changed what it answers to
// WM_GETMINMAXINFO; the back end hears of it (shim only: Windows asks on
// each drag, a window manager keeps hints).
void NotifyTrackLimitsChanged(HWND hwnd);
// Icons: see gdi.h. CreateIconForTesting makes a 1 x 1 one (shim only).
HICON CreateIconForTesting();
BOOL DestroyIcon(HICON icon);

// --- Process-wide ------------------------------------------------------------
int32_t GetSystemMetrics(int32_t index);
DWORD GetSysColor(int32_t index);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(int32_t x, int32_t y);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
// A MONITORINFOEXW (cbSize 104) also gets the device name.
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);
// Every monitor in order (no device context or clip: both must be null);
// stops when `proc` answers FALSE.
BOOL EnumDisplayMonitors(HDC dc, const RECT* clip, MONITORENUMPROC proc, LPARAM data);
UINT GetDpiForWindow(HWND hwnd);
HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);
BOOL CloseHandle(HANDLE handle);
BOOL GetModuleHandleExW(DWORD flags, LPCWSTR name, HMODULE* module);
HMODULE GetModuleHandleW(LPCWSTR name);
HHOOK SetWindowsHookExW(int32_t id, HOOKPROC proc, HINSTANCE module, DWORD thread_id);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int32_t code, WPARAM w_param, LPARAM l_param);
// shell.h: app bars and the taskbar's state.
UINT_PTR SHAppBarMessage(DWORD message, APPBARDATA* data);

struct WindowsVersion {
  DWORD major = 10;
  DWORD minor = 0;
  DWORD build = 22621;
};
WindowsVersion GetWindowsVersion();

// --- The shim's own controls (tests, back ends, the screen) -------------------

// One monitor as the screen describes it, in physical pixels.
struct MonitorDesc {
  RECT rect;
  RECT work;
  double scale = 1.0;
};
// Where the monitors come from: the toolkit's screen feeds them. Without a
// source the shim has one 1920 x 1080 monitor at scale 1 whose work area
// leaves a 40-pixel taskbar at the bottom. The first monitor is the primary.
class MonitorSource {
 public:
  virtual ~MonitorSource() = default;
  virtual std::vector<MonitorDesc> GetMonitors() const = 0;
};
// Not owned; null restores the default. The taskbar follows the primary.
void SetMonitorSource(const MonitorSource* source);
std::vector<MonitorDesc> GetMonitorsForTesting();
MonitorDesc DefaultMonitor();

void SetSystemMetricForTesting(int32_t index, int32_t value);
void SetSysColorForTesting(int32_t index, COLORREF colour);
void SetWindowsVersionForTesting(WindowsVersion version);
// A module in the process's list, as if loaded.
void AddLoadedModuleForTesting(std::u16string_view name);
// A named mutex that another process holds.
void HoldMutexElsewhereForTesting(std::u16string_view name);

// Every API call in order, from any thread: its name and arguments, e.g.
// "SetWindowPos(0x5, 0x0, 0, 0, 0, 0, 0x237)". A copy. Recorded only while
// enabled (off at start; ResetForTesting keeps the setting).
void SetCallLogEnabled(bool enabled);
std::vector<std::string> CallLog();
void ClearCallLog();
// The calls whose name is `name`, with their argument texts.
std::vector<std::string> CallsNamed(std::string_view name);
std::string HandleText(const void* handle);

// The windows in z-order, top first (top-level windows only), the taskbar
// included.
std::vector<HWND> TopLevelWindowsInZOrder();
HWND GetTaskbarWindow();
// The class name of the taskbar window, for FindWindowW.
inline constexpr char16_t kTaskbarClassName[] = u"Shell_TrayWnd";
// The registered message name the shell broadcasts when its taskbar is made.
inline constexpr char16_t kTaskbarCreatedMessageName[] = u"TaskbarCreated";

// Destroys every window (taskbar included, then made anew), clears classes,
// hooks, mutexes, modules, registered messages, metrics, colours, the log and
// the monitor source. Handles are still never reused.
void ResetForTesting();
// Windows of the class fail to be created (ERROR_NOT_ENOUGH_MEMORY) while
// set.
void FailWindowCreationForTesting(std::u16string_view class_name, bool fail);

}  // namespace platform::win
