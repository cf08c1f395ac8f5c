/*
 * Converts numbers, booleans and strings between V8 and native types, and names script types for
 * argument errors. Each FromV8 rules out an empty handle and, except for bool, a wrong kind before
 * it casts, and writes the output only on success. Creating a string can fail, which the ToV8 side
 * reports as an empty handle that callers must test for. StringToSymbol() differs: it treats
 * failure as fatal.
 */
#include "platform/binding/converter.h"

#include <cmath>
#include <limits>

#include <v8.h>

namespace platform::binding {

v8::Local<v8::Value> Converter<bool>::ToV8(v8::Isolate* isolate, bool value) {
  return v8::Boolean::New(isolate, value);
}

// Script truthiness decides: an empty handle, 0 and "" give false, while "0" and an empty array
// give true.
bool Converter<bool>::FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, bool* out) {
  *out = !value.IsEmpty() && value->BooleanValue(isolate);
  return true;
}

v8::Local<v8::Value> Converter<int32_t>::ToV8(v8::Isolate* isolate, int32_t value) {
  return v8::Integer::New(isolate, value);
}
bool Converter<int32_t>::FromV8(v8::Isolate*, v8::Local<v8::Value> value, int32_t* out) {
  // The test looks at the number's value, not its notation: 3.0 passes, while 1.5 and 2147483648
  // fail.
  if (value.IsEmpty() || !value->IsInt32()) return false;
  *out = value.As<v8::Int32>()->Value();
  return true;
}

v8::Local<v8::Value> Converter<uint32_t>::ToV8(v8::Isolate* isolate, uint32_t value) {
  return v8::Integer::NewFromUnsigned(isolate, value);
}
bool Converter<uint32_t>::FromV8(v8::Isolate*, v8::Local<v8::Value> value, uint32_t* out) {
  // 4294967295 passes and -1 fails; nothing wraps around.
  if (value.IsEmpty() || !value->IsUint32()) return false;
  *out = value.As<v8::Uint32>()->Value();
  return true;
}

namespace {
// Whole numbers within range only: 1.5 is no integer, and a value outside
// the type's range must not wrap around.
template <typename T>
bool WholeNumberFromV8(v8::Local<v8::Value> value, T* out) {
  if (value.IsEmpty() || !value->IsNumber()) return false;
  double number = value.As<v8::Number>()->Value();
  // The finite test is needed because infinity equals its own truncation and would pass the second
  // comparison.
  if (!std::isfinite(number) || std::trunc(number) != number) return false;
  // The upper bound is exclusive and a power of two: 2^63 for int64_t, 2^64 for uint64_t.
  // Comparing with the type's maximum would not work, since 2^63 - 1 has no exact double and
  // rounds up to 2^63, which would let that value reach a cast with undefined behavior. The
  // minimum, -2^63 or 0, is exact.
  if (number < static_cast<double>(std::numeric_limits<T>::min()) ||
      number >= std::ldexp(1.0, std::numeric_limits<T>::digits))
    return false;
  *out = static_cast<T>(number);
  return true;
}
}  // namespace

v8::Local<v8::Value> Converter<int64_t>::ToV8(v8::Isolate* isolate, int64_t value) {
  // Script numbers are doubles, so beyond 2^53 neighboring integers merge: 9007199254740993
  // arrives as 9007199254740992.
  return v8::Number::New(isolate, static_cast<double>(value));
}
bool Converter<int64_t>::FromV8(v8::Isolate*, v8::Local<v8::Value> value, int64_t* out) {
  return WholeNumberFromV8(value, out);
}

v8::Local<v8::Value> Converter<uint64_t>::ToV8(v8::Isolate* isolate, uint64_t value) {
  return v8::Number::New(isolate, static_cast<double>(value));
}
bool Converter<uint64_t>::FromV8(v8::Isolate*, v8::Local<v8::Value> value, uint64_t* out) {
  return WholeNumberFromV8(value, out);
}

v8::Local<v8::Value> Converter<float>::ToV8(v8::Isolate* isolate, float value) {
  return v8::Number::New(isolate, value);
}
bool Converter<float>::FromV8(v8::Isolate*, v8::Local<v8::Value> value, float* out) {
  // NaN and the infinities are numbers too and pass, unlike in the integer conversions.
  if (value.IsEmpty() || !value->IsNumber()) return false;
  *out = static_cast<float>(value.As<v8::Number>()->Value());
  return true;
}

v8::Local<v8::Value> Converter<double>::ToV8(v8::Isolate* isolate, double value) {
  return v8::Number::New(isolate, value);
}
bool Converter<double>::FromV8(v8::Isolate*, v8::Local<v8::Value> value, double* out) {
  if (value.IsEmpty() || !value->IsNumber()) return false;
  *out = value.As<v8::Number>()->Value();
  return true;
}

v8::Local<v8::Value> Converter<std::string>::ToV8(v8::Isolate* isolate, std::string_view value) {
  return StringToV8(isolate, value);
}
bool Converter<std::string>::FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                    std::string* out) {
  if (value.IsEmpty() || !value->IsString()) return false;
  v8::Local<v8::String> str = value.As<v8::String>();
  // The length is in UTF-8 bytes, not script characters: "é" has length 1 in script and takes 2
  // bytes here.
  std::string result(str->Utf8Length(isolate), '\0');
  // The buffer has no room for a terminator, hence the first flag. A lone surrogate is written as
  // U+FFFD, which takes three bytes, the same as Utf8Length() counts for it.
  str->WriteUtf8(isolate, result.data(), static_cast<int>(result.size()), nullptr,
                 v8::String::NO_NULL_TERMINATION | v8::String::REPLACE_INVALID_UTF8);
  *out = std::move(result);
  return true;
}

v8::Local<v8::Value> Converter<std::u16string>::ToV8(v8::Isolate* isolate,
                                                     std::u16string_view value) {
  v8::Local<v8::String> result;
  // Both sides count UTF-16 units, and checking first keeps the cast to int below from narrowing.
  if (value.size() > static_cast<size_t>(v8::String::kMaxLength)) return {};
  if (!v8::String::NewFromTwoByte(isolate, reinterpret_cast<const uint16_t*>(value.data()),
                                  v8::NewStringType::kNormal, static_cast<int>(value.size()))
           .ToLocal(&result))
    return {};
  return result;
}
bool Converter<std::u16string>::FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                       std::u16string* out) {
  if (value.IsEmpty() || !value->IsString()) return false;
  v8::Local<v8::String> str = value.As<v8::String>();
  // Length() counts UTF-16 units, so a character outside the basic plane takes two. Units are
  // copied unchanged, including lone surrogates.
  std::u16string result(str->Length(), u'\0');
  str->Write(isolate, reinterpret_cast<uint16_t*>(result.data()), 0, str->Length(),
             v8::String::NO_NULL_TERMINATION);
  *out = std::move(result);
  return true;
}

v8::Local<v8::String> StringToV8(v8::Isolate* isolate, std::string_view text) {
  v8::Local<v8::String> result;
  // A larger size would narrow to a wrong int, and V8 takes a negative length as a request to
  // search for a terminator, which a string_view need not have. Texts that pass but exceed V8's
  // own limit fail in the call below.
  if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return {};
  if (!v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kNormal,
                               static_cast<int>(text.size()))
           .ToLocal(&result))
    return {};
  return result;
}

v8::Local<v8::String> StringToSymbol(v8::Isolate* isolate, std::string_view text) {
  // Internalized strings with equal text share one object, which makes property lookups cheap.
  // ToLocalChecked() ends the process if the string cannot be made, so pass short names here, not
  // text of arbitrary length.
  return v8::String::NewFromUtf8(isolate, text.data(), v8::NewStringType::kInternalized,
                                 static_cast<int>(text.size()))
      .ToLocalChecked();
}

std::string V8ToString(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  std::string result;
  // A value that is not a string gives the same empty result as an empty string: the number 5
  // yields "", not "5". Use the converter directly where the difference matters.
  if (!Converter<std::string>::FromV8(isolate, value, &result)) return {};
  return result;
}

std::string DescribeScriptType(v8::Local<v8::Value> value) {
  // The empty handle must be ruled out first, as the tests below call through it.
  if (value.IsEmpty() || value->IsUndefined()) return "undefined";
  if (value->IsNull()) return "null";
  if (value->IsBoolean()) return "boolean";
  if (value->IsNumber()) return "number";
  if (value->IsBigInt()) return "bigint";
  if (value->IsString()) return "string";
  if (value->IsSymbol()) return "symbol";
  // Functions, arrays, promises and buffer views are objects as well, so these tests must come
  // before the "object" fallback. An ArrayBuffer itself is not a view and is reported as "object".
  if (value->IsFunction()) return "function";
  if (value->IsArray()) return "array";
  if (value->IsPromise()) return "promise";
  if (value->IsArrayBufferView()) return "buffer";
  return "object";
}

}  // namespace platform::binding
