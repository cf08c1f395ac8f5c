// Native functions on a module's exports object: the way module initialisers
// export what script calls as `binding.name(...)`.
#pragma once

#include <string_view>
#include <utility>

#include <v8-forward.h>
#include <v8-object.h>

#include "common/bindings/bound_method.h"

namespace brivanel {

namespace internal {
bool SetFunctionFromTemplate(v8::Isolate* isolate, v8::Local<v8::Object> exports,
                             std::string_view name, v8::Local<v8::FunctionTemplate> templ);
}  // namespace internal

// Sets a function of the runtime's own family (arguments converted in
// order, the first one a script argument, `new` not refused) that runs
// `function`: a plain function or a repeating callback. False when the
// function could not be made or set (script is being terminated).
template <typename F>
bool SetModuleFunction(v8::Local<v8::Object> exports, std::string_view name, F&& function) {
  v8::Isolate* isolate = exports->GetIsolate();
  return internal::SetFunctionFromTemplate(
      isolate, exports, name,
      CreateMethodTemplateFor(isolate, std::forward<F>(function), BoundMethodOptions{false, nullptr}));
}

}  // namespace brivanel
