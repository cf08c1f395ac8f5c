/*
 * Makes script class constructors from function templates cached per isolate, and puts them on a
 * module's exports.
 */
#include "common/bindings/script_class.h"

#include <v8.h>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "common/bindings/script_event.h"
#include "platform/binding/converter.h"

namespace brivanel {

void ThrowConstructWithoutNew(v8::Isolate* isolate) {
  ExceptionRaiser(isolate).ThrowError(kConstructWithoutNewError);
}

v8::Local<v8::Function> GetClassConstructor(
    v8::Isolate* isolate, const platform::binding::WrapperInfo* key, v8::FunctionCallback callback,
    std::string_view class_name, bool inherits_event_emitter,
    void (*build_prototype)(v8::Isolate*, v8::Local<v8::ObjectTemplate>)) {
  auto* data = platform::binding::PerIsolateData::From(isolate);
  // On a hit the callback, name and prototype arguments go unused, so a key must stand for one
  // class only.
  v8::Local<v8::FunctionTemplate> constructor = data->GetFunctionTemplate(key);
  if (constructor.IsEmpty()) {
    // All setup comes before GetFunction below, because V8 does not let a template change once it
    // has been instantiated.
    constructor = v8::FunctionTemplate::New(isolate, callback);
    constructor->SetClassName(platform::binding::StringToSymbol(isolate, class_name));
    if (inherits_event_emitter) constructor->Inherit(GetEventEmitterTemplate(isolate));
    constructor->InstanceTemplate()->SetInternalFieldCount(
        platform::binding::kNumberOfWrapperFields);
    build_prototype(isolate, constructor->PrototypeTemplate());
    data->SetFunctionTemplate(key, constructor);
  }
  // The template serves the whole isolate, but V8 makes a separate function for each context.
  return constructor->GetFunction(isolate->GetCurrentContext())
      .FromMaybe(v8::Local<v8::Function>());
}

void ExportClass(v8::Local<v8::Object> exports, v8::Local<v8::Context> context,
                 std::string_view key, v8::Local<v8::Function> constructor) {
  // An empty handle must not reach Set, so a class that could not be made is simply absent from
  // the exports.
  if (constructor.IsEmpty()) return;
  exports
      ->Set(context, platform::binding::StringToSymbol(context->GetIsolate(), key), constructor)
      .FromMaybe(false);
}

}  // namespace brivanel
