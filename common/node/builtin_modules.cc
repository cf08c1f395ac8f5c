#include "common/node/builtin_modules.h"

#include <vector>

#include "common/api/build_features_module.h"
#include "common/api/clipboard_module.h"
#include "common/api/event_emitter_module.h"
#include "common/api/shell_module.h"
#include "common/api/test_hooks_module.h"
#include "common/api/vesk_module.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/api/image_module.h"
#include "common/node/node_embedder.h"
#include "common/node/process_kind.h"
#include "platform/base/logging.h"

namespace brivanel {
namespace {

// The one module of every process whose exports stay empty.
void InitEmptyCommonModule(v8::Local<v8::Object>, v8::Local<v8::Value>, v8::Local<v8::Context>,
                           void*) {}

void (*g_register_browser_modules)() = nullptr;
void (*g_register_utility_modules)() = nullptr;
void (*g_register_renderer_modules)() = nullptr;

std::vector<const node::node_module*>& LinkedRecords() {
  static std::vector<const node::node_module*> records;
  return records;
}

}  // namespace

namespace internal {
void RegisterLinkedModule(node::node_module* record, bool* registered) {
  CHECK(!*registered) << "module registered twice: " << record->nm_modname;
  *registered = true;
  LinkedRecords().push_back(record);
  node_module_register(record);
}
}  // namespace internal

const node::node_module* FindLinkedModule(std::string_view name) {
  for (const node::node_module* record : LinkedRecords())
    if (record->nm_modname && name == record->nm_modname) return record;
  return nullptr;
}

void SetBrowserModuleRegistration(void (*register_browser_modules)()) {
  g_register_browser_modules = register_browser_modules;
}

void SetUtilityModuleRegistration(void (*register_utility_modules)()) {
  g_register_utility_modules = register_utility_modules;
}

void SetRendererModuleRegistration(void (*register_renderer_modules)()) {
  g_register_renderer_modules = register_renderer_modules;
}

BRIVANEL_LINKED_MODULE(RegisterEmptyCommonModule, kEmptyCommonModule, InitEmptyCommonModule)

// Each module takes its place in these lists as it joins the runtime; the
// comments hold the places of those still to come.
void RegisterBuiltinModules() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CHECK(!IsNodeInitialized()) << "modules must be registered before Node.js initialises";

  if (IsBrowserProcess()) {
    // The browser's list: browser/browser_modules.cc.
    if (g_register_browser_modules)
      g_register_browser_modules();
    else
      RegisterEventEmitterModule();
  }

  RegisterVeskModule();
  RegisterClipboardModule();
  RegisterCommandLineModule();
  RegisterEmptyCommonModule();
  RegisterEnvironmentModule();
  RegisterBuildFeaturesModule();
  RegisterScriptImageModule();
  RegisterShellModule();
  RegisterV8UtilModule();
  RegisterWorkerThreadModule();
  // Only in builds with test hooks (nothing is registered otherwise).
  RegisterTestHooksModule();

  if (IsRendererProcess()) {
    // file paths, world bridge, crash reporting, IPC, frame bindings: the
    // renderer's list, renderer/renderer_modules.cc.
    if (g_register_renderer_modules) g_register_renderer_modules();
  } else if (IsUtilityProcess()) {
    RegisterEventEmitterModule();
    // The utility process's list: utility/utility_modules.cc.
    if (g_register_utility_modules) g_register_utility_modules();
  }
}

}  // namespace brivanel
