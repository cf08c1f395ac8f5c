// The script-execution functions' test hooks (built with test hooks only):
// see scripting_test_hook_names.h.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallScriptingTestHooks();

}  // namespace brivanel
