// The browser process's own script modules, registered in their place at
// the head of the module list (common/node/builtin_modules.h).
#pragma once

namespace brivanel {

// Hands RegisterBrowserModules to the module registration; before Node.js
// initialises.
void InstallBrowserModules();

// The browser's modules in their fixed order.
void RegisterBrowserModules();

}  // namespace brivanel
