// Keys from X11: the keysym a KeyPress or KeyRelease stands for (its
// keycode's first keysym, through xcb-keysyms) as the Windows virtual-key
// code the shim's key messages carry. Left- and right-hand modifiers keep
// their side (VK_LSHIFT ... VK_RMENU); AltGr is the right-hand Alt.
#pragma once

#include <cstdint>

#include <xcb/xcb.h>

struct _XCBKeySymbols;

namespace platform::x11 {

// 0 for a keysym without a virtual key here.
uint16_t VirtualKeyFromKeysym(uint32_t keysym);

class KeyMap {
 public:
  explicit KeyMap(xcb_connection_t* connection);
  ~KeyMap();
  KeyMap(const KeyMap&) = delete;
  KeyMap& operator=(const KeyMap&) = delete;

  // The virtual key of a key event's keycode; 0 when it has none.
  uint16_t VirtualKeyOf(xcb_keycode_t keycode);
  // The keyboard mapping changed (MappingNotify).
  void Refresh(xcb_generic_event_t* mapping_notify);

 private:
  _XCBKeySymbols* symbols_;
};

}  // namespace platform::x11
