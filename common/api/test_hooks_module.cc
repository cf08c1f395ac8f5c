#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <v8.h>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/bindings/optional_argument.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/process_kind.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/content/child_process_host.h"

namespace brivanel {
namespace {

using platform::content::ChildProcessHost;

// The children the tests started, by host id; ended with their hosts.
std::map<int, std::unique_ptr<ChildProcessHost>>& Children() {
  static auto* children = new std::map<int, std::unique_ptr<ChildProcessHost>>();
  return *children;
}

// Starts a child of `type` as the engine would (the browser client adds its
// switches); its host id. Browser process only.
int LaunchChildProcess(ExceptionRaiser raiser, std::string type, std::optional<std::string> service,
                       std::optional<std::string> name) {
  if (!IsBrowserProcess()) {
    raiser.ThrowError(kTestHooksBrowserOnlyError);
    return 0;
  }
  std::unique_ptr<ChildProcessHost> host = ChildProcessHost::Launch(
      type, platform::base::CommandLine(platform::base::CommandLine::NO_PROGRAM),
      platform::base::BindOnce([](int) {}), service.value_or(""),
      platform::base::UTF8ToUTF16(name.value_or("")));
  const int id = host->id();
  Children()[id] = std::move(host);
  return id;
}

// 0 until the child runs, and for an unknown id.
int ChildProcessPid(int id) {
  auto it = Children().find(id);
  return it == Children().end() ? 0 : it->second->pid();
}

// Ends the child: its channel closes.
void StopChildProcess(int id) { Children().erase(id); }

std::vector<TestHookInstaller>& Installers() {
  static auto* installers = new std::vector<TestHookInstaller>();
  return *installers;
}

void InitTestHooksModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                         v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kLaunchChildProcessFunction, &LaunchChildProcess);
  SetModuleFunction(exports, kChildProcessPidFunction, &ChildProcessPid);
  SetModuleFunction(exports, kStopChildProcessFunction, &StopChildProcess);
  for (TestHookInstaller installer : Installers()) installer(exports);
}

}  // namespace

void AddTestHookInstaller(TestHookInstaller installer) {
  if (std::find(Installers().begin(), Installers().end(), installer) == Installers().end())
    Installers().push_back(installer);
}

BRIVANEL_LINKED_MODULE(RegisterTestHooksModule, kTestHooksModule, InitTestHooksModule)

}  // namespace brivanel

#else

namespace brivanel {
void RegisterTestHooksModule() {}
void AddTestHookInstaller(TestHookInstaller) {}
}  // namespace brivanel

#endif
