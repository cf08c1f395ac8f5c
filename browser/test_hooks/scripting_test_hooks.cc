#include "browser/test_hooks/scripting_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <memory>
#include <string>

#include <v8.h>

#include "browser/extensions/api/scripting/scripting_api.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/session_context.h"
#include "browser/test_hooks/scripting_test_hook_names.h"
#include "browser/test_hooks/session_test_hooks.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/extensions/extension_function.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;
namespace extensions = platform::extensions;

// The functions of this slice only, in a registry of the hook's own: what
// the runtime's table registers is not the hook's to change.
const extensions::ExtensionFunctionRegistry& Functions() {
  static auto* registry = [] {
    auto* made = new extensions::ExtensionFunctionRegistry();
    RegisterScriptExecutionFunctions(*made);
    return made;
  }();
  return *registry;
}

void Put(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
         v8::Local<v8::Value> value) {
  object->Set(isolate->GetCurrentContext(), platform::binding::StringToV8(isolate, key), value).Check();
}

void CallExtensionFunction(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> session, arguments;
  std::string id, name;
  if (!args->TakeNext(&session) || !args->GetNext(&id) || !args->GetNext(&name) ||
      !args->GetNext(&arguments))
    return args->ThrowTypeError(kCallExtensionFunctionHook);
  platform::base::Value value;
  if (!V8ToBaseValue(isolate, arguments, &value) || !value.is_list())
    return args->ThrowTypeError(kCallExtensionFunctionHook);
  SessionContext* context = SessionFromHookArgument(isolate, session, v8::Undefined(isolate));
  if (!context) return;
  PendingPromise promise(isolate);
  args->ReturnValue(promise.GetPromise());
  SessionExtensionSystem* system = SessionExtensionSystem::Get(context);
  std::shared_ptr<const extensions::Extension> extension =
      system ? system->registry()->GetEnabled(id) : nullptr;
  if (!extension) {
    promise.RejectWithErrorMessage(kNoSuchExtensionHookError);
    return;
  }
  std::shared_ptr<extensions::ExtensionFunction> function = Functions().Create(name);
  if (!function) {
    promise.RejectWithErrorMessage(kNoSuchFunctionHookError);
    return;
  }
  extensions::FunctionCaller caller;
  caller.context = context;
  auto pending = std::make_shared<PendingPromise>(std::move(promise));
  function->SetUp(name, std::move(value.GetList()), extension, caller,
                  [pending](const extensions::ResponseValue& answer) {
                    v8::Isolate* isolate = pending->isolate();
                    v8::HandleScope scope(isolate);
                    v8::Local<v8::Context> context = pending->GetContext();
                    v8::Context::Scope context_scope(context);
                    v8::Local<v8::Object> out = v8::Object::New(isolate);
                    std::string_view kind = kFunctionAnswerNoResult;
                    switch (answer.kind) {
                      case extensions::ResponseValue::Kind::kNoResult: break;
                      case extensions::ResponseValue::Kind::kResults: kind = kFunctionAnswerResults; break;
                      case extensions::ResponseValue::Kind::kError: kind = kFunctionAnswerError; break;
                      case extensions::ResponseValue::Kind::kBadArguments:
                        kind = kFunctionAnswerBadArguments;
                        break;
                    }
                    Put(isolate, out, kFunctionAnswerKindKey, platform::binding::StringToV8(isolate, kind));
                    Put(isolate, out, kFunctionAnswerResultsKey, BaseValueToV8(isolate, answer.results));
                    Put(isolate, out, kFunctionAnswerErrorKey,
                        platform::binding::StringToV8(isolate, answer.error));
                    ResolvePromiseWithValue(*pending, out);
                  });
  function->Start();
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kCallExtensionFunctionHook, &CallExtensionFunction);
}

}  // namespace

void InstallScriptingTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallScriptingTestHooks() {}
}  // namespace brivanel

#endif
