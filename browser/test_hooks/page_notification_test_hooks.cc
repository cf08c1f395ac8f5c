/*
 * Lets a test script mute a page and count the engine's page notifications.
 * InstallPageNotificationTestHooks hands InstallHooks to the test-hook module, and InstallHooks
 * puts both functions on the exports object it is given; without test hooks the same name is an
 * empty function.
 */
#include "browser/test_hooks/page_notification_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "common/bindings/module_function.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/page_notifications.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;

void SetAudioMuted(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  WebPage* page = nullptr;
  bool muted = false;
  // The checks run left to right, so page is known to be non-null before its contents are asked
  // for. Each miss, a missing muted argument included, ends in the same TypeError.
  if (!args->TakeNext(&value) || !platform::binding::ConvertFromV8(args->isolate(), value, &page) ||
      !page || !page->web_contents() || !args->GetNext(&muted)) {
    args->ThrowTypeError(kPageNotificationHookArgumentError);
    return;
  }
  page->web_contents()->SetAudioMuted(muted);
}

double NotificationCount() {
  return static_cast<double>(platform::content::PageNotifications::Get()->size());
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kPageSetAudioMutedHook, &SetAudioMuted);
  SetModuleFunction(exports, kPageNotificationCountHook, &NotificationCount);
}

}  // namespace

void InstallPageNotificationTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallPageNotificationTestHooks() {}
}  // namespace brivanel

#endif
