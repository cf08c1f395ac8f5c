#include "utility/utility_modules.h"

#include "common/node/builtin_modules.h"
#include "common/node/builtin_scripts.h"
#include "utility/host_port.h"
#include "utility/names.h"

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
}

// Each module takes its place as it joins the runtime; the comment holds
// the places of those still to come.
void RegisterUtilityModules() {
  // system settings, net
  RegisterHostPortModule();
}

}  // namespace brivanel
