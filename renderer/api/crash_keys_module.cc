/*
 * Gives script three native functions over the process's crash-key store: one sets a value, one
 * clears a name and one lists what is there. The initialiser puts them on the module's exports,
 * and the linked-module macro ties that initialiser to the module name.
 */
#include "renderer/api/crash_keys_module.h"

#include <map>
#include <string>

#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/crash_keys.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

void SetParameter(std::string name, std::string value) { SetCrashKeyValue(name, value); }

void RemoveParameter(std::string name) { ClearCrashKey(name); }

// The result is a fresh copy made at each call. Script that changes the returned object does not
// change the store; it has to go through the set and clear functions for that.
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

void InitCrashKeysModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                         v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kCrashKeysSetMethod, &SetParameter);
  SetModuleFunction(exports, kCrashKeysClearMethod, &RemoveParameter);
  SetModuleFunction(exports, kCrashKeysListMethod, &ListParameters);
}

BRIVANEL_LINKED_MODULE(RegisterCrashKeysModule, kCrashKeysModule, InitCrashKeysModule)

}  // namespace brivanel
