/*
 * Keeps a table of which window holds which key combination and turns a simulated press into a
 * posted WM_HOTKEY. RegisterHotKey refuses a combination found in the window table or in the set
 * held elsewhere, so a press has at most one window to go to. Destroyed windows are not reported
 * here; the calls that work on the table drop entries of dead windows first, and new code that
 * reads it needs to do the same.
 */
#include "platform/win/hotkeys.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

constexpr UINT kModifierBits = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// A combination as Windows tells them apart: the modifiers (repeat flag
// dropped) and the key.
using Combination = std::pair<UINT, UINT>;

struct HotKeyState {
  // (window, id) -> combination.
  std::map<std::pair<HWND, int32_t>, Combination> registered;
  std::set<Combination> elsewhere;
  int attempts = 0;
};

HotKeyState& K() {
  static HotKeyState* state = new HotKeyState();
  return *state;
}

// Windows frees a window's hot keys with the window.
void DropDeadWindows() {
  std::erase_if(K().registered, [](const auto& entry) { return !IsWindow(entry.first.first); });
}

// Compares modifiers and key alone, so a registration with MOD_NOREPEAT conflicts with the same
// keys registered without it.
bool Taken(const Combination& combination) {
  if (K().elsewhere.count(combination)) return true;
  return std::any_of(K().registered.begin(), K().registered.end(),
                     [&](const auto& entry) { return entry.second == combination; });
}

}  // namespace

BOOL RegisterHotKey(HWND hwnd, int32_t id, UINT modifiers, UINT key_code) {
  internal::LogCall("RegisterHotKey", base::StringPrintf("%s, %d, 0x%x, 0x%x",
                                                         HandleText(hwnd).c_str(), id, modifiers,
                                                         key_code));
  ++K().attempts;
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // MOD_NOREPEAT is accepted here but masked off below: modifiers 0x4006 with key 0x41 are stored
  // as (0x6, 0x41).
  if ((modifiers & ~(kModifierBits | MOD_NOREPEAT)) || key_code == 0 || key_code > 0xFE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Must come before the lookup: the entry of a destroyed window would otherwise still hold its
  // combination and make this call fail.
  DropDeadWindows();
  Combination combination{modifiers & kModifierBits, key_code};
  // An id the window already uses is refused even for a new combination; the old one has to be
  // unregistered first.
  if (K().registered.count({hwnd, id}) || Taken(combination)) {
    SetLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    return FALSE;
  }
  K().registered[{hwnd, id}] = combination;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL UnregisterHotKey(HWND hwnd, int32_t id) {
  internal::LogCall("UnregisterHotKey",
                    base::StringPrintf("%s, %d", HandleText(hwnd).c_str(), id));
  DropDeadWindows();
  if (!K().registered.erase({hwnd, id})) {
    SetLastError(ERROR_HOTKEY_NOT_REGISTERED);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

bool PressHotKeyForTesting(UINT modifiers, UINT key_code) {
  DropDeadWindows();
  Combination combination{modifiers & kModifierBits, key_code};
  for (const auto& [key, held] : K().registered) {
    if (held != combination) continue;
    // Posted, not sent: the handler runs when the window's messages are next processed, not inside
    // this call.
    return PostMessageW(key.first, WM_HOTKEY, static_cast<WPARAM>(key.second),
                        MAKELPARAM(static_cast<int32_t>(combination.first),
                                   static_cast<int32_t>(key_code))) != FALSE;
  }
  return false;
}

void HoldHotKeyElsewhereForTesting(UINT modifiers, UINT key_code, bool held) {
  Combination combination{modifiers & kModifierBits, key_code};
  if (held)
    K().elsewhere.insert(combination);
  else
    K().elsewhere.erase(combination);
}

std::vector<uint32_t> RegisteredHotKeysForTesting() {
  DropDeadWindows();
  std::vector<uint32_t> out;
  for (const auto& [key, combination] : K().registered)
    out.push_back((combination.first << 16) | combination.second);
  // The map is ordered by window and id, so the packed values need a sort of their own.
  // Control+Shift with key 0x41 packs to 0x60041.
  std::sort(out.begin(), out.end());
  return out;
}

int HotKeyRegistrationAttemptsForTesting() { return K().attempts; }

namespace internal {
void ResetHotKeysForTesting() { K() = HotKeyState(); }
}  // namespace internal

}  // namespace platform::win
