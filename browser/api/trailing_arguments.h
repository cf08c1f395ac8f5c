// Optional trailing arguments of window members: each is read with a peek
// at the next argument, taken only when it has the expected type, so a
// wrong one leaves the default and stays for the next read. An optional
// boolean must be a boolean value (a declared boolean takes any value by
// its truthiness); an optional text a string; an optional dictionary an
// object.
#pragma once

#include <string>
#include <type_traits>

#include <v8-local-handle.h>
#include <v8-value.h>

#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"

namespace brivanel {

template <typename T>
bool TakeTrailingArgument(platform::binding::ScriptArguments* args, T* out) {
  v8::Local<v8::Value> next = args->PeekNext();
  if (next.IsEmpty()) return false;
  if constexpr (std::is_same_v<T, bool>) {
    if (!next->IsBoolean()) return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!next->IsString()) return false;
  }
  T value{};
  if (!platform::binding::ConvertFromV8(args->isolate(), next, &value)) return false;
  args->TakeNext(&next);
  *out = std::move(value);
  return true;
}

// The optional animate flag of the geometry members: false unless a
// boolean true follows.
inline bool TakeAnimateFlag(platform::binding::ScriptArguments* args) {
  bool animate = false;
  TakeTrailingArgument(args, &animate);
  return animate;
}

}  // namespace brivanel
