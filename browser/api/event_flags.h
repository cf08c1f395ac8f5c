// The modifier keys and the keyboard-or-pointer origin of a menu or tray
// event, as the object its listeners receive.
#pragma once

#include <cstdint>

#include <v8.h>

namespace brivanel {

// A new plain object in the process's isolate with five booleans, in this
// order: shift, control, Alt and command held, and whether the keyboard
// (no pointer button) triggered the event. `flags` are the toolkit's
// event flags; other bits do not show.
v8::Local<v8::Object> EventFlagsToDictionary(int32_t flags);

}  // namespace brivanel
