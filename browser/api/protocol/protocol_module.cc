/*
 * Exports the functions behind the script protocol module: declaring privileged schemes, listing
 * the standard ones, fetching the default session's protocol object and naming its members.
 * Readiness of the application divides them: schemes can be declared only before it, and the
 * default protocol object can be had only after it.
 */
#include "browser/api/protocol/protocol_module.h"

#include <v8.h>

#include "browser/api/protocol/privileged_schemes.h"
#include "browser/api/protocol/protocol.h"
#include "browser/app_lifecycle.h"
#include "browser/names.h"
#include "browser/net/protocol_names.h"
#include "browser/session_context.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

// A missing argument is bad input like any other non-array.
void RegisterPrivilegedSchemesEntry(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value = args->PeekNext();
  if (value.IsEmpty()) value = v8::Undefined(isolate);
  // With no lifecycle object the application counts as not ready, so the declaration goes ahead.
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (lifecycle && lifecycle->is_ready()) {
    ExceptionRaiser(isolate).ThrowError(kPrivilegedSchemesAfterReadyError);
    return;
  }
  RegisterPrivilegedSchemes(isolate, value);
}

// A copy at the time of the call.
std::vector<std::string> GetStandardSchemes() { return GetStandardSchemeList(); }

// The default session's protocol object; the session contexts exist from
// ready on.
void DefaultProtocol(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  AppLifecycle* lifecycle = AppLifecycle::Get();
  // Here a missing lifecycle object refuses the call, because it too means that ready has not
  // come.
  if (!lifecycle || !lifecycle->is_ready())
    return ExceptionRaiser(isolate).ThrowError(kProtocolBeforeReadyError);
  SessionContext* context = SessionContext::FromPartition("", false, {});
  v8::Local<v8::Object> object;
  // If there is no context or no wrapper, the return value is left unset.
  if (context && Protocol::GetOrCreate(isolate, context).ToLocal(&object))
    args->ReturnValue(object);
}

std::vector<std::string> MemberNames() {
  return std::vector<std::string>(kProtocolMembers.begin(), kProtocolMembers.end());
}

void InitProtocolModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                        v8::Local<v8::Context>, void*) {
  // The export names come from shared constants, so the script side must look them up under the
  // same ones.
  SetModuleFunction(exports, kRegisterSchemesAsPrivilegedFunction, &RegisterPrivilegedSchemesEntry);
  SetModuleFunction(exports, kGetStandardSchemesFunction, &GetStandardSchemes);
  SetModuleFunction(exports, kDefaultProtocolFunction, &DefaultProtocol);
  SetModuleFunction(exports, kProtocolMemberNamesFunction, &MemberNames);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterProtocolModule, kProtocolModule, InitProtocolModule)

}  // namespace brivanel
