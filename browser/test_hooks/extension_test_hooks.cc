/*
 * Two script hooks that drive the extension system from outside: one has a session's extension
 * system load an extension again, the other hands restriction bits to the frame receiver as if the
 * page's main frame had sent them. Both throw a type error for arguments that do not convert.
 */
#include "browser/test_hooks/extension_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/extensions/extension_frame_receiver.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/content/web_contents.h"
#include "browser/session_context.h"
#include "browser/test_hooks/extension_test_hook_names.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;

void ReloadExtension(ScriptArguments* args) {
  v8::Local<v8::Value> session;
  std::string id;
  if (!args->TakeNext(&session) || !args->GetNext(&id))
    return args->ThrowTypeError(kReloadExtensionHook);
  // The session stays a raw script value until here, where it is resolved. One that yields no
  // context ends the hook, and a session without an extension system is left alone without an
  // error.
  SessionContext* context =
      SessionFromHookArgument(args->isolate(), session, v8::Undefined(args->isolate()));
  if (!context) return;
  if (SessionExtensionSystem* system = SessionExtensionSystem::Get(context))
    system->ReloadExtension(id);
}

void ReportContentRestrictions(ScriptArguments* args) {
  int32_t page_id = 0;
  uint32_t bits = 0;
  if (!args->GetNext(&page_id) || !args->GetNext(&bits))
    return args->ThrowTypeError(kReportContentRestrictionsHook);
  // An unknown page id, or a page without web contents, does nothing and throws nothing, so a test
  // cannot tell from the call whether the bits arrived.
  WebPage* page = WebPage::FromId(page_id);
  platform::content::WebContents* contents = page ? page->web_contents() : nullptr;
  if (contents) ExtensionFrameReceiver::OnContentRestrictions(contents->GetPrimaryMainFrame(), bits);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kReloadExtensionHook, &ReloadExtension);
  SetModuleFunction(exports, kReportContentRestrictionsHook, &ReportContentRestrictions);
}

}  // namespace

void InstallExtensionTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallExtensionTestHooks() {}
}  // namespace brivanel

#endif
