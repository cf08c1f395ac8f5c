#include "common/bindings/script_class.h"

#include <v8.h>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/names.h"
#include "platform/binding/converter.h"

namespace brivanel {

void ThrowConstructWithoutNew(v8::Isolate* isolate) {
  ExceptionRaiser(isolate).ThrowError(kConstructWithoutNewError);
}

void ExportClass(v8::Local<v8::Object> exports, v8::Local<v8::Context> context,
                 std::string_view key, v8::Local<v8::Function> constructor) {
  if (constructor.IsEmpty()) return;
  exports
      ->Set(context, platform::binding::StringToSymbol(context->GetIsolate(), key), constructor)
      .FromMaybe(false);
}

}  // namespace brivanel
