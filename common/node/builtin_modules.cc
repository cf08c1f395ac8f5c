#include "common/node/builtin_modules.h"

#include "common/api/build_features_module.h"
#include "common/api/event_emitter_module.h"
#include "common/api/vesk_module.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/process_kind.h"
#include "platform/base/logging.h"

namespace brivanel {
namespace {

// The one module of every process whose exports stay empty.
void InitEmptyCommonModule(v8::Local<v8::Object>, v8::Local<v8::Value>, v8::Local<v8::Context>,
                           void*) {}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterEmptyCommonModule, kEmptyCommonModule, InitEmptyCommonModule)

// Each module takes its place in these lists as it joins the runtime; the
// comments hold the places of those still to come.
void RegisterBuiltinModules() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  CHECK(!IsNodeInitialized()) << "modules must be registered before Node.js initialises";

  if (IsBrowserProcess()) {
    // application, auto-update, tracing, crash reporting, desktop capture
    // sources, dialogs
    RegisterEventEmitterModule();
    // global hotkeys, image view, platform placeholder, menus, message
    // ports, colour scheme, notifications, power events, sleep blocking,
    // protocols, printers, push notifications, safe storage, sessions,
    // screens, system settings, top-level windows, tray icons, utility
    // processes, views, pages, page views, frames, guest pages, page
    // windows, net
  }

  RegisterVeskModule();
  // clipboard
  RegisterCommandLineModule();
  RegisterEmptyCommonModule();
  RegisterEnvironmentModule();
  RegisterBuildFeaturesModule();
  // images, shell operations
  RegisterV8UtilModule();

  if (IsRendererProcess()) {
    // file paths, world bridge, crash reporting, IPC, frame bindings
  } else if (IsUtilityProcess()) {
    RegisterEventEmitterModule();
    // system settings, net, host port
  }
}

}  // namespace brivanel
