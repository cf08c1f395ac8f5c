#pragma once

namespace brivanel {

// Adds the registry hooks to the test-hook module (nothing without test
// hooks).
void InstallRegistryTestHooks();

}  // namespace brivanel
