// The test hooks of the application's Windows functions (built with test
// hooks only): the inputs the emoji panel sent, and the system version the
// version test reads.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallAppShellTestHooks();

}  // namespace brivanel
