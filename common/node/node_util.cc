/*
 * Calls two kinds of script from native code: the warning method on Node.js's process object, and
 * built-in scripts found by identifier. EmitProcessWarningInCurrentEnvironment finds the
 * environment of the calling thread and passes it to EmitProcessWarning, which enters the method's
 * own context before the call. Both roads hold a v8::TryCatch around the script, so a throw there
 * ends in this code.
 */
#include "common/node/node_util.h"

#include <string>
#include <vector>

#include <node.h>
#include <v8.h>

#include "common/bindings/isolate_host.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "common/node/node_environment.h"
#include "platform/base/logging.h"
#include "platform/binding/converter.h"

namespace brivanel {

void EmitProcessWarning(node::Environment* environment, std::string_view message,
                        std::string_view type) {
  NodeEnvironmentHandle* handle = NodeEnvironmentHandle::FromEnvironment(environment);
  if (!handle) return;
  v8::Isolate* isolate = handle->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> process = handle->process_object();
  if (process.IsEmpty()) return;
  v8::Local<v8::Context> context = handle->context();
  v8::Local<v8::Value> method;
  if (!process->Get(context, platform::binding::StringToSymbol(isolate, kEmitWarningMethod))
           .ToLocal(&method) ||
      !method->IsFunction())
    return;
  // The looked-up value is wrapped first and used only while the wrapper reports it alive; the
  // handle called below comes from the wrapper.
  SharedScriptFunction function(isolate, method);
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> callable = function.NewHandle(isolate);
  // The call runs in the context the function was created in, which need not be the one used for
  // the lookup. Its microtask queue is also the one the scope below works on.
  v8::Local<v8::Context> creation = callable->GetCreationContextChecked();
  IsolateLockScope lock(isolate);
  MicrotaskScope microtasks(isolate, creation->GetMicrotaskQueue(), false,
                            v8::MicrotasksScope::kRunMicrotasks);
  v8::Context::Scope context_scope(creation);
  // Declared last, so it closes first: it covers the call itself, and what emitWarning throws is
  // dropped here.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> arguments[] = {
      platform::binding::StringToV8(isolate, message),
      platform::binding::StringToV8(isolate, type),
      platform::binding::StringToV8(isolate, ""),
  };
  v8::MaybeLocal<v8::Value> ignored = callable->Call(creation, process, 3, arguments);
  (void)ignored;
}

bool EmitProcessWarningInCurrentEnvironment(std::string_view message, std::string_view type) {
  // Without the process's isolate V8 may not even be initialised, and its
  // thread-local current isolate cannot be asked. With it, the calling
  // thread has entered the isolate only when it is the isolate's thread.
  v8::Isolate* process_isolate = IsolateHost::CurrentIsolateIfAny();
  if (!process_isolate) return false;
  v8::Isolate* isolate = v8::Isolate::TryGetCurrent();
  // InContext is tested before GetCurrentContext is used below, since an isolate with no entered
  // context would give an empty handle there.
  if (isolate != process_isolate || !isolate->InContext()) return false;
  v8::HandleScope scope(isolate);
  node::Environment* environment = node::GetCurrentEnvironment(isolate->GetCurrentContext());
  // EmitProcessWarning returns nothing and would quietly skip an unknown environment, so the
  // handle is looked up here too, to answer false. True means the call was handed on, even if
  // process.emitWarning turns out not to be a function.
  if (!environment || !NodeEnvironmentHandle::FromEnvironment(environment)) return false;
  EmitProcessWarning(environment, message, type);
  return true;
}

v8::MaybeLocal<v8::Value> CompileAndCallBuiltin(v8::Local<v8::Context> context,
                                                std::string_view id,
                                                std::span<const std::string_view> parameters,
                                                std::span<v8::Local<v8::Value>> arguments,
                                                std::string* error) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::EscapableHandleScope scope(isolate);
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Function> function;
  v8::Local<v8::Value> result;
  // One TryCatch covers both steps, and a failed compile skips the call. Arguments match
  // parameters by position: the second argument becomes the second name in `parameters`.
  if (CompileBuiltinScript(context, id, parameters).ToLocal(&function) &&
      function
          ->Call(context, v8::Undefined(isolate), static_cast<int>(arguments.size()),
                 arguments.data())
          .ToLocal(&result)) {
    return scope.Escape(result);
  }
  std::string message;
  // A caught exception supplies its own text. Terminated execution may leave no message, so it is
  // asked about separately before falling back to the general text.
  if (!try_catch.Message().IsEmpty())
    message = platform::binding::V8ToString(isolate, try_catch.Message()->Get());
  else if (isolate->IsExecutionTerminating())
    message = kExecutionTerminated;
  else
    message = kUnknownFailure;
  LOG(ERROR) << kBuiltinScriptError << ' ' << id << ": " << message;
  // Written on failure only; after a success the caller's string keeps its earlier content.
  if (error) *error = message;
  return {};
}

}  // namespace brivanel
