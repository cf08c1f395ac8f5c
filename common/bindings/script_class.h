// What the script classes' constructors and modules share: the callback of
// a class's constructor, which refuses a call without `new` with the
// runtime's Error and otherwise makes the native object inside a
// script-call scope, and the export of the class on its module.
#pragma once

#include <string_view>

#include <v8-function-callback.h>
#include <v8-function.h>
#include <v8-local-handle.h>

#include "platform/binding/arguments.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {

// Raises the Error a class constructor called without `new` raises.
void ThrowConstructWithoutNew(v8::Isolate* isolate);

// `Construct` (a function taking ScriptArguments*) binds the native object
// to the call's receiver; what it returns is not used.
template <auto Construct>
void ConstructCallback(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  platform::binding::ScriptCallScope script_call(isolate);
  if (!info.IsConstructCall()) return ThrowConstructWithoutNew(isolate);
  platform::binding::ScriptArguments args(info);
  Construct(&args);
}

// The constructor of a script class, made once per isolate and kept under
// `key`: `callback` constructs (a ConstructCallback), the class inherits
// the event emitter when asked, instances carry the wrapper fields, and
// `build_prototype` fills the prototype. Empty when it cannot be made.
v8::Local<v8::Function> GetClassConstructor(
    v8::Isolate* isolate, const platform::binding::WrapperInfo* key, v8::FunctionCallback callback,
    std::string_view class_name, bool inherits_event_emitter,
    void (*build_prototype)(v8::Isolate*, v8::Local<v8::ObjectTemplate>));

// Sets the class `constructor` under `key` on a module's exports; nothing
// when the constructor could not be made.
void ExportClass(v8::Local<v8::Object> exports, v8::Local<v8::Context> context,
                 std::string_view key, v8::Local<v8::Function> constructor);

}  // namespace brivanel
