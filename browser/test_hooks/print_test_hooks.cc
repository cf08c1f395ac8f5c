/*
 * Lets test script strip a page's web contents of its print manager. InstallPrintTestHooks hands
 * InstallHooks to the test-hook module, and without BRIVANEL_TEST_HOOKS the same entry point is an
 * empty function, so its callers need no condition.
 */
#include "browser/test_hooks/print_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_names.h"
#include "browser/page/print_manager.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_object_base.h"
#include "platform/binding/arguments.h"

namespace brivanel {
namespace {

void RemovePrintManager(platform::binding::ScriptArguments* args) {
  v8::Local<v8::Value> value;
  // A missing argument and a value that unwraps to no WebPage end in the same TypeError.
  WebPage* page = args->TakeNext(&value) ? UnwrapNativeObject<WebPage>(args->isolate(), value) : nullptr;
  if (!page) return args->ThrowTypeError(kWebPageClassName);
  PrintManager::RemoveForTesting(page->web_contents());
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kRemovePrintManagerHook, &RemovePrintManager);
}

}  // namespace

void InstallPrintTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallPrintTestHooks() {}
}  // namespace brivanel

#endif
