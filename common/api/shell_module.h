// The shell script module: reveal, open a path, open a URL, trash, beep.
#pragma once

namespace brivanel {

void RegisterShellModule();
// The fixed texts lib scripts read from `names`.
void InstallShellModuleNames();
void InstallShellTestHooks();

}  // namespace brivanel
