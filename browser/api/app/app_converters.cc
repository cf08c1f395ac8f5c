#include "browser/api/app/app_converters.h"

#include <v8.h>

#include "platform/binding/converter.h"

namespace brivanel {

bool V8ToWideStringList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        std::vector<std::u16string>* out) {
  // The list converter is all-or-nothing and takes strings only.
  return platform::binding::ConvertFromV8(isolate, value, out);
}

}  // namespace brivanel
