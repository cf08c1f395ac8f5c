/*
 * Turns X keycodes into Windows virtual-key codes in two steps: the connection's symbol table
 * gives a keycode's first keysym, and a stateless lookup maps that keysym by range arithmetic or,
 * failing that, by a table scan. A KeyMap owns its symbol table and needs a refresh after a
 * mapping change, or it goes on answering for the old layout. A result of 0 means no key.
 */
#include "platform/x11/x11_keys.h"

#include <xcb/xcb_keysyms.h>

#include "platform/ui/keyboard_codes.h"

namespace platform::x11 {

namespace {

struct KeysymKey {
  uint32_t keysym;
  uint16_t vk;
};

// The keysyms outside the Latin-1 letters and digits, by value.
constexpr KeysymKey kKeys[] = {
    {0x0020, ui::VK_SPACE},      {0x0027, 0xDE /* ' */},      {0x002C, 0xBC /* , */},
    {0x002D, 0xBD /* - */},      {0x002E, 0xBE /* . */},      {0x002F, 0xBF /* / */},
    {0x003B, 0xBA /* ; */},      {0x003D, 0xBB /* = */},      {0x005B, 0xDB /* [ */},
    {0x005C, 0xDC /* \ */},      {0x005D, 0xDD /* ] */},      {0x0060, 0xC0 /* ` */},
    {0xFE03, ui::VK_RMENU /* AltGr */},
    {0xFF08, ui::VK_BACK},       {0xFF09, ui::VK_TAB},        {0xFF0D, ui::VK_RETURN},
    {0xFF1B, ui::VK_ESCAPE},     {0xFF50, ui::VK_HOME},       {0xFF51, ui::VK_LEFT},
    {0xFF52, ui::VK_UP},         {0xFF53, ui::VK_RIGHT},      {0xFF54, ui::VK_DOWN},
    {0xFF55, ui::VK_PRIOR},      {0xFF56, ui::VK_NEXT},       {0xFF57, ui::VK_END},
    {0xFF63, ui::VK_INSERT},     {0xFF8D, ui::VK_RETURN /* keypad Enter */},
    {0xFFE1, ui::VK_LSHIFT},     {0xFFE2, ui::VK_RSHIFT},     {0xFFE3, ui::VK_LCONTROL},
    {0xFFE4, ui::VK_RCONTROL},   {0xFFE7, ui::VK_LMENU /* Meta */},
    {0xFFE8, ui::VK_RMENU /* Meta */},
    {0xFFE9, ui::VK_LMENU},      {0xFFEA, ui::VK_RMENU},      {0xFFEB, ui::VK_LWIN},
    {0xFFEC, ui::VK_RWIN},       {0xFFFF, ui::VK_DELETE},
};

}  // namespace

// Letters, digits and function keys are contiguous in both numberings, so an offset is enough:
// 0xFFC0 is 2 above 0xFFBE and gives VK_F1 + 2, which is F3.
uint16_t VirtualKeyFromKeysym(uint32_t keysym) {
  if (keysym >= 'a' && keysym <= 'z') return static_cast<uint16_t>(keysym - 'a' + ui::VK_A);
  if (keysym >= 'A' && keysym <= 'Z') return static_cast<uint16_t>(keysym - 'A' + ui::VK_A);
  if (keysym >= '0' && keysym <= '9') return static_cast<uint16_t>(keysym - '0' + ui::VK_0);
  // F1 ... F24.
  if (keysym >= 0xFFBE && keysym <= 0xFFD5) return static_cast<uint16_t>(keysym - 0xFFBE + ui::VK_F1);
  // No keysym occurs twice in the table, so its order is free; codes may repeat, as both Enter
  // keys do.
  for (const KeysymKey& key : kKeys)
    if (key.keysym == keysym) return key.vk;
  return 0;
}

// The allocation can fail and leave null, which is why the other members test symbols_ first.
KeyMap::KeyMap(xcb_connection_t* connection) : symbols_(xcb_key_symbols_alloc(connection)) {}

KeyMap::~KeyMap() {
  if (symbols_) xcb_key_symbols_free(symbols_);
}

uint16_t KeyMap::VirtualKeyOf(xcb_keycode_t keycode) {
  if (!symbols_) return 0;
  // The unshifted keysym: Shift+a is still the A key.
  return VirtualKeyFromKeysym(xcb_key_symbols_get_keysym(symbols_, keycode, 0));
}

void KeyMap::Refresh(xcb_generic_event_t* mapping_notify) {
  if (symbols_)
    xcb_refresh_keyboard_mapping(symbols_,
                                 reinterpret_cast<xcb_mapping_notify_event_t*>(mapping_notify));
}

}  // namespace platform::x11
