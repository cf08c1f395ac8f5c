/*
 * Lets test scripts question and steer the permission code of a page directly, and read two
 * records that need no page: the external links opened and the location opt-ins. A page hook takes
 * its arguments in call order: TakeContents reads the page, ManagerOf finds the manager of that
 * page's browser context, and the remaining arguments go on to it. The pairing and request hooks
 * hand back a promise that the manager's callback settles; the others answer within the call. Once
 * an argument helper has failed, an exception is pending and the hook has to return at once.
 */
#include "browser/test_hooks/permission_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/page/external_link_opener.h"
#include "browser/page/page_permission_helper.h"
#include "browser/page/permission_manager.h"
#include "browser/session_context.h"
#include "browser/test_hooks/permission_test_hook_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/permission_controller_delegate.h"
#include "platform/content/web_contents.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;
using platform::binding::ScriptArguments;

// Consumes the next argument, so a hook has to call it before reading the rest. Null means that
// the TypeError has already been thrown.
content::WebContents* TakeContents(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  WebPage* page = nullptr;
  if (!args->TakeNext(&value) || !platform::binding::ConvertFromV8(args->isolate(), value, &page) ||
      !page || !page->web_contents()) {
    args->ThrowTypeError(kPermissionHookArgumentError);
    return nullptr;
  }
  return page->web_contents();
}

// The cast is unchecked: it relies on the browser context of a page being a SessionContext. Null
// comes back when the page has no context, and each caller handles that.
PermissionManager* ManagerOf(content::WebContents* contents) {
  auto* context = static_cast<SessionContext*>(contents->GetBrowserContext());
  return context ? context->GetPermissionManager() : nullptr;
}

// Reads the three arguments that follow the page, in this order, and throws one and the same error
// whichever of them fails. After false the outputs may be partly filled and must not be used.
bool TakeKindOriginDevice(ScriptArguments* args, int32_t* kind, std::string* origin,
                          base::Value::Dict* device) {
  v8::Local<v8::Value> value;
  if (!args->GetNext(kind) || !args->GetNext(origin) || !args->TakeNext(&value) ||
      !V8ToBaseDictionary(args->isolate(), value, device)) {
    args->ThrowTypeError(kPermissionHookArgumentError);
    return false;
  }
  return true;
}

// Builds a new array on each call, with index i holding the link at position i of the record, so
// changes a script makes to it do not reach the record.
void ExternalOpened(ScriptArguments* args) {
  const std::vector<std::string>& opened = ExternalLinksOpened();
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(opened.size()));
  for (size_t i = 0; i < opened.size(); ++i)
    (void)list->Set(isolate->GetCurrentContext(), static_cast<uint32_t>(i),
                    platform::binding::StringToV8(isolate, opened[i]));
  args->Return(v8::Local<v8::Value>(list));
}

void GeolocationOptIns(ScriptArguments* args) {
  args->Return(content::GeolocationControl::GetInstance()->opt_ins());
}

void CheckSerial(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  std::string origin;
  if (!contents) return;
  if (!args->GetNext(&origin)) return args->ThrowTypeError(kPermissionHookArgumentError);
  args->Return(PagePermissionHelper::GetOrCreate(contents)->CheckSerialAccess(origin));
}

// The kind is a number cast straight to the permission type, so scripts must pass the enum's own
// values. Without a manager the answer is false.
void CheckDevice(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  int32_t kind = 0;
  std::string origin;
  base::Value::Dict device;
  if (!contents || !TakeKindOriginDevice(args, &kind, &origin, &device)) return;
  PermissionManager* manager = ManagerOf(contents);
  args->Return(manager && manager->CheckDevicePermission(
                              static_cast<content::PermissionType>(kind), origin, device));
}

// Returns nothing to the script; a page without a manager leaves the grant unrecorded and raises
// no error. CheckDevice takes the same arguments, so a test can follow a grant with a check.
void GrantDevice(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  int32_t kind = 0;
  std::string origin;
  base::Value::Dict device;
  if (!contents || !TakeKindOriginDevice(args, &kind, &origin, &device)) return;
  if (PermissionManager* manager = ManagerOf(contents))
    manager->GrantDevicePermission(static_cast<content::PermissionType>(kind), origin, device);
}

void UsbClasses(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  if (!contents) return;
  std::vector<int32_t> given;
  if (!args->GetNext(&given)) return args->ThrowTypeError(kPermissionHookArgumentError);
  std::vector<uint8_t> codes;
  // The manager works on byte codes, so the script's numbers are narrowed on the way in and
  // widened again below for the returned array.
  for (int32_t code : given) codes.push_back(static_cast<uint8_t>(code));
  PermissionManager* manager = ManagerOf(contents);
  if (!manager) return;
  std::vector<int32_t> out;
  for (uint8_t code : manager->CheckUsbProtectedClasses(codes)) out.push_back(code);
  args->Return(out);
}

void Pairing(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  if (!contents) return;
  v8::Local<v8::Value> value;
  base::Value::Dict details;
  if (!args->TakeNext(&value) || !V8ToBaseDictionary(args->isolate(), value, &details))
    return args->ThrowTypeError(kPermissionHookArgumentError);
  PermissionManager* manager = ManagerOf(contents);
  if (!manager) return;
  // The promise is handed to the script before the manager is called, because the object moves
  // into the callback below and can't be used here afterwards. An answer given at once then
  // settles a promise that has already been returned.
  PendingPromise promise(args->isolate());
  args->Return(v8::Local<v8::Value>(promise.GetPromise()));
  manager->HandleBluetoothPairing(
      std::move(details),
      base::BindOnce(
          [](PendingPromise promise, base::Value::Dict answer) {
            promise.ResolveWithConverted(base::Value(std::move(answer)));
          },
          std::move(promise)));
}

void Request(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  int32_t kind = 0;
  if (!contents) return;
  if (!args->GetNext(&kind)) return args->ThrowTypeError(kPermissionHookArgumentError);
  PermissionManager* manager = ManagerOf(contents);
  if (!manager) return;
  PendingPromise promise(args->isolate());
  args->Return(v8::Local<v8::Value>(promise.GetPromise()));
  content::PermissionRequestDescription request;
  // Asks for a single permission, so the callback looks only at the first status; an empty status
  // list counts as not granted.
  request.permissions = {static_cast<content::PermissionType>(kind)};
  manager->RequestPermissionsForFrame(
      contents->GetPrimaryMainFrame(), request,
      base::BindOnce(
          [](PendingPromise promise, const std::vector<content::PermissionStatus>& statuses) {
            promise.ResolveWithConverted(!statuses.empty() &&
                                         statuses.front() == content::PermissionStatus::kGranted);
          },
          std::move(promise)));
}

// A page without a manager reports 0, the same as one with nothing waiting.
void Pending(ScriptArguments* args) {
  content::WebContents* contents = TakeContents(args);
  if (!contents) return;
  PermissionManager* manager = ManagerOf(contents);
  args->Return(manager ? static_cast<int32_t>(manager->pending_count_for_testing()) : 0);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kPermissionExternalOpenedHook, &ExternalOpened);
  SetModuleFunction(exports, kPermissionGeolocationOptInsHook, &GeolocationOptIns);
  SetModuleFunction(exports, kPermissionCheckSerialHook, &CheckSerial);
  SetModuleFunction(exports, kPermissionCheckDeviceHook, &CheckDevice);
  SetModuleFunction(exports, kPermissionGrantDeviceHook, &GrantDevice);
  SetModuleFunction(exports, kPermissionUsbClassesHook, &UsbClasses);
  SetModuleFunction(exports, kPermissionPairingHook, &Pairing);
  SetModuleFunction(exports, kPermissionRequestHook, &Request);
  SetModuleFunction(exports, kPermissionPendingHook, &Pending);
}

}  // namespace

void InstallPermissionTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Builds without test hooks keep this empty body so that callers need no condition of their own.
void InstallPermissionTestHooks() {}
}  // namespace brivanel

#endif
