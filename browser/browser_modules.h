// The browser process's own script modules, registered in their place at
// the head of the module list (common/node/builtin_modules.h), and the
// fixed texts its built-in scripts read (common/node/builtin_scripts.h).
#pragma once

namespace brivanel {

// Hands RegisterBrowserModules to the module registration and adds the
// browser's script names; before Node.js initialises.
void InstallBrowserModules();

// The browser's modules in their fixed order.
void RegisterBrowserModules();

}  // namespace brivanel
