// The spell-check and service-worker test hooks (built with test hooks
// only; names in spellcheck_test_hook_names.h).
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallSpellcheckTestHooks();

}  // namespace brivanel
