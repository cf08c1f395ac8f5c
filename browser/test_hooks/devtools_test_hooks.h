// The DevTools test hooks (built with test hooks only).
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallDevToolsTestHooks();

}  // namespace brivanel
