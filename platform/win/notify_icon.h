// The shell's notification area as the runtime reaches it: icons added,
// changed and removed with Shell_NotifyIconW and a NOTIFYICONDATAW record,
// their rectangles from Shell_NotifyIconGetRect, and the key states a
// pointer notification reads with GetKeyState. State only, on the shim's
// thread: an icon is its owner window, id or GUID, callback message, a copy
// of its image, its tip, its balloon and whether it has the focus. Nothing
// is drawn; the shell's side is read with GetNotifyIconsForTesting, and a
// user's pointer over an icon comes in as the icon's callback message
// (tests post it). Also the RPC runtime's UUID parser, by which GUID texts
// are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win/taskbar.h"
#include "platform/win/types.h"

namespace platform::win {

using SHORT = int16_t;

// Shell_NotifyIconW messages.
constexpr DWORD NIM_ADD = 0x0;
constexpr DWORD NIM_MODIFY = 0x1;
constexpr DWORD NIM_DELETE = 0x2;
constexpr DWORD NIM_SETFOCUS = 0x3;
constexpr DWORD NIM_SETVERSION = 0x4;

// NOTIFYICONDATAW.uFlags: which fields are valid.
constexpr UINT NIF_MESSAGE = 0x01;
constexpr UINT NIF_ICON = 0x02;
constexpr UINT NIF_TIP = 0x04;
constexpr UINT NIF_STATE = 0x08;
constexpr UINT NIF_INFO = 0x10;
constexpr UINT NIF_GUID = 0x20;
constexpr UINT NIF_REALTIME = 0x40;
constexpr UINT NIF_SHOWTIP = 0x80;

// NOTIFYICONDATAW.dwInfoFlags: the balloon's icon (low bits) and options.
constexpr DWORD NIIF_NONE = 0x0;
constexpr DWORD NIIF_INFO = 0x1;
constexpr DWORD NIIF_WARNING = 0x2;
constexpr DWORD NIIF_ERROR = 0x3;
constexpr DWORD NIIF_USER = 0x4;
constexpr DWORD NIIF_ICON_MASK = 0xF;
constexpr DWORD NIIF_NOSOUND = 0x10;
constexpr DWORD NIIF_LARGE_ICON = 0x20;
constexpr DWORD NIIF_RESPECT_QUIET_TIME = 0x80;

// What the callback message carries in its second parameter besides
// mouse messages.
constexpr UINT NIN_SELECT = WM_USER + 0;
constexpr UINT NIN_KEYSELECT = WM_USER + 1;
constexpr UINT NIN_BALLOONSHOW = WM_USER + 2;
constexpr UINT NIN_BALLOONHIDE = WM_USER + 3;
constexpr UINT NIN_BALLOONTIMEOUT = WM_USER + 4;
constexpr UINT NIN_BALLOONUSERCLICK = WM_USER + 5;
static_assert(NIN_BALLOONSHOW == 0x402 && NIN_BALLOONUSERCLICK == 0x405);

// Mouse messages the shell forwards that types.h has no name for.
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;

// Virtual keys GetKeyState is asked about.
constexpr int32_t VK_SHIFT = 0x10;
constexpr int32_t VK_CONTROL = 0x11;
constexpr int32_t VK_MENU = 0x12;
constexpr int32_t VK_LWIN = 0x5B;
constexpr int32_t VK_RWIN = 0x5C;

constexpr HRESULT RPC_S_OK = 0;
constexpr HRESULT RPC_S_INVALID_STRING_UUID = 1705;

struct NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  GUID guidItem;
  HICON hBalloonIcon;
};
static_assert(sizeof(NOTIFYICONDATAW) == 976);
static_assert(offsetof(NOTIFYICONDATAW, szTip) == 40);
static_assert(offsetof(NOTIFYICONDATAW, szInfo) == 304);
static_assert(offsetof(NOTIFYICONDATAW, szInfoTitle) == 820);
static_assert(offsetof(NOTIFYICONDATAW, guidItem) == 952);

struct NOTIFYICONIDENTIFIER {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  GUID guidItem;
};
static_assert(sizeof(NOTIFYICONIDENTIFIER) == 40);

// An icon is named by its GUID when NIF_GUID is set (then the window and
// id do not matter), else by its window and id. NIM_ADD fails for a name
// already in the area and for a window that does not exist; the other
// messages fail for a name that is not. The shell keeps a copy of every
// image it is given; a balloon with a text is shown at once (the icon's
// window gets NIN_BALLOONSHOW posted), one with an empty title and text
// removes the balloon. Failures answer FALSE and leave the area as it was.
BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data);
// The icon's rectangle in physical screen pixels: the one a test set, else
// its place in the area (icons side by side, newest leftmost, in the
// taskbar's strip). E_FAIL for an icon not in the area, E_INVALIDARG for a
// bad record.
HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* rect);
// The high bit is set while the key is down.
SHORT GetKeyState(int32_t virtual_key);
// "8-4-4-4-12" hexadecimal digits, either case, nothing around them;
// RPC_S_INVALID_STRING_UUID otherwise. A null text gives the nil UUID.
HRESULT UuidFromStringA(const char* text, GUID* uuid);

// --- The shim's own controls -------------------------------------------------

struct NotifyIconState {
  HWND hwnd = nullptr;
  UINT id = 0;
  bool has_guid = false;
  GUID guid{};
  UINT callback_message = 0;
  // The shell's own copy of the image; null without one.
  HICON icon = nullptr;
  std::u16string tip;
  // The balloon shown, when there is one.
  bool has_balloon = false;
  std::u16string balloon_title;
  std::u16string balloon_text;
  DWORD balloon_flags = 0;
  HICON balloon_icon = nullptr;
  bool focused = false;
  // Set by SetNotifyIconRectForTesting.
  std::optional<RECT> rect_override;
  // Whether GetRect fails for this icon (the shell cannot tell).
  bool rect_unknown = false;
};
// The icons in the area, oldest first.
std::vector<NotifyIconState> GetNotifyIconsForTesting();
// The icon that `hwnd` and `id` name (GUID icons included), or none.
std::optional<NotifyIconState> FindNotifyIconForTesting(HWND hwnd, UINT id);
// The rectangle GetRect gives for that icon from now on; none: GetRect
// fails for it. False when no such icon is in the area.
bool SetNotifyIconRectForTesting(HWND hwnd, UINT id, std::optional<RECT> rect);
// Held down or released, as GetKeyState then tells.
void SetKeyStateForTesting(int32_t virtual_key, bool down);
// The taskbar was made anew (the shell restarted): the area is empty, and
// every top-level window is sent the registered "TaskbarCreated" message.
void RecreateTaskbarForTesting();
// Every Shell_NotifyIconW call fails while set.
void SetNotifyIconFailureForTesting(bool fail);

}  // namespace platform::win
