// Number parameters that refuse values a member cannot use. A NaN handed to
// a member that clamps it into a range, or turns it into an integer, slips
// through every comparison (each is false with NaN) and reaches an integer
// conversion whose result is undefined; an infinity does the same where no
// clamp comes first. Such members take these types, whose converters
// refuse those values, so the call raises the argument-conversion error.
#pragma once

#include <cmath>

#include <v8-local-handle.h>
#include <v8-primitive.h>
#include <v8-value.h>

#include "platform/binding/converter.h"

namespace brivanel {

// Any number but NaN; the infinities are kept (a clamp takes them).
struct OrderedNumber {
  double value = 0;
};

// A finite number.
struct FiniteNumber {
  double value = 0;
};

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::OrderedNumber> {
  static bool FromV8(v8::Isolate*, v8::Local<v8::Value> value, brivanel::OrderedNumber* out) {
    if (value.IsEmpty() || !value->IsNumber()) return false;
    const double number = value.As<v8::Number>()->Value();
    if (std::isnan(number)) return false;
    out->value = number;
    return true;
  }
};

template <>
struct Converter<brivanel::FiniteNumber> {
  static bool FromV8(v8::Isolate*, v8::Local<v8::Value> value, brivanel::FiniteNumber* out) {
    if (value.IsEmpty() || !value->IsNumber()) return false;
    const double number = value.As<v8::Number>()->Value();
    if (!std::isfinite(number)) return false;
    out->value = number;
    return true;
  }
};

}  // namespace platform::binding
