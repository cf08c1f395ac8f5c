/*
 * Translates the modifier bits of an input event into accelerator and menu event flags through a
 * table of bit pairs.
 */
#include "platform/ui/input_event.h"

#include "platform/ui/keyboard_codes.h"

namespace platform::ui {

int32_t EventFlagsFromInputModifiers(int32_t modifiers) {
  struct Pair {
    int32_t modifier;
    int32_t flag;
  };
  static constexpr Pair kPairs[] = {
      {InputEvent::kShiftKey, EF_SHIFT_DOWN},
      {InputEvent::kControlKey, EF_CONTROL_DOWN},
      {InputEvent::kAltKey, EF_ALT_DOWN},
      {InputEvent::kMetaKey, EF_COMMAND_DOWN},
      {InputEvent::kCapsLockOn, EF_CAPS_LOCK_ON},
      {InputEvent::kNumLockOn, EF_NUM_LOCK_ON},
      {InputEvent::kLeftButtonDown, EF_LEFT_MOUSE_BUTTON},
      {InputEvent::kMiddleButtonDown, EF_MIDDLE_MOUSE_BUTTON},
      {InputEvent::kRightButtonDown, EF_RIGHT_MOUSE_BUTTON},
  };
  int32_t flags = EF_NONE;
  // Modifiers without a row, such as kIsAutoRepeat, are dropped. kShiftKey | kAltKey (1 | 4) gives
  // EF_SHIFT_DOWN | EF_ALT_DOWN (2 | 8).
  for (const Pair& pair : kPairs)
    if (modifiers & pair.modifier) flags |= pair.flag;
  return flags;
}

}  // namespace platform::ui
