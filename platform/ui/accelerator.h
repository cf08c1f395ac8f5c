// A keyboard shortcut: a key code with modifier flags, as menus, global
// shortcuts and synthesized key presses use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "platform/base/time.h"
#include "platform/ui/keyboard_codes.h"

namespace platform::ui {

class Accelerator {
 public:
  enum class KeyState : uint8_t { kPressed, kReleased };

  // The modifier flags an accelerator keeps; other event flags are dropped.
  static constexpr int32_t kModifierMask = EF_SHIFT_DOWN | EF_CONTROL_DOWN | EF_ALT_DOWN |
                                           EF_COMMAND_DOWN | EF_FUNCTION_DOWN | EF_ALTGR_DOWN;

  Accelerator() = default;
  Accelerator(uint16_t key_code, int32_t modifiers, KeyState key_state = KeyState::kPressed,
              base::TimeTicks time_stamp = base::TimeTicks())
      : key_code_(key_code),
        key_state_(key_state),
        modifiers_(modifiers & kModifierMask),
        time_stamp_(time_stamp) {}

  // The character the accelerator's text named when that character needs
  // shift on its key ("!" is shift and the key of 1).
  const std::optional<char16_t>& shifted_char() const { return shifted_char_; }
  void set_shifted_char(std::optional<char16_t> c) { shifted_char_ = c; }

  uint16_t key_code() const { return key_code_; }
  KeyState key_state() const { return key_state_; }
  int32_t modifiers() const { return modifiers_; }
  base::TimeTicks time_stamp() const { return time_stamp_; }

  bool IsShiftDown() const { return modifiers_ & EF_SHIFT_DOWN; }
  bool IsCtrlDown() const { return modifiers_ & EF_CONTROL_DOWN; }
  bool IsAltDown() const { return modifiers_ & EF_ALT_DOWN; }
  bool IsCmdDown() const { return modifiers_ & EF_COMMAND_DOWN; }

  // The text a menu shows for the shortcut: the held modifiers in the
  // order Ctrl, Alt, Shift, Win, then the key, joined by "+"
  // ("Ctrl+Shift+Z"). A key named by its shifted character shows that
  // character, and Shift is then not named. Empty for no key.
  std::u16string GetShortcutText() const;

  // Two accelerators are the same shortcut when key, modifiers and key
  // state agree; the shifted character and the time stamp are only how it
  // came about.
  bool operator==(const Accelerator& other) const { return Key() == other.Key(); }
  bool operator<(const Accelerator& other) const { return Key() < other.Key(); }

 private:
  std::tuple<uint16_t, int32_t, KeyState> Key() const {
    return {key_code_, modifiers_, key_state_};
  }

  std::optional<char16_t> shifted_char_;
  uint16_t key_code_ = VK_UNKNOWN;
  KeyState key_state_ = KeyState::kPressed;
  int32_t modifiers_ = EF_NONE;
  base::TimeTicks time_stamp_;
};

}  // namespace platform::ui
