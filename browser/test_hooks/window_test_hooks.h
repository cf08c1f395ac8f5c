// The test hooks of top-level windows (built with test hooks only):
// end-to-end tests name a window by its id and act on it as its user would
// (resize and move drags, system commands, activation, log-off, context
// menus, media keys, any window message), and read what the Win32 stand-in
// keeps for it (styles, owner, enabled and visible states, rectangle).
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallWindowTestHooks();

}  // namespace brivanel
