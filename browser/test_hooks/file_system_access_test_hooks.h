// The file-system access driver's test hooks (built with test hooks only):
// see file_system_access_test_hook_names.h.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallFileSystemAccessTestHooks();

}  // namespace brivanel
