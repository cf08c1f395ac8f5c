// Native functions on a module's exports object: the way module initialisers
// export what script calls as `binding.name(...)`.
#pragma once

#include <string_view>
#include <utility>

#include <v8-forward.h>
#include <v8-object.h>

#include <vector>

#include "common/bindings/bound_method.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/file_path.h"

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
template <typename F>
bool SetModuleFunction(const ScriptDictionary& module, std::string_view name, F&& function) {
  if (module.IsEmpty()) return false;
  return SetModuleFunction(module.GetHandle(), name, std::forward<F>(function));
}

// Returns the paths to script as an array of strings; when they cannot all
// be converted the call returns undefined.
void SetReturnPathList(ScriptArguments* args, std::vector<platform::base::FilePath> paths);

}  // namespace brivanel
