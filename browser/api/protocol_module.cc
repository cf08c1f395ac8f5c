/*
 * Exports the function that declares privileged schemes, passing its argument on to
 * RegisterPrivilegedSchemes only while the application is not yet ready.
 */
#include "browser/api/protocol_module.h"

#include <v8.h>

#include "browser/api/privileged_schemes.h"
#include "browser/app_lifecycle.h"
#include "browser/names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/module_function.h"
#include "common/node/linked_module.h"

namespace brivanel {
namespace {

// A missing argument is bad input like any other non-array.
void RegisterPrivilegedSchemesEntry(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value = args->PeekNext();
  if (value.IsEmpty()) value = v8::Undefined(isolate);
  // A missing lifecycle object counts as not ready, so the call is let through; after ready an
  // Error is raised and nothing is registered.
  AppLifecycle* lifecycle = AppLifecycle::Get();
  if (lifecycle && lifecycle->is_ready()) {
    ExceptionRaiser(isolate).ThrowError(kPrivilegedSchemesAfterReadyError);
    return;
  }
  RegisterPrivilegedSchemes(isolate, value);
}

void InitProtocolModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                        v8::Local<v8::Context>, void*) {
  // Runs when the linked module is loaded and puts its function on the exports object.
  SetModuleFunction(exports, kRegisterSchemesAsPrivilegedFunction, &RegisterPrivilegedSchemesEntry);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterProtocolModule, kProtocolModule, InitProtocolModule)

}  // namespace brivanel
