#include "common/api/crash_parameters.h"

#include <map>
#include <string>

#include <node.h>
#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/crash_keys.h"
#include "common/node/names.h"
#include "common/node/node_environment.h"
#include "common/node/node_util.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

void AddParameter(v8::Isolate* isolate, std::string name, std::string value) {
  // The store warns through the process's own environment, which a
  // renderer does not have: the calling frame's (or worker's) environment
  // hears of the refused name here. Without one the store warns as it can.
  if (name.size() >= static_cast<size_t>(kCrashKeyNameLimit)) {
    node::Environment* environment = node::GetCurrentEnvironment(isolate->GetCurrentContext());
    if (environment && NodeEnvironmentHandle::FromEnvironment(environment)) {
      EmitProcessWarning(environment, FormatCrashKeyNameWarning(name), kCrashKeyWarningType);
      return;
    }
  }
  SetCrashKeyValue(name, value);
}

void RemoveParameter(std::string name) { ClearCrashKey(name); }

v8::Local<v8::Object> ListParameters(v8::Isolate* isolate) {
  std::map<std::string, std::string> values;
  CollectCrashKeyValues(&values);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  for (const auto& [name, value] : values) {
    // Own data properties: a name such as "__proto__" stays a key.
    (void)result->CreateDataProperty(context, platform::binding::StringToV8(isolate, name),
                                     platform::binding::StringToV8(isolate, value));
  }
  return result;
}

}  // namespace

bool SetCrashParameterFunctions(v8::Local<v8::Object> target) {
  return SetModuleFunction(target, kAddCrashParameterMethod, &AddParameter) &&
         SetModuleFunction(target, kRemoveCrashParameterMethod, &RemoveParameter) &&
         SetModuleFunction(target, kGetCrashParametersMethod, &ListParameters);
}

}  // namespace brivanel
