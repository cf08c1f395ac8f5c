#include "browser/api/session/session_handler_adapters.h"

#include <v8.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "common/bindings/call_script.h"
#include "common/bindings/certificate_converter.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/binding/arguments.h"
#include "platform/binding/function_template.h"

namespace brivanel {

namespace base = platform::base;
using platform::binding::ScriptArguments;

namespace {

using Completion = base::OnceCallback<void(int32_t)>;

void Answer(const std::shared_ptr<Completion>& completion, ScriptArguments* args) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsNumber()) {
    platform::binding::ThrowArgumentConversionError(args, {}, 0);
    // Unanswerable now: dropped, so the certificate is refused at once.
    Completion dropped = std::move(*completion);
    return;
  }
  if (!*completion) return;
  const double number = value.As<v8::Number>()->Value();
  // A fraction or a number out of range is no code: a failure code that
  // names nothing.
  int32_t code = std::numeric_limits<int32_t>::min();
  if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min() &&
      number <= std::numeric_limits<int32_t>::max())
    code = static_cast<int32_t>(number);
  std::move(*completion).Run(code);
}

void RunProcedure(v8::Isolate* isolate, const SharedScriptFunction& function,
                  const CertVerifyRequestInfo& request, Completion done) {
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  // The procedure is gone: `done` drops unrun and the question fails.
  if (!function.IsAlive()) return;
  v8::Local<v8::Function> handle = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  if (!handle->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  auto completion = std::make_shared<Completion>(std::move(done));
  v8::Local<v8::Value> request_object = CertVerifyRequestToV8(isolate, request);
  v8::Local<v8::Function> answer =
      NativeCallbackToFunction(isolate, base::BindRepeating(&Answer, completion));
  // Through Node.js's callback machinery: what it throws reaches the
  // process's uncaught-exception listeners, and refuses the certificate
  // now rather than when its answer function is collected.
  if (CallFunction(isolate, handle, {request_object, answer}).IsEmpty())
    Completion dropped = std::move(*completion);
}

}  // namespace

bool V8ToCertVerifyProc(v8::Isolate* isolate, v8::Local<v8::Value> value, CertVerifyProc* out) {
  if (value.IsEmpty() || !value->IsFunction()) return false;
  *out = base::BindRepeating(&RunProcedure, isolate, SharedScriptFunction(isolate, value));
  return true;
}

}  // namespace brivanel
