/*
 * Builds the text a menu shows for a shortcut. GetShortcutText takes the stored shifted character
 * or asks KeyTextOf for the key code's text, then puts the held modifiers in front. KeyTextOf
 * tries the table of named keys first, then the ranges of function, number pad, letter and digit
 * keys, and last the US layout. A key without text makes the whole result empty.
 */
#include "platform/ui/accelerator.h"

#include <string_view>

#include "platform/ui/keyboard_layout.h"

namespace platform::ui {
namespace {

struct KeyText {
  uint16_t key_code;
  std::u16string_view text;
};

// The keys whose names are words, as Windows menus show them.
constexpr KeyText kNamedKeys[] = {
    {VK_BACK, u"Backspace"}, {VK_TAB, u"Tab"},        {VK_CLEAR, u"Clear"},
    {VK_RETURN, u"Enter"},   {VK_PAUSE, u"Pause"},    {VK_CAPITAL, u"Caps Lock"},
    {VK_ESCAPE, u"Esc"},     {VK_SPACE, u"Space"},    {VK_PRIOR, u"PgUp"},
    {VK_NEXT, u"PgDn"},      {VK_END, u"End"},        {VK_HOME, u"Home"},
    {VK_LEFT, u"Left"},      {VK_UP, u"Up"},          {VK_RIGHT, u"Right"},
    {VK_DOWN, u"Down"},      {VK_SNAPSHOT, u"PrtScr"}, {VK_INSERT, u"Ins"},
    {VK_DELETE, u"Del"},     {VK_HELP, u"Help"},      {VK_APPS, u"Menu"},
    {VK_MULTIPLY, u"Num *"}, {VK_ADD, u"Num +"},      {VK_SUBTRACT, u"Num -"},
    {VK_DECIMAL, u"Num ."},  {VK_DIVIDE, u"Num /"},   {VK_NUMLOCK, u"Num Lock"},
    {VK_SCROLL, u"Scroll Lock"},
};

std::u16string KeyTextOf(uint16_t key_code) {
  for (const KeyText& key : kNamedKeys)
    if (key.key_code == key_code) return std::u16string(key.text);
  // The codes run on without gaps, so VK_F1 + 11 gives 11 + 1 = 12 and the text "F12".
  if (key_code >= VK_F1 && key_code <= VK_F24) {
    std::u16string text = u"F";
    for (char c : std::to_string(key_code - VK_F1 + 1)) text.push_back(static_cast<char16_t>(c));
    return text;
  }
  if (key_code >= VK_NUMPAD0 && key_code <= VK_NUMPAD9)
    return std::u16string(u"Num ") + static_cast<char16_t>(u'0' + (key_code - VK_NUMPAD0));
  // Letter and digit key codes equal their ASCII characters, so the code is the text.
  if ((key_code >= VK_A && key_code <= VK_Z) || (key_code >= VK_0 && key_code <= VK_9))
    return std::u16string(1, static_cast<char16_t>(key_code));
  // Punctuation: the character the key types on the US layout.
  std::optional<DomKey> key = UsLayoutDomKeyOf(UsLayoutDomCodeOf(key_code), 0);
  // A char16_t holds one code point below 0x10000; the cast would cut a higher one to a wrong
  // character.
  if (key && key->IsCharacter() && key->ToCharacter() < 0x10000)
    return std::u16string(1, static_cast<char16_t>(key->ToCharacter()));
  return {};
}

}  // namespace

std::u16string Accelerator::GetShortcutText() const {
  std::u16string key = shifted_char_ ? std::u16string(1, *shifted_char_) : KeyTextOf(key_code_);
  // Without this return, a key with no text would show as a dangling "Ctrl+".
  if (key.empty()) return {};
  std::u16string text;
  if (IsCtrlDown()) text += u"Ctrl+";
  if (IsAltDown()) text += u"Alt+";
  // With Ctrl and Shift held and "!" stored, this gives "Ctrl+!".
  if (IsShiftDown() && !shifted_char_) text += u"Shift+";
  if (IsCmdDown()) text += u"Win+";
  return text + key;
}

}  // namespace platform::ui
