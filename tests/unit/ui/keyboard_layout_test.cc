/*
 * Follows a Windows key code through the US layout: first to a physical key, then with the
 * modifier flags to a key value, then to the strings and typed characters a page sees. The main
 * table checks the whole path with and without Shift. The other tests cover Caps Lock, codes with
 * no key, and the named keys that still type a control character.
 */
#include "platform/ui/keyboard_layout.h"

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

std::string KeyOf(uint16_t key_code, int32_t flags) {
  // The placeholder marks a physical key without a value, so such a failure shows up as readable
  // text instead of dereferencing an empty optional.
  std::optional<DomKey> key = UsLayoutDomKeyOf(UsLayoutDomCodeOf(key_code), flags);
  return key ? DomKeyToKeyString(*key) : "(none)";
}

// Modifier keys keep their side in the code but lose it in the value: VK_SHIFT and VK_RSHIFT
// differ as ShiftLeft and ShiftRight, yet both give "Shift".
TEST(KeyboardLayoutTest, KeyCodesToPhysicalKeysAndTheirValues) {
  struct Case {
    uint16_t key_code;
    const char* code;
    const char* key;
    const char* shifted_key;
  } cases[] = {
      {VK_A, "KeyA", "a", "A"},
      {VK_Z, "KeyZ", "z", "Z"},
      {VK_1, "Digit1", "1", "!"},
      {VK_0, "Digit0", "0", ")"},
      {VK_OEM_1, "Semicolon", ";", ":"},
      {VK_OEM_7, "Quote", "'", "\""},
      {VK_OEM_5, "Backslash", "\\", "|"},
      {VK_SPACE, "Space", " ", " "},
      {VK_RETURN, "Enter", "Enter", "Enter"},
      {VK_BACK, "Backspace", "Backspace", "Backspace"},
      {VK_LEFT, "ArrowLeft", "ArrowLeft", "ArrowLeft"},
      {VK_NUMPAD5, "Numpad5", "5", "5"},
      {VK_ADD, "NumpadAdd", "+", "+"},
      {VK_F1, "F1", "F1", "F1"},
      {VK_F24, "F24", "F24", "F24"},
      {VK_SHIFT, "ShiftLeft", "Shift", "Shift"},
      {VK_RSHIFT, "ShiftRight", "Shift", "Shift"},
      {VK_CONTROL, "ControlLeft", "Control", "Control"},
      {VK_MENU, "AltLeft", "Alt", "Alt"},
      {VK_ALTGR, "AltRight", "Alt", "Alt"},
      {VK_LWIN, "MetaLeft", "Meta", "Meta"},
      {VK_MEDIA_PLAY_PAUSE, "MediaPlayPause", "MediaPlayPause", "MediaPlayPause"},
      {VK_VOLUME_UP, "AudioVolumeUp", "AudioVolumeUp", "AudioVolumeUp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DomCodeToCodeString(UsLayoutDomCodeOf(c.key_code)), c.code) << c.key_code;
    EXPECT_EQ(KeyOf(c.key_code, EF_NONE), c.key) << c.key_code;
    EXPECT_EQ(KeyOf(c.key_code, EF_SHIFT_DOWN), c.shifted_key) << c.key_code;
  }
}

TEST(KeyboardLayoutTest, CapsLockTurnsLettersOnly) {
  EXPECT_EQ(KeyOf(VK_A, EF_CAPS_LOCK_ON), "A");
  // Shift and Caps Lock cancel out on a letter, while a digit ignores Caps Lock altogether.
  EXPECT_EQ(KeyOf(VK_A, EF_CAPS_LOCK_ON | EF_SHIFT_DOWN), "a");
  EXPECT_EQ(KeyOf(VK_1, EF_CAPS_LOCK_ON), "1");
}

TEST(KeyboardLayoutTest, UnknownKeysAndNoKey) {
  EXPECT_EQ(UsLayoutDomCodeOf(VK_UNKNOWN), DomCode::kNone);
  EXPECT_EQ(UsLayoutDomCodeOf(0xFF), DomCode::kNone);
  EXPECT_FALSE(UsLayoutDomKeyOf(DomCode::kNone, EF_NONE));
  EXPECT_EQ(DomCodeToCodeString(DomCode::kNone), "");
  EXPECT_EQ(DomKeyToKeyString(DomKey()), "Unidentified");
  // A number in the named-key range that has no name gets the same string as an empty key.
  EXPECT_EQ(DomKeyToKeyString(DomKey::FromValue(DomKey::kNamedKeyBase + 100000)), "Unidentified");
  // Characters come out as UTF-8: three bytes for U+20AC, and four for U+1F600, which lies beyond
  // 16 bits.
  EXPECT_EQ(DomKeyToKeyString(DomKey::FromCharacter(U'\u20AC')), "\xE2\x82\xAC");
  EXPECT_EQ(DomKeyToKeyString(DomKey::FromCharacter(U'\U0001F600')), "\xF0\x9F\x98\x80");
}

TEST(KeyboardLayoutTest, TypedCharacters) {
  auto typed = [](uint16_t key_code) {
    // The layout's answer is dereferenced unchecked, so pass only key codes that have a value.
    return TypedCharacterOf(*UsLayoutDomKeyOf(UsLayoutDomCodeOf(key_code), EF_NONE));
  };
  EXPECT_EQ(typed(VK_A), U'a');
  EXPECT_EQ(typed(VK_RETURN), U'\r');
  EXPECT_EQ(typed(VK_TAB), U'\t');
  EXPECT_EQ(typed(VK_BACK), U'\b');
  EXPECT_EQ(typed(VK_ESCAPE), U'\x1B');
  // Function and arrow keys have a key value but type nothing.
  EXPECT_FALSE(typed(VK_F1));
  EXPECT_FALSE(typed(VK_LEFT));
}

}  // namespace
}  // namespace platform::ui
