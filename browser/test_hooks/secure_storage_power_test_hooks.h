// The test hooks of safe storage and the sleep blocker (built with test
// hooks only): switch the encryption's availability, fail one encryption,
// and read what the wake lock did.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallSecureStoragePowerTestHooks();

}  // namespace brivanel
