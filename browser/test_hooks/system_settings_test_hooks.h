// The test hooks of the system settings and the theme (built with test
// hooks only): end-to-end tests set the system's colours, colorization,
// animation and access settings and send the broadcasts Windows would.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallSystemSettingsTestHooks();

}  // namespace brivanel
