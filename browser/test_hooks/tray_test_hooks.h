// The test hooks of tray icons (built with test hooks only): the
// notification area as the shell keeps it, the shell's callback messages
// as a user's pointer makes them, the icons' places, a re-made taskbar and
// the icons' context menus.
#pragma once

namespace brivanel {

// Adds the hooks to the test-hook module; nothing without test hooks.
void InstallTrayTestHooks();

}  // namespace brivanel
