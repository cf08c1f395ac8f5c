// The net module (lib/common/net.js over the linked module): registered in
// the browser process and in utility processes.
#pragma once

namespace brivanel {

void RegisterNetModule();
// The texts its script reads; once per process, before scripts run.
void InstallNetModuleNames();

}  // namespace brivanel
