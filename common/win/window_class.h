// One window class per name for the process's hidden windows: registered
// by the first window that asks, found again by the later ones.
#pragma once

#include <string_view>

#include "platform/win/types.h"

namespace brivanel {

// The class's atom in the process's own module; 0, with the system's
// error set, when it cannot be registered.
platform::win::ATOM RegisterWindowClassOnce(std::u16string_view name, platform::win::WNDPROC proc);

}  // namespace brivanel
