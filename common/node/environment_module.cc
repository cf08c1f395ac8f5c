// The environment module: the process's environment variables, read and
// written afresh on every call, so that changes made elsewhere are seen.
#include <optional>
#include <string>

#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/node/builtin_modules.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "platform/base/environment.h"

namespace brivanel {
namespace {

v8::Local<v8::Value> GetVariable(v8::Isolate* isolate, std::string name) {
  std::optional<std::string> value = platform::base::GetEnvVar(name);
  if (!value) return v8::Null(isolate);
  return platform::binding::StringToV8(isolate, *value);
}

bool HasVariable(std::string name) { return platform::base::HasEnvVar(name); }

bool SetVariable(std::string name, std::string value) {
  return platform::base::SetEnvVar(name, value);
}

void InitEnvironmentModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kGetVariableMethod, &GetVariable);
  SetModuleFunction(exports, kHasVariableMethod, &HasVariable);
  SetModuleFunction(exports, kSetVariableMethod, &SetVariable);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterEnvironmentModule, kEnvironmentModule, InitEnvironmentModule)

}  // namespace brivanel
