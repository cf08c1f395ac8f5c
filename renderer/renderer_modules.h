// The renderer's own native script modules, in their fixed order after
// those of every process.
#pragma once

namespace brivanel {

// Hands RegisterRendererModules to RegisterBuiltinModules; before Node.js
// initialises.
void InstallRendererModules();
void RegisterRendererModules();

}  // namespace brivanel
