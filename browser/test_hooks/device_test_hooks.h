// The test hooks of the device service (built with test hooks only): an
// end-to-end test plugs HID devices in, changes and removes them, and
// drops the service's connections.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallDeviceTestHooks();

}  // namespace brivanel
