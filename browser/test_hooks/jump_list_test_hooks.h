#pragma once

namespace brivanel {

// Adds the jump list's hooks to the test-hook module (nothing without test
// hooks).
void InstallJumpListTestHooks();

}  // namespace brivanel
