// The executable's own window icon.
#pragma once

#include "platform/win/types.h"

namespace brivanel {

// Icon resource 1 of the process's own module at the system's default icon
// size, or null when the program carries none. The caller destroys it.
platform::win::HICON LoadApplicationWindowIcon();

}  // namespace brivanel
