// The utility process's own script modules, registered in their place
// after the event-emitter module of its list (common/node/builtin_modules.h),
// and the fixed texts its built-in scripts read
// (common/node/builtin_scripts.h).
#pragma once

namespace brivanel {

// Hands RegisterUtilityModules to the module registration and adds the
// utility process's script names; before Node.js initialises.
void InstallUtilityModules();

// The utility process's modules in their fixed order.
void RegisterUtilityModules();

}  // namespace brivanel
