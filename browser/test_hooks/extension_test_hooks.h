// The extension system's test hooks (built with test hooks only): see
// extension_test_hook_names.h.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallExtensionTestHooks();

}  // namespace brivanel
