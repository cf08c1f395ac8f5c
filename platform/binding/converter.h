// Converters between script values and native types. A conversion from
// script reports success and never throws; text is never coerced (only
// strings convert to strings) and numbers convert only from numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <v8-array-buffer.h>
#include <v8-container.h>
#include <v8-context.h>
#include <v8-external.h>
#include <v8-function.h>
#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-object.h>
#include <v8-primitive.h>
#include <v8-promise.h>

#include "platform/binding/wrapper_info.h"

namespace platform::binding {

template <typename T, typename Enable = void>
struct Converter {};

template <>
struct Converter<bool> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, bool value);
  // Truthiness: never fails.
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, bool* out);
};

#define PLATFORM_BINDING_NUMBER_CONVERTER(T)                                    \
  template <>                                                                   \
  struct Converter<T> {                                                         \
    static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, T value);            \
    static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, T* out); \
  };
PLATFORM_BINDING_NUMBER_CONVERTER(int32_t)
PLATFORM_BINDING_NUMBER_CONVERTER(uint32_t)
PLATFORM_BINDING_NUMBER_CONVERTER(int64_t)
PLATFORM_BINDING_NUMBER_CONVERTER(uint64_t)
PLATFORM_BINDING_NUMBER_CONVERTER(float)
PLATFORM_BINDING_NUMBER_CONVERTER(double)
#undef PLATFORM_BINDING_NUMBER_CONVERTER

template <>
struct Converter<std::string> {
  // An empty handle when V8 cannot make the string (too long).
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, std::string_view value);
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::string* out);
};

template <>
struct Converter<std::string_view> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, std::string_view value) {
    return Converter<std::string>::ToV8(isolate, value);
  }
};

template <>
struct Converter<const char*> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const char* value) {
    return Converter<std::string>::ToV8(isolate, value ? std::string_view(value) : std::string_view());
  }
};

template <>
struct Converter<std::u16string> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, std::u16string_view value);
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::u16string* out);
};

// Script handles: a conversion succeeds when the value is of that kind.
template <typename T>
struct Converter<v8::Local<T>> {
  static v8::Local<v8::Value> ToV8(v8::Isolate*, v8::Local<T> value) { return value; }
  static bool FromV8(v8::Isolate*, v8::Local<v8::Value> value, v8::Local<T>* out) {
    if constexpr (std::is_same_v<T, v8::Value>) {
      *out = value;
      return true;
    } else {
      if (value.IsEmpty() || !IsKind(value)) return false;
      *out = value.As<T>();
      return true;
    }
  }

 private:
  static bool IsKind(v8::Local<v8::Value> value) {
    if constexpr (std::is_same_v<T, v8::Object>) return value->IsObject();
    else if constexpr (std::is_same_v<T, v8::Function>) return value->IsFunction();
    else if constexpr (std::is_same_v<T, v8::String>) return value->IsString();
    else if constexpr (std::is_same_v<T, v8::External>) return value->IsExternal();
    else if constexpr (std::is_same_v<T, v8::Array>) return value->IsArray();
    else if constexpr (std::is_same_v<T, v8::Promise>) return value->IsPromise();
    else if constexpr (std::is_same_v<T, v8::Number>) return value->IsNumber();
    else if constexpr (std::is_same_v<T, v8::Boolean>) return value->IsBoolean();
    else if constexpr (std::is_same_v<T, v8::ArrayBuffer>) return value->IsArrayBuffer();
    else if constexpr (std::is_same_v<T, v8::ArrayBufferView>) return value->IsArrayBufferView();
    else if constexpr (std::is_same_v<T, v8::Uint8Array>) return value->IsUint8Array();
    else static_assert(sizeof(T) == 0, "no kind test for this handle type");
  }
};

// Lists convert all-or-nothing.
template <typename T>
struct Converter<std::vector<T>> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, const std::vector<T>& values) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(values.size()));
    for (uint32_t i = 0; i < values.size(); ++i) {
      v8::Local<v8::Value> item = Converter<T>::ToV8(isolate, values[i]);
      if (item.IsEmpty() || array->CreateDataProperty(context, i, item).IsNothing())
        return {};
    }
    return array;
  }
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, std::vector<T>* out) {
    if (value.IsEmpty() || !value->IsArray()) return false;
    v8::Local<v8::Array> array = value.As<v8::Array>();
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    // No reserve: a sparse array's length costs script nothing.
    std::vector<T> result;
    for (uint32_t i = 0; i < array->Length(); ++i) {
      v8::Local<v8::Value> item;
      if (!array->Get(context, i).ToLocal(&item)) return false;
      T native{};
      if (!Converter<T>::FromV8(isolate, item, &native)) return false;
      result.push_back(std::move(native));
    }
    *out = std::move(result);
    return true;
  }
};

// Pointers to wrapped classes: a class names its record as `kWrapperInfo`.
template <typename T>
struct Converter<T*, std::enable_if_t<std::is_convertible_v<decltype(&T::kWrapperInfo), const WrapperInfo*>>> {
  static v8::Local<v8::Value> ToV8(v8::Isolate* isolate, T* value) {
    if (!value) return v8::Null(isolate);
    v8::Local<v8::Object> wrapper;
    if (!value->GetWrapper(isolate).ToLocal(&wrapper)) return {};
    return wrapper;
  }
  static bool FromV8(v8::Isolate*, v8::Local<v8::Value> value, T** out) {
    void* native = UnwrapObject(value, &T::kWrapperInfo);
    if (!native) return false;
    // The record names the most derived wrapped class, so the pointer was
    // stored as a T by T's own wrapper.
    *out = static_cast<T*>(static_cast<typename T::WrappedBase*>(native));
    return true;
  }
};

template <typename T>
v8::Local<v8::Value> ConvertToV8(v8::Isolate* isolate, const T& value) {
  return Converter<T>::ToV8(isolate, value);
}

template <typename T>
bool ConvertFromV8(v8::Isolate* isolate, v8::Local<v8::Value> value, T* out) {
  return Converter<T>::FromV8(isolate, value, out);
}

// A normal string (empty handle when V8 cannot make it).
v8::Local<v8::String> StringToV8(v8::Isolate* isolate, std::string_view text);
// An internalized string, for property names.
v8::Local<v8::String> StringToSymbol(v8::Isolate* isolate, std::string_view text);
std::string V8ToString(v8::Isolate* isolate, v8::Local<v8::Value> value);

// The script type of a value as errors describe it ("undefined", "null",
// "boolean", "number", "string", "function", "array", "object", ...).
std::string DescribeScriptType(v8::Local<v8::Value> value);

}  // namespace platform::binding
