// System-wide hot keys (RegisterHotKey): a window asks for a key combination
// under an id of its own and gets WM_HOTKEY each time it is pressed. Nothing
// is hooked into a keyboard here: the presses come from PressHotKeyForTesting,
// and a combination another program holds is marked so by a test. State on
// the shim's thread, with Windows' numbers.
#pragma once

#include <vector>

#include "platform/win/types.h"

namespace platform::win {

// The modifier bits of a hot key (fsModifiers), also the low word of
// WM_HOTKEY's l_param.
constexpr UINT MOD_ALT = 0x0001;
constexpr UINT MOD_CONTROL = 0x0002;
constexpr UINT MOD_SHIFT = 0x0004;
constexpr UINT MOD_WIN = 0x0008;
// Holding the keys down reports one press, not one per repeat.
constexpr UINT MOD_NOREPEAT = 0x4000;

// w_param: the id; l_param: MAKELPARAM(modifiers, virtual-key code).
constexpr UINT WM_HOTKEY = 0x0312;

constexpr DWORD ERROR_HOTKEY_ALREADY_REGISTERED = 1409;
constexpr DWORD ERROR_HOTKEY_NOT_REGISTERED = 1419;

// Fails with ERROR_INVALID_WINDOW_HANDLE for a window that is not one,
// ERROR_INVALID_PARAMETER for unknown modifier bits or a key code 0 or
// above 0xFE, and ERROR_HOTKEY_ALREADY_REGISTERED when the window already
// uses the id or the combination is anyone's (ours or another program's).
BOOL RegisterHotKey(HWND hwnd, int32_t id, UINT modifiers, UINT key_code);
// ERROR_HOTKEY_NOT_REGISTERED when the window has no hot key of that id.
BOOL UnregisterHotKey(HWND hwnd, int32_t id);

// --- The shim's own controls (tests) ----------------------------------------
// The user pressing the combination (MOD_NOREPEAT ignored): WM_HOTKEY is
// posted to the window that holds it. False when nobody here holds it (also
// when another program does).
bool PressHotKeyForTesting(UINT modifiers, UINT key_code);
// Another program holds the combination (true) or lets it go (false).
void HoldHotKeyElsewhereForTesting(UINT modifiers, UINT key_code, bool held);
// The combinations registered by this process's windows, as
// (modifiers << 16) | key_code, in order.
std::vector<uint32_t> RegisteredHotKeysForTesting();
// How many times RegisterHotKey was called, refused calls included.
int HotKeyRegistrationAttemptsForTesting();

}  // namespace platform::win
