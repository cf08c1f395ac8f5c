// Test hooks of the net module (the online test).
#pragma once

namespace brivanel {

void InstallNetModuleTestHooks();

}  // namespace brivanel
