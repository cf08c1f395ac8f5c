// The test hooks of menus (built with test hooks only): the open popups
// with their items, clicks, keys and dismissals as the user's, and the
// cursor position popups at the cursor open at.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallMenuTestHooks();

}  // namespace brivanel
