// Test hooks of the application's network settings and of a session's
// clearing.
#pragma once

namespace brivanel {

void InstallAppNetworkTestHooks();

}  // namespace brivanel
