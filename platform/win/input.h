// Synthesised keyboard input (SendInput). There is no system input queue to
// feed here: each input is recorded, in order, for tests to read; nothing is
// delivered to any window.
#pragma once

#include <vector>

#include "platform/win/types.h"

namespace platform::win {

constexpr DWORD INPUT_MOUSE = 0;
constexpr DWORD INPUT_KEYBOARD = 1;
constexpr DWORD INPUT_HARDWARE = 2;
constexpr DWORD KEYEVENTF_EXTENDEDKEY = 0x1;
constexpr DWORD KEYEVENTF_KEYUP = 0x2;
constexpr DWORD KEYEVENTF_UNICODE = 0x4;
constexpr DWORD KEYEVENTF_SCANCODE = 0x8;

struct KEYBDINPUT {
  WORD wVk;
  WORD wScan;
  DWORD dwFlags;
  DWORD time;
  ULONG_PTR dwExtraInfo;
};
static_assert(sizeof(KEYBDINPUT) == 24);

// The keyboard member of the union; the mouse form is the largest (32
// bytes), so the record keeps Windows' size.
struct INPUT {
  DWORD type;
  union {
    KEYBDINPUT ki;
    uint8_t mouse_and_hardware[32];
  };
};
static_assert(sizeof(INPUT) == 40);

// Records the `count` inputs; the number recorded. A wrong `size` (not
// sizeof(INPUT)), a null array or a type other than the three fails with 0
// and ERROR_INVALID_PARAMETER, recording none of them.
UINT SendInput(UINT count, const INPUT* inputs, int32_t size);

// --- The shim's own controls -------------------------------------------------

// Every input recorded so far, oldest first; a copy.
std::vector<INPUT> GetSentInputsForTesting();
void ClearSentInputsForTesting();

}  // namespace platform::win
