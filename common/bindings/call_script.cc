#include "common/bindings/call_script.h"

#include <node.h>
#include <v8.h>

#include "common/bindings/script_scopes.h"
#include "platform/binding/converter.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

v8::Local<v8::Value> CallObjectMethod(v8::Isolate* isolate, v8::Local<v8::Object> target,
                                      const char* method, std::vector<v8::Local<v8::Value>> args) {
  v8::EscapableHandleScope handle_scope(isolate);
  // The environment is the one the target belongs to: Node.js runs the call
  // in that environment's context and insists that it is the entered one.
  v8::Local<v8::Context> context;
  node::Environment* environment = nullptr;
  // A missing creation context and a context without an environment both leave the pointer null,
  // so the one check below covers them.
  if (target->GetCreationContext().ToLocal(&context))
    environment = node::GetCurrentEnvironment(context);
  if (!environment) return handle_scope.Escape(v8::False(isolate));
  v8::Context::Scope context_scope(context);

  v8::Local<v8::Value> result;
  {
    // The inner block closes the microtask scope first, then the callback scope, while the context
    // is still entered and before the result escapes. The result's handle lives in the outer
    // handle scope and outlasts both.
    node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
    MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                              /*skip_browser_checkpoint=*/true,
                              v8::MicrotasksScope::kRunMicrotasks);
    // What a throwing method leaves behind is reported by the callback
    // scope to the uncaught-exception path of Node.js.
    if (!node::MakeCallback(isolate, target, method, static_cast<int>(args.size()), args.data(),
                            {0, 0})
             .ToLocal(&result)) {
      result = v8::False(isolate);
    }
  }
  return handle_scope.Escape(result);
}

v8::Local<v8::Value> CallObjectMethodNoArgs(v8::Isolate* isolate, v8::Local<v8::Object> target,
                                            const char* method) {
  v8::EscapableHandleScope handle_scope(isolate);
  // Failures arrive here as the value false already, so a caller cannot tell them from a method
  // that returned false.
  v8::Local<v8::Value> result = CallObjectMethod(isolate, target, method, {});
  if (result.IsEmpty()) return {};
  return handle_scope.Escape(result);
}

v8::Local<v8::Value> CallFunction(v8::Isolate* isolate, v8::Local<v8::Function> function,
                                  std::vector<v8::Local<v8::Value>> args) {
  v8::EscapableHandleScope handle_scope(isolate);
  v8::Local<v8::Context> context;
  node::Environment* environment = nullptr;
  if (function->GetCreationContext().ToLocal(&context))
    environment = node::GetCurrentEnvironment(context);
  if (!environment) return {};
  v8::Context::Scope context_scope(context);

  v8::Local<v8::Value> result;
  {
    node::CallbackScope callback_scope(environment, v8::Object::New(isolate), {0, 0});
    MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(),
                              /*skip_browser_checkpoint=*/true,
                              v8::MicrotasksScope::kRunMicrotasks);
    if (!node::MakeCallback(isolate, context->Global(), function, static_cast<int>(args.size()),
                            args.data(), {0, 0})
             .ToLocal(&result)) {
      // An early return still closes both scopes. The caller must check for an empty handle before
      // using the result.
      return {};
    }
  }
  return handle_scope.Escape(result);
}

bool HasScriptListeners(v8::Isolate* isolate, v8::Local<v8::Object> emitter,
                        std::string_view event) {
  v8::HandleScope scope(isolate);
  // Constant names: the isolate's kept strings.
  auto kept = [isolate](std::string_view text) -> v8::Local<v8::String> {
    platform::binding::PerIsolateData* data = platform::binding::PerIsolateData::From(isolate);
    return data ? data->GetStaticString(text) : platform::binding::StringToV8(isolate, text);
  };
  v8::Local<v8::Value> name = kept(event);
  if (name.IsEmpty()) return false;
  v8::Local<v8::Context> context;
  if (!emitter->GetCreationContext().ToLocal(&context)) return false;
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  // Asked for every key and click: the emitter's own table of listeners
  // (what its emit reads) is looked at without calling into script. One
  // listener is kept there as a function, several as an array; an emitter
  // without that table is asked through its listenerCount method.
  v8::Local<v8::Value> table;
  if (!emitter->Get(context, kept("_events")).ToLocal(&table)) return false;
  if (table->IsObject()) {
    v8::Local<v8::Value> listeners;
    if (!table.As<v8::Object>()->Get(context, name).ToLocal(&listeners)) return false;
    if (listeners->IsUndefined()) return false;
    if (listeners->IsFunction()) return true;
    if (listeners->IsArray()) return listeners.As<v8::Array>()->Length() >= 1;
  }
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), false,
                            v8::MicrotasksScope::kDoNotRunMicrotasks);
  v8::Local<v8::Value> method, count;
  if (!emitter->Get(context, kept("listenerCount")).ToLocal(&method) ||
      !method->IsFunction() ||
      !method.As<v8::Function>()->Call(context, emitter, 1, &name).ToLocal(&count))
    return false;
  return count->IsNumber() && count.As<v8::Number>()->Value() >= 1;
}

}  // namespace brivanel
