// The test hooks of the auto-updater (built with test hooks only): an
// end-to-end test plays the update engine, reporting through the current
// updater delegate, and reads how often the install step ran.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallAutoUpdaterTestHooks();

}  // namespace brivanel
