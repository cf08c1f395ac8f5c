// The test hooks of the global shortcuts (built with test hooks only): an
// end-to-end test presses a shortcut and marks one another program's in the
// headless stand-in, and reads what the process holds.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallGlobalHotkeysTestHooks();

}  // namespace brivanel
