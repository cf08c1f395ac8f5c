// A bound method's optional record parameter: `std::optional<T>` for any T
// with a converter from script. A missing argument, or one that T's
// converter refuses, leaves the option empty and the call goes on; only
// script that throws while the record is read (a getter, a proxy trap)
// fails the call, with that exception left for the caller.
#pragma once

#include <optional>
#include <utility>

#include <v8-exception.h>

#include "platform/binding/function_template.h"

namespace platform::binding {

template <typename T>
struct CallArgument<std::optional<T>> {
  static constexpr bool kIsSpecial = true;

  static bool Take(ScriptArguments* args, std::optional<T>* out) {
    if (args->PeekNext().IsEmpty()) {
      args->set_insufficient_arguments();
      return true;
    }
    v8::Local<v8::Value> value;
    args->TakeNext(&value);
    v8::TryCatch try_catch(args->isolate());
    T record{};
    const bool converted = ConvertFromV8(args->isolate(), value, &record);
    if (try_catch.HasCaught()) {
      if (!try_catch.HasTerminated()) try_catch.ReThrow();
      return false;
    }
    if (converted) *out = std::move(record);
    return true;
  }
};

}  // namespace platform::binding
