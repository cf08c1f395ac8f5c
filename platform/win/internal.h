// What the drivers need of the shim beyond the Windows calls.
#pragma once

#include "platform/win/types.h"

namespace platform::win::internal {

bool RunMouseHooks(WPARAM message, MSLLHOOKSTRUCT* data);
MINMAXINFO DefaultMinMaxInfoFor(HWND hwnd);
bool IsSystemWindow(HWND hwnd);

}  // namespace platform::win::internal
