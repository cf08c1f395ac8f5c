#include "utility/utility_modules.h"

#include "common/api/clipboard_module.h"
#include "common/api/net_module.h"
#include "common/api/shell_module.h"
#include "common/api/system_settings.h"
#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "utility/host_port.h"
#include "utility/names.h"
#include "utility/network_access.h"

namespace brivanel {
namespace {

// The fixed texts the utility process's scripts (lib/utility) read from
// `names`, besides those of every process.
constexpr ScriptName kUtilityScriptNames[] = {
    {"hostPortFunction", kHostPortFunction},
    {"hostPortModule", kHostPortModule},
    {"parentPortProperty", kParentPortProperty},
    {"utilityMainKey", kUtilityMainKey},
    {"utilityScriptPathKey", kUtilityScriptPathKey},
};

}  // namespace

void InstallUtilityModules() {
  SetUtilityModuleRegistration(&RegisterUtilityModules);
  AddScriptNames(kUtilityScriptNames);
  InstallNetModuleNames();
  InstallShellModuleNames();
  InstallSystemSettingsModuleNames();
  // The common clipboard module reaches the browser's clipboard here.
  InstallClipboardModuleNames();
  InstallClipboardTestHooks();
  InstallUtilityNetRequestHost();
}

// Each module takes its place as it joins the runtime; the comment holds
// the places of those still to come.
void RegisterUtilityModules() {
  RegisterSystemSettingsModule();
  RegisterHostPortModule();
  RegisterNetModule();
}

}  // namespace brivanel
