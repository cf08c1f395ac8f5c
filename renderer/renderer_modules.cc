#include "renderer/renderer_modules.h"

#include "common/api/clipboard_module.h"
#include "common/api/shell_module.h"
#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "renderer/api/crash_reporter_module.h"
#include "renderer/api/frame_bindings.h"
#include "renderer/api/renderer_ipc.h"
#include "renderer/api/world_bridge_module.h"
#include "renderer/names.h"

namespace brivanel {

namespace {
// The fixed texts the preload runners (the sandbox bundle, the Node.js
// client's initialisation script) read as `names` (the IPC module's
// come with the common client).
constexpr ScriptName kRendererScriptNames[] = {
    {"sandboxCreatePreloadScript", kSandboxCreatePreloadScript},
    {"sandboxEventCallbackKey", kSandboxEventCallbackKey},
    {"sandboxNoModuleFormat", kSandboxNoModuleFormat},
    {"sandboxPreloadErrorText", kSandboxPreloadErrorText},
    {"preloadEntryPathKey", kPreloadEntryPathKey},
    {"preloadEntrySourceKey", kPreloadEntrySourceKey},
    {"worldBridgeModule", kWorldBridgeModule},
    {"worldBridgeExportKey", kWorldBridgeExportKey},
    {"webFrameModule", kWebFrameModule},
    {"webFrameModuleExport", kWebFrameExport},
    {"webFrameExportKey", kWebFrameExportKey},
    {"filePathModule", kFilePathModule},
    {"filePathExportKey", kFilePathExportKey},
};
}  // namespace

void InstallRendererModules() {
  SetRendererModuleRegistration(&RegisterRendererModules);
  AddScriptNames(kRendererScriptNames);
  // The shell module's, for the preloads with Node.js.
  InstallShellModuleNames();
  // The common clipboard module reaches the browser's clipboard here.
  InstallClipboardModuleNames();
  InstallClipboardTestHooks();
}

void RegisterRendererModules() {
  RegisterFilePathUtilsModule();
  RegisterWorldBridgeModule();
  RegisterRendererCrashReporterModule();
  RegisterRendererIpcModule();
  RegisterFrameBindingsModule();
}

}  // namespace brivanel
