// Test hooks of the network service (restart, trust, host rules, sockets).
#pragma once

namespace brivanel {

void InstallNetworkTestHooks();

}  // namespace brivanel
