/*
 * Reads the arguments of a V8 call through a cursor and turns a failed read into a script
 * TypeError. TakeNext() advances the cursor before the value is converted, so ThrowError() looks
 * one position back for the argument that failed. Only a pointer to the callback info is kept, so
 * the object must not outlive the callback.
 */
#include "platform/binding/arguments.h"

#include <string>

#include <v8.h>

#include "platform/binding/names.h"

namespace platform::binding {

ScriptArguments::ScriptArguments(const v8::FunctionCallbackInfo<v8::Value>& info)
    : ScriptArguments(info, false) {}

ScriptArguments::ScriptArguments(const v8::FunctionCallbackInfo<v8::Value>& info,
                                 bool is_for_property)
    : isolate_(info.GetIsolate()), info_(&info), is_for_property_(is_for_property) {}

int ScriptArguments::Length() const { return is_for_property_ ? 0 : info_->Length(); }
bool ScriptArguments::IsConstructCall() const { return info_->IsConstructCall(); }
v8::Local<v8::Object> ScriptArguments::This() const { return info_->This(); }
v8::Local<v8::Value> ScriptArguments::Data() const { return info_->Data(); }

bool ScriptArguments::TakeNext(v8::Local<v8::Value>* out) {
  if (is_for_property_ || next_ >= info_->Length()) {
    // Lets ThrowError() tell a missing argument from one of the wrong type.
    insufficient_arguments_ = true;
    return false;
  }
  *out = (*info_)[next_++];
  return true;
}

v8::Local<v8::Value> ScriptArguments::PeekNext() const {
  if (is_for_property_ || next_ >= info_->Length()) return {};
  return (*info_)[next_];
}

v8::Local<v8::Context> ScriptArguments::GetHolderCreationContext() const {
  v8::Local<v8::Context> context;
  if (This()->GetCreationContext().ToLocal(&context)) return context;
  return isolate_->GetCurrentContext();
}

void ScriptArguments::ThrowError() const {
  // Tested first because TakeNext() sets the insufficient-arguments flag for property calls too.
  if (is_for_property_) return ThrowTypeError(kPropertyAccessorError);
  if (insufficient_arguments_) return ThrowTypeError(kInsufficientArguments);
  // If the second argument fails to convert, next_ is 2 and index is 1. Before any read index is
  // -1, and the value is described as undefined.
  int index = next_ - 1;
  v8::Local<v8::Value> value = index >= 0 && index < info_->Length()
                                   ? (*info_)[index]
                                   : v8::Local<v8::Value>(v8::Undefined(isolate_));
  std::string message(kArgumentErrorBeforeIndex);
  message += std::to_string(index);
  message += kArgumentErrorBeforeType;
  message += DescribeScriptType(value);
  ThrowTypeError(message);
}

void ScriptArguments::ThrowTypeError(std::string_view message) const {
  // This only schedules the exception; native code keeps running, so the callback should return
  // soon afterwards.
  isolate_->ThrowException(v8::Exception::TypeError(StringToV8(isolate_, message)));
}

}  // namespace platform::binding
