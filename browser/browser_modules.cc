#include "browser/browser_modules.h"

#include "browser/api/app.h"
#include "browser/api/protocol_module.h"
#include "browser/api/utility_process.h"
#include "common/api/event_emitter_module.h"
#include "common/api/message_port.h"
#include "common/node/builtin_modules.h"

namespace brivanel {

void InstallBrowserModules() { SetBrowserModuleRegistration(&RegisterBrowserModules); }

// Each module takes its place as it joins the runtime; the comments hold
// the places of those still to come.
void RegisterBrowserModules() {
  RegisterAppModule();
  // auto-update, tracing, crash reporting, desktop capture sources, dialogs
  RegisterEventEmitterModule();
  // global hotkeys, image view, platform placeholder, menus
  RegisterMessagePortModule();
  // colour scheme, notifications, power events, sleep blocking
  RegisterProtocolModule();
  // printers, push notifications, safe storage, sessions, screens, system
  // settings, top-level windows, tray icons
  RegisterUtilityProcessModule();
  // views, pages, page views, frames, guest pages, page windows, net
}

}  // namespace brivanel
