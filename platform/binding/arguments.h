// The binding library's view of one call from script into a bound native
// method: its arguments, read in order, and its return value.
#pragma once

#include <string_view>

#include <v8-function-callback.h>

#include "platform/binding/converter.h"

namespace platform::binding {

class ScriptArguments {
 public:
  explicit ScriptArguments(const v8::FunctionCallbackInfo<v8::Value>& info);
  // A property accessor call: it has a receiver and no arguments to read.
  ScriptArguments(const v8::FunctionCallbackInfo<v8::Value>& info, bool is_for_property);
  ScriptArguments(const ScriptArguments&) = delete;
  ScriptArguments& operator=(const ScriptArguments&) = delete;

  v8::Isolate* isolate() const { return isolate_; }
  bool is_for_property() const { return is_for_property_; }
  bool insufficient_arguments() const { return insufficient_arguments_; }
  void set_insufficient_arguments() { insufficient_arguments_ = true; }
  int next_index() const { return next_; }
  int Length() const;
  bool IsConstructCall() const;
  const v8::FunctionCallbackInfo<v8::Value>& info() const { return *info_; }

  // The receiver (`this`) of the call.
  v8::Local<v8::Object> This() const;
  v8::Local<v8::Value> Data() const;

  // The receiver converted to T.
  template <typename T>
  bool GetHolder(T* out) const {
    return ConvertFromV8(isolate_, v8::Local<v8::Value>(This()), out);
  }

  // The next script argument converted to T; the index moves on. When none
  // is left (or this is a property call) the insufficient-arguments flag is
  // set and the conversion fails.
  template <typename T>
  bool GetNext(T* out) {
    v8::Local<v8::Value> value;
    if (!TakeNext(&value)) return false;
    return ConvertFromV8(isolate_, value, out);
  }
  bool TakeNext(v8::Local<v8::Value>* out);
  // The next argument without moving on; empty when none is left.
  v8::Local<v8::Value> PeekNext() const;

  // The context in which the call's receiver was created; the calling
  // context when the receiver has none.
  v8::Local<v8::Context> GetHolderCreationContext() const;

  template <typename T>
  void Return(const T& value) {
    v8::Local<v8::Value> converted = ConvertToV8(isolate_, value);
    if (!converted.IsEmpty()) info_->GetReturnValue().Set(converted);
  }
  void ReturnValue(v8::Local<v8::Value> value) {
    if (!value.IsEmpty()) info_->GetReturnValue().Set(value);
  }

  // The library's generic argument error for the failing argument: the
  // property-accessor text, the insufficient-arguments text, or the text
  // naming the index (next index minus one) and the argument's script type.
  void ThrowError() const;
  void ThrowTypeError(std::string_view message) const;

 private:
  v8::Isolate* isolate_;
  const v8::FunctionCallbackInfo<v8::Value>* info_;
  int next_ = 0;
  bool insufficient_arguments_ = false;
  bool is_for_property_ = false;
};

}  // namespace platform::binding
