#include "platform/win/keyboard.h"

#include <bitset>

#include "platform/ui/keyboard_codes.h"
#include "platform/win/shim.h"

namespace platform::win::keyboard {
namespace {

std::bitset<256>& Down() {
  static std::bitset<256> down;
  return down;
}

// The generic key of a left- or right-hand modifier code.
uint16_t GenericOf(uint16_t vk) {
  switch (vk) {
    case ui::VK_LSHIFT:
    case ui::VK_RSHIFT: return ui::VK_SHIFT;
    case ui::VK_LCONTROL:
    case ui::VK_RCONTROL: return ui::VK_CONTROL;
    case ui::VK_LMENU:
    case ui::VK_RMENU: return ui::VK_MENU;
    default: return vk;
  }
}

bool IsExtendedKey(uint16_t vk) {
  switch (vk) {
    case ui::VK_RCONTROL:
    case ui::VK_RMENU:
    case ui::VK_INSERT:
    case ui::VK_DELETE:
    case ui::VK_HOME:
    case ui::VK_END:
    case ui::VK_PRIOR:
    case ui::VK_NEXT:
    case ui::VK_LEFT:
    case ui::VK_UP:
    case ui::VK_RIGHT:
    case ui::VK_DOWN:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool IsKeyDown(uint16_t vk) { return vk < 256 && Down().test(vk); }

void ReleaseAllKeys() { Down().reset(); }

bool SendKey(HWND hwnd, uint16_t vk, bool down) {
  if (vk == 0 || vk > 0xFE) return false;
  const uint16_t generic = GenericOf(vk);
  const bool was_down = IsKeyDown(vk) || IsKeyDown(generic);
  Down().set(vk, down);
  if (generic != vk) Down().set(generic, down);
  // Alt's own release still goes out as a system key.
  const bool alt = IsKeyDown(ui::VK_MENU) || (generic == ui::VK_MENU);
  // Alt with Ctrl is AltGr on many layouts: Windows sends the plain
  // messages then.
  const bool system = alt && !IsKeyDown(ui::VK_CONTROL);
  const UINT message =
      down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  uint32_t bits = 1;  // repeat count
  // The scan code tells the two Shift keys apart (Windows' own codes);
  // the other keys carry their virtual key as a stand-in.
  const uint32_t scan = vk == ui::VK_LSHIFT || vk == ui::VK_SHIFT ? kLeftShiftScanCode
                        : vk == ui::VK_RSHIFT                    ? kRightShiftScanCode
                                                                 : (vk & 0xFFu);
  bits |= scan << 16;
  if (IsExtendedKey(vk)) bits |= 1u << 24;
  if (alt) bits |= 1u << 29;
  if (was_down) bits |= 1u << 30;
  if (!down) bits |= 1u << 31;
  if (!IsWindow(hwnd)) return false;
  // Windows names a modifier by its generic key; the side is in the bits.
  SendMessageW(hwnd, message, generic, static_cast<LPARAM>(bits));
  return true;
}

bool ReadKeyMessage(UINT message, WPARAM w_param, LPARAM l_param, KeyMessage* out) {
  if (message != WM_KEYDOWN && message != WM_KEYUP && message != WM_SYSKEYDOWN &&
      message != WM_SYSKEYUP)
    return false;
  const auto bits = static_cast<uint32_t>(l_param);
  out->vk = static_cast<uint16_t>(w_param & 0xFF);
  out->down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  out->alt_down = (bits >> 29) & 1u;
  out->extended = (bits >> 24) & 1u;
  out->repeat = out->down && ((bits >> 30) & 1u);
  out->scan_code = (bits >> 16) & 0xFFu;
  return true;
}

}  // namespace platform::win::keyboard
