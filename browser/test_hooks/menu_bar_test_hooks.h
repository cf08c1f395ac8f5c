// The test hooks of the window's keys and menu bar (built with test hooks
// only): keys typed into a window, the bar's state, clicks on its buttons.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallMenuBarTestHooks();

}  // namespace brivanel
