// The keyboard as the shim's windows see it: which keys are down (the
// modifiers a key message is read with), and the key messages Windows
// sends the window with the keyboard focus for a key going down or up.
//
// WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is down (or for Alt itself),
// WM_KEYDOWN / WM_KEYUP otherwise; l_param as Windows builds it: repeat
// count 1, the scan code, bit 24 for the extended keys, bit 29 while Alt is
// down, bit 30 for a key that was down before, bit 31 on the way up. The
// left- and right-hand modifier codes (VK_LSHIFT ... VK_RMENU) count as
// their generic key too. UI thread only.
#pragma once

#include <cstdint>

#include "platform/win/types.h"

namespace platform::win::keyboard {

// Whether the key (a virtual-key code) is down.
bool IsKeyDown(uint16_t vk);
// Forgets every key that is down (a test's fresh start; focus leaving the
// display).
void ReleaseAllKeys();

// The key going down or up, sent to `hwnd`: false when there is no such
// window (the key state still follows). A left- or right-hand modifier
// goes out as its generic key (VK_SHIFT, VK_CONTROL, VK_MENU), its side in
// the extended bit (Ctrl, Alt) or the scan code (Shift).
bool SendKey(HWND hwnd, uint16_t vk, bool down);

// What a key message says about itself.
struct KeyMessage {
  uint16_t vk = 0;
  bool down = false;
  bool alt_down = false;   // context code, bit 29
  bool extended = false;   // bit 24
  bool repeat = false;     // bit 30 on a key down
  uint32_t scan_code = 0;  // bits 16-23
};

// The scan codes of the two Shift keys.
inline constexpr uint32_t kLeftShiftScanCode = 0x2A;
inline constexpr uint32_t kRightShiftScanCode = 0x36;
// False for a message that is no key message.
bool ReadKeyMessage(UINT message, WPARAM w_param, LPARAM l_param, KeyMessage* out);

}  // namespace platform::win::keyboard
