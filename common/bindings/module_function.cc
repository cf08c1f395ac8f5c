/*
 * Instantiates a function template in the current context and stores it under a name on an exports
 * object; a second helper returns file paths to script as an array.
 */
#include "common/bindings/module_function.h"

#include <v8.h>

#include "common/bindings/container_converters.h"
#include "platform/binding/converter.h"

namespace brivanel::internal {

bool SetFunctionFromTemplate(v8::Isolate* isolate, v8::Local<v8::Object> exports,
                             std::string_view name, v8::Local<v8::FunctionTemplate> templ) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Function> function;
  if (!templ->GetFunction(context).ToLocal(&function)) return false;
  v8::Local<v8::String> key = platform::binding::StringToSymbol(isolate, name);
  if (key.IsEmpty()) return false;
  // Storing the function under a key does not name it, so its own `name` is set separately.
  function->SetName(key);
  // A throwing store yields Nothing, which becomes false here instead of a crash.
  return exports->Set(context, key, function).FromMaybe(false);
}

}  // namespace brivanel::internal

namespace brivanel {

void SetReturnPathList(ScriptArguments* args, std::vector<platform::base::FilePath> paths) {
  args->ReturnValue(FilePathListToScriptArray(args->isolate(), paths));
}

}  // namespace brivanel
