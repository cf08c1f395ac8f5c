// The template body of CallHandlerFunction (session_handler_adapters.h).
#pragma once

#include <v8.h>

#include <vector>

#include "common/bindings/call_script.h"
#include "common/bindings/script_scopes.h"

namespace brivanel {

// Calls the function while the lock, the handle scope and the context are all held, so handles
// given to `build` and `take` are valid only during the call.
template <typename Build, typename Take>
bool CallHandlerFunction(v8::Isolate* isolate, const SharedScriptFunction& function, Build&& build,
                         Take&& take) {
  IsolateLockScope lock(isolate);
  v8::HandleScope handle_scope(isolate);
  if (!function.IsAlive()) return false;
  v8::Local<v8::Function> handle = function.NewHandle(isolate);
  v8::Local<v8::Context> context;
  // A function without a creation context also returns false, before `build` or `take` has run.
  if (!handle->GetCreationContext().ToLocal(&context)) return false;
  v8::Context::Scope context_scope(context);
  std::vector<v8::Local<v8::Value>> args = build(isolate);
  take(isolate, CallFunction(isolate, handle, std::move(args)));
  return true;
}

}  // namespace brivanel
