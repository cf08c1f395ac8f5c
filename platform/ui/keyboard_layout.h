// Physical keys and the values they produce on a US keyboard layout, the
// layout that synthesized key events are interpreted in.
//
// A physical key (DomCode) is its USB HID usage: the page in the high 16
// bits, the usage in the low 16. A logical key (DomKey) is either a Unicode
// character (its code point) or a named key ("Enter", "ArrowUp"), which
// lives above the Unicode range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/keyboard_codes.h"

namespace platform::ui {

enum class DomCode : uint32_t { kNone = 0 };

class DomKey {
 public:
  constexpr DomKey() = default;
  static constexpr DomKey FromCharacter(char32_t c) { return DomKey(c); }
  static constexpr DomKey FromValue(uint32_t value) { return DomKey(value); }

  constexpr uint32_t value() const { return value_; }
  constexpr bool IsNone() const { return value_ == 0; }
  constexpr bool IsCharacter() const { return value_ > 0 && value_ <= 0x10FFFF; }
  constexpr char32_t ToCharacter() const { return IsCharacter() ? value_ : 0; }

  constexpr bool operator==(const DomKey&) const = default;

  // Named keys are numbered from here.
  static constexpr uint32_t kNamedKeyBase = 0x01000000;

 private:
  constexpr explicit DomKey(uint32_t value) : value_(value) {}
  uint32_t value_ = 0;
};

// The key a key code stands for on the US layout (the left one of a
// modifier pair); kNone for codes without a key.
DomCode UsLayoutDomCodeOf(uint16_t key_code);

// What the key produces under the event flags (shift and caps lock choose
// the character); nothing for kNone or a key the layout does not know.
std::optional<DomKey> UsLayoutDomKeyOf(DomCode code, int32_t event_flags);

// The texts pages see as a keyboard event's `code` and `key`: the empty
// text for kNone or an unknown code, "Unidentified" for no key.
std::string_view DomCodeToCodeString(DomCode code);
std::string DomKeyToKeyString(DomKey key);

// The character a key types: a character key's own, the control character
// of Enter, Tab, Backspace and Escape, nothing for other named keys.
std::optional<char32_t> TypedCharacterOf(DomKey key);

}  // namespace platform::ui
