#include "common/bindings/exception_raiser.h"

#include <v8.h>

#include "platform/binding/converter.h"

namespace brivanel {

ExceptionRaiser::ExceptionRaiser() : isolate_(v8::Isolate::GetCurrent()) {}

void ExceptionRaiser::ThrowError(std::string_view message) const {
  Throw(v8::Exception::Error(platform::binding::StringToV8(isolate_, message)));
}

void ExceptionRaiser::ThrowTypeError(std::string_view message) const {
  Throw(v8::Exception::TypeError(platform::binding::StringToV8(isolate_, message)));
}

void ExceptionRaiser::ThrowRangeError(std::string_view message) const {
  Throw(v8::Exception::RangeError(platform::binding::StringToV8(isolate_, message)));
}

void ExceptionRaiser::Throw(v8::Local<v8::Value> error) const {
  // While the isolate terminates, a new exception would replace the
  // termination and let script go on running.
  if (isolate_->IsExecutionTerminating()) return;
  isolate_->ThrowException(error);
}

}  // namespace brivanel
