// Conversions particular to the application object's options.
#pragma once

#include <string>
#include <vector>

#include <v8-forward.h>

namespace brivanel {

// An array whose every element is a string, converted to UTF-16 in order;
// an empty array is an empty list. Anything else (an element that is not a
// string included) fails whole and leaves `out` as it was.
bool V8ToWideStringList(v8::Isolate* isolate, v8::Local<v8::Value> value,
                        std::vector<std::u16string>* out);

}  // namespace brivanel
