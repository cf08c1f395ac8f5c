#include "renderer/renderer_modules.h"

#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "renderer/api/crash_keys_module.h"
#include "renderer/api/renderer_ipc.h"
#include "renderer/names.h"

namespace brivanel {

namespace {
// The fixed texts the renderer's built-in scripts read as `names`.
constexpr ScriptName kRendererScriptNames[] = {
    {"rendererIpcExport", kRendererIpcExport},
    {"rendererIpcModule", kRendererIpcModule},
    {"sandboxCreatePreloadScript", kSandboxCreatePreloadScript},
    {"sandboxEventCallbackKey", kSandboxEventCallbackKey},
    {"sandboxNoModuleFormat", kSandboxNoModuleFormat},
    {"sandboxPreloadErrorText", kSandboxPreloadErrorText},
    {"sandboxPreloadsChannel", kSandboxPreloadsChannel},
};
}  // namespace

void InstallRendererModules() {
  SetRendererModuleRegistration(&RegisterRendererModules);
  AddScriptNames(kRendererScriptNames);
}

void RegisterRendererModules() {
  // file paths, world bridge
  RegisterCrashKeysModule();
  RegisterRendererIpcModule();
  // frame bindings
}

}  // namespace brivanel
