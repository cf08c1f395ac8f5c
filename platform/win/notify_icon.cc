/*
 * Keeps a list of notification icons and answers the shell calls that add, change, remove and
 * locate them. Shell_NotifyIconW looks an icon up with Find and has Apply copy the flagged fields
 * into it; Shell_NotifyIconGetRect turns the icon's index in the same list into a cell of the
 * taskbar. The list, the keys set by tests and the failure switch share one state object without a
 * lock, so callers stay on one thread. The list owns its image handles, which must be destroyed
 * before an entry is dropped.
 */
#include "platform/win/notify_icon.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "platform/base/strings.h"
#include "platform/win/gdi.h"
#include "platform/win/internal.h"
#include "platform/win/keyboard.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

// The area's cells: square, side by side leftwards from the clock's end
// of the taskbar.
constexpr LONG kCellSide = 32;
constexpr LONG kClockWidth = 200;

struct AreaState {
  // Kept in the order of adding, because an icon's index is also its slot in CellRect.
  std::vector<NotifyIconState> icons;
  std::map<int32_t, bool> keys_down;
  bool fail = false;
};

// Allocated once and not deleted, so the state stays usable while other static objects are torn
// down at exit.
AreaState& A() {
  static auto* state = new AreaState();
  return *state;
}

// A text field of the record: up to its terminating zero, never past it.
template <size_t N>
std::u16string FieldText(const WCHAR (&field)[N]) {
  // The bound matters when a caller fills the whole field: a szTip of 128 nonzero units gives a
  // text of 128 characters.
  size_t length = 0;
  while (length < N && field[length] != 0) ++length;
  return std::u16string(field, length);
}

// The two ways of naming do not mix: an icon added with a GUID is not found by its window and id,
// even when both match.
bool SameName(const NotifyIconState& icon, bool by_guid, const GUID& guid, HWND hwnd, UINT id) {
  if (by_guid) return icon.has_guid && icon.guid == guid;
  return !icon.has_guid && icon.hwnd == hwnd && icon.id == id;
}

std::vector<NotifyIconState>::iterator Find(bool by_guid, const GUID& guid, HWND hwnd, UINT id) {
  auto& icons = A().icons;
  return std::find_if(icons.begin(), icons.end(), [&](const NotifyIconState& icon) {
    return SameName(icon, by_guid, guid, hwnd, id);
  });
}

// The slot owns its image, so the old copy is destroyed before the new one is stored. A null
// `given` just empties the slot.
void ReplaceIcon(HICON* slot, HICON given) {
  if (*slot) DestroyIcon(*slot);
  *slot = given ? CopyIcon(given) : nullptr;
}

void ReleaseIcons(NotifyIconState& icon) {
  if (icon.icon) DestroyIcon(icon.icon);
  if (icon.balloon_icon) DestroyIcon(icon.balloon_icon);
  // Cleared so that a second release of the same entry finds nothing to destroy.
  icon.icon = nullptr;
  icon.balloon_icon = nullptr;
}

// The fields every message may carry, as the flags say.
void Apply(NotifyIconState& icon, const NOTIFYICONDATAW& data) {
  // Stored before the balloon is handled: a record with both NIF_MESSAGE and NIF_INFO has its
  // NIN_BALLOONSHOW posted under the new message number.
  if (data.uFlags & NIF_MESSAGE) icon.callback_message = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) ReplaceIcon(&icon.icon, data.hIcon);
  if (data.uFlags & NIF_TIP) icon.tip = FieldText(data.szTip);
  if (data.uFlags & NIF_INFO) {
    icon.balloon_title = FieldText(data.szInfoTitle);
    icon.balloon_text = FieldText(data.szInfo);
    icon.balloon_flags = data.dwInfoFlags;
    // The mask strips the option bits. NIIF_USER with NIIF_LARGE_ICON is 0x24, and 0x24 & 0xF is
    // 4, so the caller's image is still taken. For other kinds the slot is emptied, dropping the
    // previous balloon's image.
    const bool user_icon = (data.dwInfoFlags & NIIF_ICON_MASK) == NIIF_USER;
    ReplaceIcon(&icon.balloon_icon, user_icon ? data.hBalloonIcon : nullptr);
    icon.has_balloon = !icon.balloon_title.empty() || !icon.balloon_text.empty();
    // The shell shows a balloon with a text and tells the icon's window.
    if (!icon.balloon_text.empty() && icon.callback_message != 0)
      PostMessageW(icon.hwnd, icon.callback_message, icon.id, NIN_BALLOONSHOW);
  }
}

// Counts cells leftwards from the clock and centres them in the bar's height. With a taskbar from
// 1040 to 1080 and a right edge at 1920, slot 0 spans x 1688 to 1720 and y 1044 to 1076; slot 1
// ends at x 1688.
RECT CellRect(size_t slot) {
  RECT taskbar{};
  GetWindowRect(GetTaskbarWindow(), &taskbar);
  const LONG right = taskbar.right - kClockWidth - kCellSide * static_cast<LONG>(slot);
  const LONG top = taskbar.top + (taskbar.bottom - taskbar.top - kCellSide) / 2;
  return RECT{right - kCellSide, top, right, top + kCellSide};
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BOOL Shell_NotifyIconW(DWORD message, NOTIFYICONDATAW* data) {
  if (!data) return FALSE;
  internal::LogCall("Shell_NotifyIconW",
                    base::StringPrintf("%u, %s, %u, 0x%x", message, HandleText(data->hWnd).c_str(),
                                 data->uID, data->uFlags));
  // Checked after the logging, so refused calls show up in the log too.
  if (data->cbSize != sizeof(NOTIFYICONDATAW) || A().fail) return FALSE;
  const bool by_guid = (data->uFlags & NIF_GUID) != 0;
  auto it = Find(by_guid, data->guidItem, data->hWnd, data->uID);
  auto& icons = A().icons;
  switch (message) {
    case NIM_ADD: {
      if (it != icons.end() || !IsWindow(data->hWnd)) return FALSE;
      NotifyIconState icon;
      icon.hwnd = data->hWnd;
      icon.id = data->uID;
      icon.has_guid = by_guid;
      if (by_guid) icon.guid = data->guidItem;
      // push_back may move the list's storage and leaves `it` unusable, so the new entry is
      // reached through back().
      icons.push_back(std::move(icon));
      Apply(icons.back(), *data);
      return TRUE;
    }
    case NIM_MODIFY:
      if (it == icons.end()) return FALSE;
      Apply(*it, *data);
      return TRUE;
    case NIM_DELETE:
      if (it == icons.end()) return FALSE;
      ReleaseIcons(*it);
      // The icons added later each move one slot towards the clock.
      icons.erase(it);
      return TRUE;
    case NIM_SETFOCUS:
      if (it == icons.end()) return FALSE;
      // Clearing every icon first leaves at most one with the focus.
      for (NotifyIconState& icon : icons) icon.focused = false;
      it->focused = true;
      return TRUE;
    case NIM_SETVERSION:
      // Tells only whether the icon exists; uVersion is not stored.
      return it != icons.end();
    default:
      return FALSE;
  }
}

HRESULT Shell_NotifyIconGetRect(const NOTIFYICONIDENTIFIER* identifier, RECT* rect) {
  if (!identifier || !rect || identifier->cbSize != sizeof(NOTIFYICONIDENTIFIER))
    return E_INVALIDARG;
  // The identifier has no flags field, so a GUID that is not all zero is what selects naming by
  // GUID.
  const GUID nil{};
  const bool by_guid = !(identifier->guidItem == nil);
  auto& icons = A().icons;
  auto it = Find(by_guid, identifier->guidItem, identifier->hWnd, identifier->uID);
  // rect_unknown is tested before the override and the computed cell, so it wins over both.
  if (it == icons.end() || it->rect_unknown) return E_FAIL;
  if (it->rect_override) {
    *rect = *it->rect_override;
    return S_OK;
  }
  // Newest leftmost: the oldest icon sits next to the clock.
  *rect = CellRect(static_cast<size_t>(it - icons.begin()));
  return S_OK;
}

// Either source is enough: setting a key up with SetKeyStateForTesting does not hide one that the
// keyboard holds. The range check keeps a negative code from wrapping in the cast, where -1 would
// become 0xFFFF. The result for a key that is down is negative as a SHORT, so callers may test the
// sign.
SHORT GetKeyState(int32_t virtual_key) {
  auto it = A().keys_down.find(virtual_key);
  // A key a test set down, or one the keyboard really holds.
  const bool down = (it != A().keys_down.end() && it->second) ||
                    (virtual_key >= 0 && virtual_key <= 0xFF &&
                     keyboard::IsKeyDown(static_cast<uint16_t>(virtual_key)));
  return static_cast<SHORT>(down ? 0x8000 : 0);
}

// Reads the text two digits at a time into 16 bytes and then builds the GUID from them. `*uuid` is
// assigned only at the end, so a malformed text leaves the caller's value as it was.
HRESULT UuidFromStringA(const char* text, GUID* uuid) {
  if (!uuid) return RPC_S_INVALID_STRING_UUID;
  if (!text) {
    *uuid = GUID{};
    return RPC_S_OK;
  }
  // 8-4-4-4-12: 36 characters, dashes at 8, 13, 18 and 23.
  std::string_view s(text);
  if (s.size() != 36) return RPC_S_INVALID_STRING_UUID;
  uint8_t bytes[16];
  size_t out = 0;
  for (size_t i = 0; i < s.size();) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != '-') return RPC_S_INVALID_STRING_UUID;
      ++i;
      continue;
    }
    const int high = HexValue(s[i]);
    // In bounds because digits are taken in pairs between the dashes: the last pair starts at 34
    // and ends at 35.
    const int low = HexValue(s[i + 1]);
    if (high < 0 || low < 0 || i + 1 == 8 || i + 1 == 13 || i + 1 == 18 || i + 1 == 23)
      return RPC_S_INVALID_STRING_UUID;
    bytes[out++] = static_cast<uint8_t>(high * 16 + low);
    i += 2;
  }
  GUID g{};
  // The first three groups are numbers written high digit first, so the bytes are joined by
  // shifts: "00112233-4455-..." gives Data1 0x00112233 and Data2 0x4455. The last eight bytes keep
  // their text order.
  g.Data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
            bytes[3];
  g.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  g.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::copy_n(bytes + 8, 8, g.Data4);
  *uuid = g;
  return RPC_S_OK;
}

std::vector<NotifyIconState> GetNotifyIconsForTesting() { return A().icons; }

std::optional<NotifyIconState> FindNotifyIconForTesting(HWND hwnd, UINT id) {
  // Does not go through Find, which would pass over GUID icons. When several entries share the
  // window and id, the oldest is returned.
  for (const NotifyIconState& icon : A().icons)
    if (icon.hwnd == hwnd && icon.id == id) return icon;
  return std::nullopt;
}

bool SetNotifyIconRectForTesting(HWND hwnd, UINT id, std::optional<RECT> rect) {
  for (NotifyIconState& icon : A().icons) {
    if (icon.hwnd != hwnd || icon.id != id) continue;
    icon.rect_override = rect;
    // Follows the latest call, so giving a rectangle later makes the query succeed again.
    icon.rect_unknown = !rect.has_value();
    return true;
  }
  return false;
}

void SetKeyStateForTesting(int32_t virtual_key, bool down) { A().keys_down[virtual_key] = down; }

void RecreateTaskbarForTesting() {
  // The area is emptied before the broadcast because windows may add their icons again while
  // handling the message; clearing afterwards would throw those away.
  for (NotifyIconState& icon : A().icons) ReleaseIcons(icon);
  A().icons.clear();
  const UINT message = RegisterWindowMessageW(kTaskbarCreatedMessageName);
  internal::LogCall("RecreateTaskbarForTesting", "");
  // A broadcast: every top-level window, the shell's own but the taskbar
  // excepted. A window may go while others are told.
  for (HWND hwnd : TopLevelWindowsInZOrder())
    if (hwnd != GetTaskbarWindow() && IsWindow(hwnd)) SendMessageW(hwnd, message, 0, 0);
}

void SetNotifyIconFailureForTesting(bool fail) { A().fail = fail; }

namespace internal {

void ResetNotifyIconsForTesting() {
  // The handles are plain values that AreaState does not destroy, so they are released before the
  // state is replaced. The replacement also forgets the test keys and the failure switch.
  for (NotifyIconState& icon : A().icons) ReleaseIcons(icon);
  A() = AreaState();
}

}  // namespace internal

}  // namespace platform::win
