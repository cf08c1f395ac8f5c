// Throws an Error, TypeError or RangeError into an isolate, and nothing at all while the
// isolate is terminating script execution.
#pragma once

#include <string_view>

#include <v8-forward.h>

namespace brivanel {

class ExceptionRaiser {
 public:
  // The isolate current on the calling thread.
  ExceptionRaiser();
  explicit ExceptionRaiser(v8::Isolate* isolate) : isolate_(isolate) {}

  void ThrowError(std::string_view message) const;
  void ThrowTypeError(std::string_view message) const;
  void ThrowRangeError(std::string_view message) const;

  v8::Isolate* isolate() const { return isolate_; }

 private:
  void Throw(v8::Local<v8::Value> error) const;

  v8::Isolate* isolate_;
};

}  // namespace brivanel
