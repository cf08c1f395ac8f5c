// The Windows types, structures and numbers the runtime's window code relies
// on, with Windows' names and 64-bit Windows' widths and layouts, so that
// code written for the real API compiles and keeps its numeric contracts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::win {

using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using UINT = uint32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using ULONG_PTR = uint64_t;
using LONG_PTR = int64_t;
using UINT_PTR = uint64_t;
using DWORD_PTR = uint64_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using HRESULT = int32_t;
using ATOM = uint16_t;
using COLORREF = DWORD;
using WCHAR = char16_t;
using LPCWSTR = const WCHAR*;
using LPWSTR = WCHAR*;
using LPVOID = void*;

// The aliases are built on fixed-width types because `long` is 8 bytes on most 64-bit systems
// other than Windows. A wider LONG or DWORD would change every structure below, so the build stops
// here first.
static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4);
// Message parameters are pointer-sized, so a handle or a structure's address fits without loss.
// WPARAM is unsigned and LPARAM signed: -1 stored in a WPARAM reads back as 0xFFFFFFFFFFFFFFFF,
// not as -1.
static_assert(sizeof(WPARAM) == 8 && sizeof(LPARAM) == 8 && sizeof(LRESULT) == 8);

// Opaque handles: pointers to incomplete types, compared and stored, never
// dereferenced. The shim hands out numbers that are never reused.
struct HWND__;
using HWND = HWND__*;
// Each handle kind has its own incomplete struct, so passing a menu where a window is wanted fails
// to compile. HANDLE is plain void* and accepts any of them without a cast.
struct HMENU__;
using HMENU = HMENU__*;
struct HICON__;
using HICON = HICON__*;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMONITOR__;
using HMONITOR = HMONITOR__*;
struct HHOOK__;
using HHOOK = HHOOK__*;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
// A type apart from HICON here, while Windows makes the two the same; moving a handle between them
// needs a cast.
struct HCURSOR__;
using HCURSOR = HCURSOR__*;
using HANDLE = void*;

// BOOL is a 32-bit integer and Windows functions may report success with any nonzero value, so
// test results against zero, not for equality with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Coordinates are signed: a monitor left of or above the primary one has negative positions.
struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
// The right and bottom edges lie just outside the rectangle, so the width is right - left. {10,
// 10, 110, 60} is 100 by 50.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
// Windows expects `length` to hold the structure's size before a call. The fields are all 4 bytes
// wide, so there is no padding: 12 + 8 + 8 + 16 = 44.
struct WINDOWPLACEMENT {
  UINT length;
  UINT flags;
  UINT showCmd;
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;
};
// WM_GETMINMAXINFO passes this by pointer in l_param, and the handler changes the limits in place.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
// fMask says which of the other fields a call reads or writes. Five UINTs take 20 bytes, so 4
// bytes of padding put hSubMenu at offset 24; another 4 follow cch, which gives 80 in all.
struct MENUITEMINFOW {
  UINT cbSize;
  UINT fMask;
  UINT fType;
  UINT fState;
  UINT wID;
  HMENU hSubMenu;
  void* hbmpChecked;
  void* hbmpUnchecked;
  ULONG_PTR dwItemData;
  LPWSTR dwTypeData;
  UINT cch;
  void* hbmpItem;
};
struct APPBARDATA {
  DWORD cbSize;
  HWND hWnd;
  UINT uCallbackMessage;
  UINT uEdge;
  RECT rc;
  LPARAM lParam;
};
// In WM_WINDOWPOSCHANGING a handler may edit this to alter the coming move; in WM_WINDOWPOSCHANGED
// it describes what has already happened. Two handles and five 4-byte fields make 36 bytes, padded
// to 40 for pointer alignment.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int32_t x;
  int32_t y;
  int32_t cx;
  int32_t cy;
  UINT flags;
};
// WM_NCCALCSIZE points to this only when w_param is TRUE; otherwise l_param is a single RECT. On
// entry rgrc[0] is the proposed window rectangle, and on return it is the client rectangle.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};
// rcWork is rcMonitor less the taskbar and other docked bars. Both are in virtual-screen
// coordinates, so neither need start at zero.
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
// With the monitor's device name ("\\.\DISPLAY1" for the first).
struct MONITORINFOEXW : MONITORINFO {
  // The 32 units include the terminating zero.
  char16_t szDevice[32];
};
// 40 bytes of MONITORINFO plus 32 two-byte characters make 104. Windows tells the two structures
// apart by cbSize alone, so this size is part of the contract.
static_assert(sizeof(MONITORINFOEXW) == 104);
struct HDC__;
using HDC = HDC__*;
using MONITORENUMPROC = BOOL (*)(HMONITOR monitor, HDC dc, RECT* rect, LPARAM data);
// The three DWORDs end at offset 20, and 4 bytes of padding align dwExtraInfo at 24.
struct MSLLHOOKSTRUCT {
  POINT pt;
  DWORD mouseData;
  DWORD flags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
// The fields run in the reverse of CreateWindowExW's argument order: cy comes before cx and y
// before x. Fill them by name, since a positional initialiser in the usual order would swap them.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int32_t cy;
  int32_t cx;
  int32_t y;
  int32_t x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};

// WM_STYLECHANGING lets the handler rewrite styleNew before it takes effect; in WM_STYLECHANGED it
// is only a report. The message's w_param, GWL_STYLE or GWL_EXSTYLE, says which set of styles is
// meant.
struct STYLESTRUCT {
  DWORD styleOld;
  DWORD styleNew;
};

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using SUBCLASSPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM, UINT_PTR id, DWORD_PTR ref_data);
using HOOKPROC = LRESULT (*)(int code, WPARAM, LPARAM);

// hbrBackground may hold a system colour index plus one instead of a real brush; the plus one
// keeps COLOR_SCROLLBAR, which is 0, distinct from no brush.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int32_t cbClsExtra;
  int32_t cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};

// These sizes are what callers put in cbSize or length. The checks catch a changed width or lost
// padding, but not two fields of equal size that were swapped.
static_assert(sizeof(POINT) == 8);
static_assert(sizeof(RECT) == 16);
static_assert(sizeof(WINDOWPLACEMENT) == 44);
static_assert(sizeof(MINMAXINFO) == 40);
static_assert(sizeof(MENUITEMINFOW) == 80);
static_assert(sizeof(APPBARDATA) == 48);
static_assert(sizeof(WINDOWPOS) == 40);
static_assert(sizeof(NCCALCSIZE_PARAMS) == 56);
static_assert(sizeof(MONITORINFO) == 40);
static_assert(sizeof(MSLLHOOKSTRUCT) == 32);
static_assert(sizeof(WNDCLASSEXW) == 80);
static_assert(sizeof(CREATESTRUCTW) == 80);

// Word helpers.
constexpr WORD LOWORD(uint64_t v) { return static_cast<WORD>(v & 0xFFFF); }
// Takes bits 16 to 31 and ignores the upper half of a 64-bit value: HIWORD(0x00640032) is 0x64, or
// 100.
constexpr WORD HIWORD(uint64_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
// The cast to int16_t restores the sign that LOWORD drops. For 0x0000FFF6 the low word is 65526,
// which becomes -10; plain LOWORD would put a point on a left-hand monitor far to the right.
constexpr int32_t GET_X_LPARAM(LPARAM l) { return static_cast<int16_t>(LOWORD(l)); }
constexpr int32_t GET_Y_LPARAM(LPARAM l) { return static_cast<int16_t>(HIWORD(l)); }
// Each half is cut to 16 bits before joining, so a negative `lo` cannot spill ones into the high
// word: MAKELPARAM(-10, 20) is 0x0014FFF6. Values outside 16 bits lose their upper part.
constexpr LPARAM MAKELPARAM(int32_t lo, int32_t hi) {
  // The high half becomes a DWORD before the shift, since a WORD would be promoted to signed int.
  // The outer DWORD also leaves the top 32 bits zero, so MAKELPARAM(-1, -1) is 0xFFFFFFFF as a
  // positive number and does not equal LPARAM -1.
  return static_cast<LPARAM>(static_cast<DWORD>((static_cast<WORD>(lo)) |
                                                (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)));
}
// The same packing as MAKELPARAM, with an unsigned result: MAKEWPARAM(7, THBN_CLICKED) is
// 0x18000007.
constexpr WPARAM MAKEWPARAM(int32_t lo, int32_t hi) {
  return static_cast<WPARAM>(static_cast<DWORD>(MAKELPARAM(lo, hi)));
}

// Messages.
constexpr UINT WM_NULL = 0x0000;
// Arrives after WM_NCCREATE and before the creating call returns. Answering -1 here abandons the
// window, whereas WM_NCCREATE does so by answering FALSE.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_CLOSE = 0x0010;
// Only asks whether the session may end; WM_ENDSESSION follows, and its w_param says whether it
// really does.
constexpr UINT WM_QUERYENDSESSION = 0x0011;
constexpr UINT WM_ENDSESSION = 0x0016;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
// Can reach an overlapped window even before WM_NCCREATE, so a handler must cope with per-window
// state that is not yet attached.
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_GETOBJECT = 0x003D;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
// The default procedure produces WM_SIZE and WM_MOVE from this message, so a window that handles
// it without passing it on stops getting those two.
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
// l_param is -1 when the menu was asked for from the keyboard; otherwise it packs screen
// coordinates, which may be negative.
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_STYLECHANGING = 0x007C;
constexpr UINT WM_STYLECHANGED = 0x007D;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_SETICON = 0x0080;
constexpr UINT WM_NCCREATE = 0x0081;
// The last message a window gets, after its children are gone, which makes it the place to release
// per-window state.
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
// l_param is in screen coordinates, unlike WM_MOUSEMOVE, which uses client coordinates.
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
// Comes only after a TrackMouseEvent request, and each request yields one; it must be asked for
// again when the mouse returns.
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_APPCOMMAND = 0x0319;
constexpr UINT WM_DWMCOMPOSITIONCHANGED = 0x031E;
// Ids from here to 0x7FFF belong to the window class, and those from WM_APP to 0xBFFF to the
// application. Registered ids start right after, so the ranges do not meet.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;
// RegisterWindowMessageW hands out ids from here to 0xFFFF.
constexpr UINT kFirstRegisteredMessage = 0xC000;

// WM_ACTIVATE w_param.
constexpr UINT WA_INACTIVE = 0;
// The state is in the low word only; the high word is nonzero for a minimised window, so compare
// LOWORD(w_param).
constexpr UINT WA_ACTIVE = 1;
constexpr UINT WA_CLICKACTIVE = 2;

// WM_SIZE w_param.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;

// WM_SIZING w_param.
constexpr WPARAM WMSZ_LEFT = 1;
// Corners are sums of their edges: TOP 3 + LEFT 1 = TOPLEFT 4, and BOTTOM 6 + RIGHT 2 =
// BOTTOMRIGHT 8. They are not bit flags, as LEFT | RIGHT would equal TOP.
constexpr WPARAM WMSZ_RIGHT = 2;
constexpr WPARAM WMSZ_TOP = 3;
constexpr WPARAM WMSZ_TOPLEFT = 4;
constexpr WPARAM WMSZ_TOPRIGHT = 5;
constexpr WPARAM WMSZ_BOTTOM = 6;
constexpr WPARAM WMSZ_BOTTOMLEFT = 7;
constexpr WPARAM WMSZ_BOTTOMRIGHT = 8;

// WM_SETICON w_param.
constexpr WPARAM ICON_SMALL = 0;
constexpr WPARAM ICON_BIG = 1;
constexpr WPARAM ICON_SMALL2 = 2;

// WM_COMMAND high word from a thumbnail toolbar button.
constexpr WORD THBN_CLICKED = 0x1800;
// WM_GETOBJECT l_param for the client area.
constexpr LONG OBJID_CLIENT = -4;
// WM_APPCOMMAND: l_param's high word holds the command and the device.
constexpr WORD FAPPCOMMAND_MASK = 0xF000;
constexpr WORD FAPPCOMMAND_MOUSE = 0x8000;
// Zero, so it cannot be found with a bit test; compare the masked device bits with it.
constexpr WORD FAPPCOMMAND_KEY = 0;
// The mask removes the four device bits and leaves the command. A high word of 0x8001, a mouse's
// back button, gives 1, APPCOMMAND_BROWSER_BACKWARD.
constexpr int32_t GET_APPCOMMAND_LPARAM(LPARAM l) {
  return static_cast<int32_t>(HIWORD(static_cast<uint64_t>(l)) & ~FAPPCOMMAND_MASK);
}
constexpr int32_t APPCOMMAND_BROWSER_BACKWARD = 1;
constexpr int32_t APPCOMMAND_DELETE = 53;

// Window styles.
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// This is WS_BORDER | WS_DLGFRAME. A window with only a border shares one of the bits, so test
// (style & WS_CAPTION) == WS_CAPTION.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
// Adds up to 0x00CF0000. WS_OVERLAPPED contributes nothing, being zero, so no bit test can find
// it.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
// Windows changes this one through SetWindowPos with HWND_TOPMOST or HWND_NOTOPMOST; writing the
// style bit alone does not move the window in the stacking order.
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
// Such a window stays invisible until its layered attributes or contents have been set once.
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOREDIRECTIONBITMAP = 0x00200000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;

// GetWindowLongPtrW / SetWindowLongPtrW indices.
constexpr int32_t GWLP_WNDPROC = -4;
// The indices are negative because zero and up address the extra bytes a class reserved with
// cbWndExtra.
constexpr int32_t GWLP_HINSTANCE = -6;
// For a top-level window this slot holds the owner, not a parent.
constexpr int32_t GWLP_HWNDPARENT = -8;
constexpr int32_t GWLP_ID = -12;
constexpr int32_t GWL_STYLE = -16;
constexpr int32_t GWL_EXSTYLE = -20;
constexpr int32_t GWLP_USERDATA = -21;
// SetClassLongPtrW index of the background brush.
constexpr int32_t GCLP_HBRBACKGROUND = -10;

// CreateWindowExW's default position and size.
constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

// System commands (w_param of WM_SYSCOMMAND, low four bits masked off).
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_NEXTWINDOW = 0xF040;
constexpr UINT SC_PREVWINDOW = 0xF050;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_RESTORE = 0xF120;
// The system uses the low four bits itself, so mask before comparing: 0xF012 & SC_MASK is 0xF010,
// SC_MOVE.
constexpr UINT SC_MASK = 0xFFF0;

// SetWindowPos flags. NOCLIENTSIZE and NOCLIENTMOVE are set by the system in
// WM_WINDOWPOSCHANGED when the client area kept its size or position.
constexpr UINT SWP_NOSIZE = 0x0001;
// The NO flags make SetWindowPos ignore the matching arguments, so a zero size passed with
// SWP_NOSIZE does no harm.
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Forces a WM_NCCALCSIZE even when the size is unchanged; without it, a frame style changed
// through SetWindowLongPtrW may not show.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_NOCLIENTSIZE = 0x0800;
constexpr UINT SWP_NOCLIENTMOVE = 0x1000;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// SetWindowPos insert-after values.
inline HWND const HWND_TOP = reinterpret_cast<HWND>(static_cast<intptr_t>(0));
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
// These are markers, not windows. The intptr_t step widens -1 to all 64 bits, and they are inline
// const because a constexpr cannot hold a reinterpret_cast from an integer.
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
// The parent of a message-only window.
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));

// ShowWindow commands and placement show states.
constexpr int32_t SW_HIDE = 0;
constexpr int32_t SW_SHOWNORMAL = 1;
// Shares its value with SW_SHOWNORMAL, as SW_MAXIMIZE does with SW_SHOWMAXIMIZED, so a switch
// cannot list both of a pair.
constexpr int32_t SW_NORMAL = 1;
constexpr int32_t SW_SHOWMINIMIZED = 2;
constexpr int32_t SW_SHOWMAXIMIZED = 3;
constexpr int32_t SW_MAXIMIZE = 3;
constexpr int32_t SW_SHOWNOACTIVATE = 4;
constexpr int32_t SW_SHOW = 5;
constexpr int32_t SW_MINIMIZE = 6;
constexpr int32_t SW_SHOWMINNOACTIVE = 7;
constexpr int32_t SW_SHOWNA = 8;
constexpr int32_t SW_RESTORE = 9;
constexpr int32_t SW_SHOWDEFAULT = 10;
constexpr int32_t SW_FORCEMINIMIZE = 11;
constexpr UINT WPF_SETMINPOSITION = 0x0001;
// Means that a minimised window will come back maximised rather than at rcNormalPosition.
constexpr UINT WPF_RESTORETOMAXIMIZED = 0x0002;

// GetWindow relations and GetAncestor kinds.
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
// Next means further down the stacking order, and previous means nearer the top.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;
constexpr UINT GA_PARENT = 1;
constexpr UINT GA_ROOT = 2;
// Follows owners as well as parents; GA_ROOT follows parents only, so for an owned dialog it gives
// the dialog itself.
constexpr UINT GA_ROOTOWNER = 3;

// WM_NCHITTEST answers.
constexpr LRESULT HTERROR = -2;
// Passes the hit on to windows beneath, but only to those of the same thread.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
// The eight sizing answers run from 10 to 17 in the order of the WMSZ edges, 9 apart: HTLEFT 10 is
// WMSZ_LEFT 1, and HTBOTTOMRIGHT 17 is WMSZ_BOTTOMRIGHT 8. Reordering either list breaks that
// match.
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;

// Menus.
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BYPOSITION = 0x0400;
// Both the grayed and the disabled bit (1 | 2), so a test for either one finds it.
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;

// System metrics (GetSystemMetrics indices).
constexpr int32_t SM_CXSCREEN = 0;
constexpr int32_t SM_CYSCREEN = 1;
constexpr int32_t SM_CXVSCROLL = 2;
constexpr int32_t SM_CYHSCROLL = 3;
constexpr int32_t SM_CYCAPTION = 4;
constexpr int32_t SM_CXBORDER = 5;
constexpr int32_t SM_CYBORDER = 6;
constexpr int32_t SM_CXFIXEDFRAME = 7;
constexpr int32_t SM_CYFIXEDFRAME = 8;
constexpr int32_t SM_CXICON = 11;
constexpr int32_t SM_CYICON = 12;
constexpr int32_t SM_CXCURSOR = 13;
constexpr int32_t SM_CYCURSOR = 14;
constexpr int32_t SM_CYMENU = 15;
constexpr int32_t SM_CXFULLSCREEN = 16;
constexpr int32_t SM_CYFULLSCREEN = 17;
constexpr int32_t SM_CXMIN = 28;
constexpr int32_t SM_CYMIN = 29;
constexpr int32_t SM_CXSIZE = 30;
constexpr int32_t SM_CYSIZE = 31;
constexpr int32_t SM_CXSIZEFRAME = 32;
constexpr int32_t SM_CYSIZEFRAME = 33;
constexpr int32_t SM_CXMINTRACK = 34;
constexpr int32_t SM_CYMINTRACK = 35;
constexpr int32_t SM_CXEDGE = 45;
constexpr int32_t SM_CYEDGE = 46;
constexpr int32_t SM_CXSMICON = 49;
constexpr int32_t SM_CYSMICON = 50;
constexpr int32_t SM_CYSMCAPTION = 51;
constexpr int32_t SM_CXMINIMIZED = 57;
constexpr int32_t SM_CYMINIMIZED = 58;
constexpr int32_t SM_CXMAXTRACK = 59;
constexpr int32_t SM_CYMAXTRACK = 60;
constexpr int32_t SM_CXMAXIMIZED = 61;
constexpr int32_t SM_CYMAXIMIZED = 62;
// Negative when a monitor lies left of the primary one, so zero is not the leftmost position.
constexpr int32_t SM_XVIRTUALSCREEN = 76;
constexpr int32_t SM_YVIRTUALSCREEN = 77;
constexpr int32_t SM_CXVIRTUALSCREEN = 78;
constexpr int32_t SM_CYVIRTUALSCREEN = 79;
constexpr int32_t SM_CMONITORS = 80;
// To be added to SM_CXSIZEFRAME for the full thickness of a resizable frame.
constexpr int32_t SM_CXPADDEDBORDER = 92;

// System colours (GetSysColor indices).
constexpr int32_t COLOR_SCROLLBAR = 0;
constexpr int32_t COLOR_BACKGROUND = 1;
constexpr int32_t COLOR_ACTIVECAPTION = 2;
constexpr int32_t COLOR_INACTIVECAPTION = 3;
constexpr int32_t COLOR_MENU = 4;
constexpr int32_t COLOR_WINDOW = 5;
constexpr int32_t COLOR_WINDOWFRAME = 6;
constexpr int32_t COLOR_MENUTEXT = 7;
constexpr int32_t COLOR_WINDOWTEXT = 8;
constexpr int32_t COLOR_CAPTIONTEXT = 9;
constexpr int32_t COLOR_HIGHLIGHT = 13;
constexpr int32_t COLOR_HIGHLIGHTTEXT = 14;
constexpr int32_t COLOR_BTNFACE = 15;
constexpr int32_t COLOR_GRAYTEXT = 17;
constexpr int32_t COLOR_BTNTEXT = 18;
constexpr int32_t COLOR_HOTLIGHT = 26;
constexpr int32_t COLOR_MENUHILIGHT = 29;
constexpr int32_t COLOR_MENUBAR = 30;
// One past COLOR_MENUBAR, the highest index here. Some lower indices, such as 10 to 12, have no
// name in this list, so it counts slots rather than constants.
constexpr int32_t kSysColorCount = 31;

// Monitors.
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

// Layered windows and display affinity.
constexpr DWORD LWA_COLORKEY = 0x1;
constexpr DWORD LWA_ALPHA = 0x2;
constexpr DWORD WDA_NONE = 0x00;
constexpr DWORD WDA_MONITOR = 0x01;
// Contains the WDA_MONITOR bit (0x11 & 0x01), so compare whole values instead of testing bits.
constexpr DWORD WDA_EXCLUDEFROMCAPTURE = 0x11;

// Desktop window manager attributes the runtime sets or reads.
constexpr DWORD DWMWA_CAPTION_BUTTON_BOUNDS = 5;
constexpr DWORD DWMWA_USE_IMMERSIVE_DARK_MODE = 20;
constexpr DWORD DWMWA_BORDER_COLOR = 34;
constexpr DWORD DWMWA_SYSTEMBACKDROP_TYPE = 38;

// Hooks.
constexpr int32_t WH_MOUSE_LL = 14;
// A hook acts on this code; a negative code must be passed to the next hook untouched.
constexpr int32_t HC_ACTION = 0;

// Modules.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 1;
// The returned module handle carries no reference, so it must not be freed and is valid only while
// something else keeps the module loaded.
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 2;

// Application bars (SHAppBarMessage).
constexpr DWORD ABM_GETSTATE = 0x4;
constexpr DWORD ABM_GETTASKBARPOS = 0x5;
constexpr DWORD ABM_GETAUTOHIDEBAR = 0x7;
constexpr DWORD ABM_GETAUTOHIDEBAREX = 0xB;
constexpr UINT ABE_LEFT = 0;
constexpr UINT ABE_TOP = 1;
constexpr UINT ABE_RIGHT = 2;
constexpr UINT ABE_BOTTOM = 3;
// Bits of ABM_GETSTATE's answer, which may both be set, unlike the ABE edges, which are plain
// numbers.
constexpr UINT ABS_AUTOHIDE = 0x1;
constexpr UINT ABS_ALWAYSONTOP = 0x2;

// Error codes (GetLastError) and HRESULTs.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
constexpr DWORD ERROR_INVALID_HOOK_FILTER = 1426;
constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;
constexpr DWORD ERROR_INVALID_HOOK_HANDLE = 1404;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// Failures have the top bit set, which makes them negative as a signed HRESULT; the cast is needed
// because the literal itself is unsigned. Test for failure with < 0, not by comparing with S_OK.
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
// A Win32 error code as an HRESULT (0 stays success).
constexpr HRESULT HRESULT_FROM_WIN32(DWORD error) {
  // Keeps the low 16 bits and adds the Win32 facility: ERROR_INVALID_PARAMETER, 87 or 0x57,
  // becomes 0x80070057, the same value as E_INVALIDARG. Zero is handled apart, or success would
  // turn into the failure 0x80070000.
  return error == 0 ? 0 : static_cast<HRESULT>((error & 0xFFFF) | 0x80070000u);
}
// The same value as HRESULT_FROM_WIN32(ERROR_INVALID_HANDLE).
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);

}  // namespace platform::win
