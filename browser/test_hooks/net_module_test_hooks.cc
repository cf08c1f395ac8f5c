/*
 * Lets test script replace the answer to the online test by turning the hook's one argument into
 * an optional override for the browser's net host.
 */
#include "browser/test_hooks/net_module_test_hooks.h"

#if BRIVANEL_TEST_HOOKS

#include <optional>

#include <v8.h>

#include "browser/api/net/browser_net_host.h"
#include "browser/test_hooks/net_module_test_hook_names.h"
#include "common/api/test_hooks_module.h"
#include "common/bindings/module_function.h"
#include "platform/binding/arguments.h"

namespace brivanel {
namespace {

// Only a real boolean sets an override. A missing argument, null, undefined, 0 or a string clears
// it, with no conversion to true or false.
void SetOnline(ScriptArguments* args) {
  v8::Local<v8::Value> value = args->PeekNext();
  if (!value.IsEmpty() && value->IsBoolean())
    SetOnlineOverrideForTesting(value->IsTrue());
  else
    SetOnlineOverrideForTesting(std::nullopt);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kNetSetOnlineHook, &SetOnline);
}

}  // namespace

void InstallNetModuleTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallNetModuleTestHooks() {}
}  // namespace brivanel

#endif
