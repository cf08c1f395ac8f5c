/*
 * Holds a US keyboard as constant tables and answers lookups on them: key code to physical key,
 * physical key to logical key, and both kinds of key to the texts pages see. A key code can go
 * through UsLayoutDomCodeOf and then, with the event flags, through UsLayoutDomKeyOf; the
 * resulting DomKey feeds DomKeyToKeyString or TypedCharacterOf. kKeys is the main table, while the
 * order of kNamedKeys numbers the named keys and reads those numbers back. Lookups are linear
 * scans over constant data, so no call depends on an earlier one.
 */
#include "platform/ui/keyboard_layout.h"

#include <cstddef>

#include "platform/base/strings.h"

namespace platform::ui {
namespace {

// A row has either characters and an empty key_name, or a key_name and two zero characters;
// UsLayoutDomKeyOf picks its path by testing `character`.
struct KeyEntry {
  uint32_t code;
  std::string_view code_name;
  // The key code that finds this key (see kModifierAliases for the rest).
  uint16_t key_code;
  // The characters without and with shift, or 0 for a named key.
  char32_t character;
  // Equal to `character` where shift changes nothing, as for Space and the numpad keys, so the
  // lookup needs no special case for them.
  char32_t shifted;
  // Must match an entry of kNamedKeys, whose index becomes the key's number. Left and right
  // modifiers share a name: ControlLeft and ControlRight both give "Control".
  std::string_view key_name;
};

// The US layout, one entry per physical key.
constexpr KeyEntry kKeys[] = {
    {0x070004, "KeyA", 0x41, U'a', U'A', {}},
    {0x070005, "KeyB", 0x42, U'b', U'B', {}},
    {0x070006, "KeyC", 0x43, U'c', U'C', {}},
    {0x070007, "KeyD", 0x44, U'd', U'D', {}},
    {0x070008, "KeyE", 0x45, U'e', U'E', {}},
    {0x070009, "KeyF", 0x46, U'f', U'F', {}},
    {0x07000A, "KeyG", 0x47, U'g', U'G', {}},
    {0x07000B, "KeyH", 0x48, U'h', U'H', {}},
    {0x07000C, "KeyI", 0x49, U'i', U'I', {}},
    {0x07000D, "KeyJ", 0x4A, U'j', U'J', {}},
    {0x07000E, "KeyK", 0x4B, U'k', U'K', {}},
    {0x07000F, "KeyL", 0x4C, U'l', U'L', {}},
    {0x070010, "KeyM", 0x4D, U'm', U'M', {}},
    {0x070011, "KeyN", 0x4E, U'n', U'N', {}},
    {0x070012, "KeyO", 0x4F, U'o', U'O', {}},
    {0x070013, "KeyP", 0x50, U'p', U'P', {}},
    {0x070014, "KeyQ", 0x51, U'q', U'Q', {}},
    {0x070015, "KeyR", 0x52, U'r', U'R', {}},
    {0x070016, "KeyS", 0x53, U's', U'S', {}},
    {0x070017, "KeyT", 0x54, U't', U'T', {}},
    {0x070018, "KeyU", 0x55, U'u', U'U', {}},
    {0x070019, "KeyV", 0x56, U'v', U'V', {}},
    {0x07001A, "KeyW", 0x57, U'w', U'W', {}},
    {0x07001B, "KeyX", 0x58, U'x', U'X', {}},
    {0x07001C, "KeyY", 0x59, U'y', U'Y', {}},
    {0x07001D, "KeyZ", 0x5A, U'z', U'Z', {}},
    {0x07001E, "Digit1", 0x31, U'1', U'!', {}},
    {0x07001F, "Digit2", 0x32, U'2', U'@', {}},
    {0x070020, "Digit3", 0x33, U'3', U'#', {}},
    {0x070021, "Digit4", 0x34, U'4', U'$', {}},
    {0x070022, "Digit5", 0x35, U'5', U'%', {}},
    {0x070023, "Digit6", 0x36, U'6', U'^', {}},
    {0x070024, "Digit7", 0x37, U'7', U'&', {}},
    {0x070025, "Digit8", 0x38, U'8', U'*', {}},
    {0x070026, "Digit9", 0x39, U'9', U'(', {}},
    {0x070027, "Digit0", 0x30, U'0', U')', {}},
    {0x07002D, "Minus", 0xBD, U'-', U'_', {}},
    {0x07002E, "Equal", 0xBB, U'=', U'+', {}},
    {0x07002F, "BracketLeft", 0xDB, U'[', U'{', {}},
    {0x070030, "BracketRight", 0xDD, U']', U'}', {}},
    {0x070031, "Backslash", 0xDC, U'\\', U'|', {}},
    {0x070033, "Semicolon", 0xBA, U';', U':', {}},
    {0x070034, "Quote", 0xDE, U'\'', U'"', {}},
    {0x070035, "Backquote", 0xC0, U'`', U'~', {}},
    {0x070036, "Comma", 0xBC, U',', U'<', {}},
    {0x070037, "Period", 0xBE, U'.', U'>', {}},
    {0x070038, "Slash", 0xBF, U'/', U'?', {}},
    {0x070064, "IntlBackslash", 0xE2, U'\\', U'|', {}},
    {0x07002C, "Space", 0x20, U' ', U' ', {}},
    {0x070054, "NumpadDivide", 0x6F, U'/', U'/', {}},
    {0x070055, "NumpadMultiply", 0x6A, U'*', U'*', {}},
    {0x070056, "NumpadSubtract", 0x6D, U'-', U'-', {}},
    {0x070057, "NumpadAdd", 0x6B, U'+', U'+', {}},
    {0x070059, "Numpad1", 0x61, U'1', U'1', {}},
    {0x07005A, "Numpad2", 0x62, U'2', U'2', {}},
    {0x07005B, "Numpad3", 0x63, U'3', U'3', {}},
    {0x07005C, "Numpad4", 0x64, U'4', U'4', {}},
    {0x07005D, "Numpad5", 0x65, U'5', U'5', {}},
    {0x07005E, "Numpad6", 0x66, U'6', U'6', {}},
    {0x07005F, "Numpad7", 0x67, U'7', U'7', {}},
    {0x070060, "Numpad8", 0x68, U'8', U'8', {}},
    {0x070061, "Numpad9", 0x69, U'9', U'9', {}},
    {0x070062, "Numpad0", 0x60, U'0', U'0', {}},
    {0x070063, "NumpadDecimal", 0x6E, U'.', U'.', {}},
    {0x070028, "Enter", 0x0D, 0, 0, "Enter"},
    {0x070029, "Escape", 0x1B, 0, 0, "Escape"},
    {0x07002A, "Backspace", 0x08, 0, 0, "Backspace"},
    {0x07002B, "Tab", 0x09, 0, 0, "Tab"},
    {0x070039, "CapsLock", 0x14, 0, 0, "CapsLock"},
    {0x07003A, "F1", 0x70, 0, 0, "F1"},
    {0x07003B, "F2", 0x71, 0, 0, "F2"},
    {0x07003C, "F3", 0x72, 0, 0, "F3"},
    {0x07003D, "F4", 0x73, 0, 0, "F4"},
    {0x07003E, "F5", 0x74, 0, 0, "F5"},
    {0x07003F, "F6", 0x75, 0, 0, "F6"},
    {0x070040, "F7", 0x76, 0, 0, "F7"},
    {0x070041, "F8", 0x77, 0, 0, "F8"},
    {0x070042, "F9", 0x78, 0, 0, "F9"},
    {0x070043, "F10", 0x79, 0, 0, "F10"},
    {0x070044, "F11", 0x7A, 0, 0, "F11"},
    {0x070045, "F12", 0x7B, 0, 0, "F12"},
    {0x070046, "PrintScreen", 0x2C, 0, 0, "PrintScreen"},
    {0x070047, "ScrollLock", 0x91, 0, 0, "ScrollLock"},
    {0x070048, "Pause", 0x13, 0, 0, "Pause"},
    {0x070049, "Insert", 0x2D, 0, 0, "Insert"},
    {0x07004A, "Home", 0x24, 0, 0, "Home"},
    {0x07004B, "PageUp", 0x21, 0, 0, "PageUp"},
    {0x07004C, "Delete", 0x2E, 0, 0, "Delete"},
    {0x07004D, "End", 0x23, 0, 0, "End"},
    {0x07004E, "PageDown", 0x22, 0, 0, "PageDown"},
    {0x07004F, "ArrowRight", 0x27, 0, 0, "ArrowRight"},
    {0x070050, "ArrowLeft", 0x25, 0, 0, "ArrowLeft"},
    {0x070051, "ArrowDown", 0x28, 0, 0, "ArrowDown"},
    {0x070052, "ArrowUp", 0x26, 0, 0, "ArrowUp"},
    {0x070053, "NumLock", 0x90, 0, 0, "NumLock"},
    {0x070065, "ContextMenu", 0x5D, 0, 0, "ContextMenu"},
    {0x070068, "F13", 0x7C, 0, 0, "F13"},
    {0x070069, "F14", 0x7D, 0, 0, "F14"},
    {0x07006A, "F15", 0x7E, 0, 0, "F15"},
    {0x07006B, "F16", 0x7F, 0, 0, "F16"},
    {0x07006C, "F17", 0x80, 0, 0, "F17"},
    {0x07006D, "F18", 0x81, 0, 0, "F18"},
    {0x07006E, "F19", 0x82, 0, 0, "F19"},
    {0x07006F, "F20", 0x83, 0, 0, "F20"},
    {0x070070, "F21", 0x84, 0, 0, "F21"},
    {0x070071, "F22", 0x85, 0, 0, "F22"},
    {0x070072, "F23", 0x86, 0, 0, "F23"},
    {0x070073, "F24", 0x87, 0, 0, "F24"},
    {0x070075, "Help", 0x2F, 0, 0, "Help"},
    {0x07007F, "AudioVolumeMute", 0xAD, 0, 0, "AudioVolumeMute"},
    {0x070080, "AudioVolumeUp", 0xAF, 0, 0, "AudioVolumeUp"},
    {0x070081, "AudioVolumeDown", 0xAE, 0, 0, "AudioVolumeDown"},
    {0x0700E0, "ControlLeft", 0x11, 0, 0, "Control"},
    {0x0700E1, "ShiftLeft", 0x10, 0, 0, "Shift"},
    {0x0700E2, "AltLeft", 0x12, 0, 0, "Alt"},
    {0x0700E3, "MetaLeft", 0x5B, 0, 0, "Meta"},
    {0x0700E4, "ControlRight", 0xA3, 0, 0, "Control"},
    {0x0700E5, "ShiftRight", 0xA1, 0, 0, "Shift"},
    {0x0700E6, "AltRight", 0xA5, 0, 0, "Alt"},
    {0x0700E7, "MetaRight", 0x5C, 0, 0, "Meta"},
    {0x0C00B5, "MediaTrackNext", 0xB0, 0, 0, "MediaTrackNext"},
    {0x0C00B6, "MediaTrackPrevious", 0xB1, 0, 0, "MediaTrackPrevious"},
    {0x0C00B7, "MediaStop", 0xB2, 0, 0, "MediaStop"},
    {0x0C00CD, "MediaPlayPause", 0xB3, 0, 0, "MediaPlayPause"},
    {0x0C0221, "BrowserSearch", 0xAA, 0, 0, "BrowserSearch"},
    {0x0C0223, "BrowserHome", 0xAC, 0, 0, "BrowserHome"},
    {0x0C0224, "BrowserBack", 0xA6, 0, 0, "BrowserBack"},
    {0x0C0225, "BrowserForward", 0xA7, 0, 0, "BrowserForward"},
    {0x0C0226, "BrowserStop", 0xA9, 0, 0, "BrowserStop"},
    {0x0C0227, "BrowserRefresh", 0xA8, 0, 0, "BrowserRefresh"},
    {0x0C022A, "BrowserFavorites", 0xAB, 0, 0, "BrowserFavorites"},
};

// The names of named keys; a named DomKey is kNamedKeyBase + its index.
constexpr std::string_view kNamedKeys[] = {
    "Enter",
    "Escape",
    "Backspace",
    "Tab",
    "CapsLock",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "PrintScreen",
    "ScrollLock",
    "Pause",
    "Insert",
    "Home",
    "PageUp",
    "Delete",
    "End",
    "PageDown",
    "ArrowRight",
    "ArrowLeft",
    "ArrowDown",
    "ArrowUp",
    "NumLock",
    "ContextMenu",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "Help",
    "AudioVolumeMute",
    "AudioVolumeUp",
    "AudioVolumeDown",
    "Control",
    "Shift",
    "Alt",
    "Meta",
    "MediaTrackNext",
    "MediaTrackPrevious",
    "MediaStop",
    "MediaPlayPause",
    "BrowserSearch",
    "BrowserHome",
    "BrowserBack",
    "BrowserForward",
    "BrowserStop",
    "BrowserRefresh",
    "BrowserFavorites",
};

constexpr std::string_view kUnidentifiedKey = "Unidentified";

// Surrogate code points are not characters; they come out as U+FFFD.
std::string EncodeCharacter(char32_t c) {
  // UTF-8 has no valid form for surrogates, so they are replaced before the length is chosen;
  // U+FFFD then takes the three-byte branch.
  if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC3, 0xA9.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4 + 6 + 6 bits: U+20AC gives 0xE2, 0x82, 0xAC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 gives 0xF0, 0x9F, 0x98, 0x80. DomKeyToKeyString
    // passes values up to 0x10FFFF, so the first byte is at most 0xF4.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Null for kNone as well as for unlisted codes, since no row has code 0. The pointer leads into
// the constant table and stays valid.
const KeyEntry* FindByCode(DomCode code) {
  for (const KeyEntry& entry : kKeys)
    if (entry.code == static_cast<uint32_t>(code)) return &entry;
  return nullptr;
}

// The unsided modifier codes, and AltGr, which the US layout treats as the
// right alt key.
struct ModifierAlias {
  uint16_t key_code;
  uint32_t code;
};
// A kKeys row holds a single key code: ShiftLeft is stored under VK_SHIFT (0x10), so VK_LSHIFT
// (0xA0) reaches it only through this table. VK_RSHIFT, VK_RCONTROL and VK_RMENU have kKeys rows
// of their own.
constexpr ModifierAlias kModifierAliases[] = {
    {VK_SHIFT, 0x0700E1}, {VK_LSHIFT, 0x0700E1}, {VK_CONTROL, 0x0700E0}, {VK_LCONTROL, 0x0700E0},
    {VK_MENU, 0x0700E2},  {VK_LMENU, 0x0700E2},  {VK_ALTGR, 0x0700E6},
};

}  // namespace

// Searches the aliases first, then the layout: VK_LSHIFT gives 0x0700E1 from the aliases, while
// VK_A (0x41) passes them by and gives 0x070004. VK_CLEAR is in neither table and ends as kNone.
DomCode UsLayoutDomCodeOf(uint16_t key_code) {
  if (key_code == VK_UNKNOWN) return DomCode::kNone;
  for (const ModifierAlias& alias : kModifierAliases)
    if (alias.key_code == key_code) return static_cast<DomCode>(alias.code);
  for (const KeyEntry& entry : kKeys)
    if (entry.key_code == key_code) return static_cast<DomCode>(entry.code);
  return DomCode::kNone;
}

// Control, alt and num lock flags change nothing here: KeyA with control is still 'a', and Numpad1
// is '1' whatever the num lock state.
std::optional<DomKey> UsLayoutDomKeyOf(DomCode code, int32_t event_flags) {
  const KeyEntry* entry = FindByCode(code);
  if (!entry) return std::nullopt;
  if (entry->character) {
    bool shift = event_flags & EF_SHIFT_DOWN;
    // Caps lock turns letters only.
    if ((event_flags & EF_CAPS_LOCK_ON) && base::IsAsciiAlpha(entry->character)) shift = !shift;
    // KeyA with both shift and caps lock gives 'a', because caps lock flips shift back to false;
    // Digit1 with caps lock alone stays '1'.
    return DomKey::FromCharacter(shift ? entry->shifted : entry->character);
  }
  // The index in kNamedKeys becomes the value: Tab is at index 3, so its key is 0x01000003.
  // Inserting a name renumbers those after it.
  for (size_t i = 0; i < std::size(kNamedKeys); ++i)
    if (kNamedKeys[i] == entry->key_name)
      return DomKey::FromValue(DomKey::kNamedKeyBase + static_cast<uint32_t>(i));
  // Reached only if a kKeys row has a name that kNamedKeys lacks. Every present row has its name
  // there; a new named row needs both entries.
  return std::nullopt;
}

// The view refers to a string literal in kKeys, so it doesn't dangle however long a caller keeps
// it.
std::string_view DomCodeToCodeString(DomCode code) {
  const KeyEntry* entry = FindByCode(code);
  return entry ? entry->code_name : std::string_view();
}

std::string DomKeyToKeyString(DomKey key) {
  if (key.IsCharacter()) return EncodeCharacter(key.ToCharacter());
  // For a value below the base, such as 0 for no key, this unsigned subtraction wraps round, so
  // the test below checks the value itself as well as the index.
  uint32_t index = key.value() - DomKey::kNamedKeyBase;
  if (key.value() >= DomKey::kNamedKeyBase && index < std::size(kNamedKeys))
    return std::string(kNamedKeys[index]);
  return std::string(kUnidentifiedKey);
}

// Unlike DomKeyToKeyString, hands back a character key's code point unchanged, surrogates
// included.
std::optional<char32_t> TypedCharacterOf(DomKey key) {
  if (key.IsCharacter()) return key.ToCharacter();
  struct Typed {
    std::string_view key_name;
    char32_t character;
  };
  // Matched by name rather than by number, so a change in the order of kNamedKeys doesn't affect
  // this table.
  static constexpr Typed kTyped[] = {
      {"Enter", U'\r'}, {"Tab", U'\t'}, {"Backspace", U'\b'}, {"Escape", U'\x1B'}};
  // An empty key comes out as "Unidentified", which matches no row, so it types nothing.
  std::string name = DomKeyToKeyString(key);
  for (const Typed& typed : kTyped)
    if (typed.key_name == name) return typed.character;
  return std::nullopt;
}

}  // namespace platform::ui
