// The test hooks of the screen and of the power monitor (built with test
// hooks only): end-to-end tests set the headless screen's displays and the
// cursor, and tell of power, suspend, thermal and session events as the
// platform or the system's notification broadcasts would.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallScreenPowerTestHooks();

}  // namespace brivanel
