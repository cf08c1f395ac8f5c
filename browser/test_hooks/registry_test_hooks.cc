/*
 * Gives end-to-end tests direct access to the registry through script functions, so they can
 * prepare keys and look at what was really stored. Each hook first turns its leading arguments
 * into a hive handle and key path with TakeHive, and throws a TypeError if that fails. Writing and
 * reading mirror each other: SetValue encodes a script value to bytes by its registry type, and
 * Values decodes bytes back by the same type test. Registry failures do not throw; they come back
 * as a status code or as null.
 */
#include "browser/test_hooks/registry_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <cstring>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/test_hooks/registry_test_hook_names.h"
#include "common/bindings/module_function.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/win/registry.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::binding::ScriptArguments;

// Consumes the first two arguments, so callers must run it before taking any others. Hive names
// match exactly, so "hkcu" is refused. On false, *hive may be unset and must not be used.
bool TakeHive(ScriptArguments* args, win::HKEY* hive, std::u16string* key) {
  std::string name;
  if (!args->GetNext(&name) || !args->GetNext(key)) return false;
  if (name == kRegistryCurrentUser)
    *hive = win::HKEY_CURRENT_USER;
  else if (name == kRegistryLocalMachine)
    *hive = win::HKEY_LOCAL_MACHINE;
  else if (name == kRegistryClassesRoot)
    *hive = win::HKEY_CLASSES_ROOT;
  else
    return false;
  return true;
}

// SetValue and DataToScript share this test, which keeps the written and the read form of a type
// in step.
bool IsText(win::DWORD type) {
  return type == win::REG_SZ || type == win::REG_EXPAND_SZ || type == win::REG_MULTI_SZ;
}

v8::Local<v8::Value> DataToScript(v8::Isolate* isolate, win::DWORD type,
                                  const std::vector<uint8_t>& data) {
  if (IsText(type)) {
    // Counts whole UTF-16 units, so an odd last byte is dropped: 5 bytes give 2 units.
    std::u16string text(data.size() / 2, u'\0');
    if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
    // Removes a single terminator, the one SetValue appends. A REG_MULTI_SZ keeps its inner nulls:
    // "a\0b\0" is stored with one more null and reads back unchanged.
    if (!text.empty() && text.back() == u'\0') text.pop_back();
    return platform::binding::ConvertToV8(isolate, text);
  }
  // A REG_DWORD of any other length falls through to the byte array, so the test sees exactly what
  // is stored and the copy never reads past the data.
  if (type == win::REG_DWORD && data.size() == 4) {
    win::DWORD value;
    std::memcpy(&value, data.data(), 4);
    return v8::Number::New(isolate, value);
  }
  std::vector<int32_t> bytes(data.begin(), data.end());
  return platform::binding::ConvertToV8(isolate, bytes);
}

// The encoding depends on both the type and the kind of data given. Data that does not suit a text
// type or REG_DWORD is tried as a byte list, so a test can store malformed values: REG_DWORD with
// [1, 2] writes two bytes.
void SetValue(ScriptArguments* args) {
  win::HKEY hive;
  std::u16string key, name;
  int32_t type = 0;
  v8::Local<v8::Value> data;
  if (!TakeHive(args, &hive, &key) || !args->GetNext(&name) || !args->GetNext(&type) ||
      !args->TakeNext(&data))
    return args->ThrowTypeError(kRegistryHookArgumentError);
  std::vector<uint8_t> bytes;
  std::u16string text;
  if (IsText(type) && platform::binding::ConvertFromV8(args->isolate(), data, &text)) {
    // The zero fill supplies the null terminator, which is counted in the stored size: "ab" takes
    // 6 bytes.
    bytes.resize((text.size() + 1) * 2, 0);
    std::memcpy(bytes.data(), text.data(), text.size() * 2);
  } else if (type == static_cast<int32_t>(win::REG_DWORD) && data->IsNumber()) {
    const win::DWORD value = static_cast<win::DWORD>(data.As<v8::Number>()->Value());
    bytes.resize(4);
    std::memcpy(bytes.data(), &value, 4);
  } else {
    std::vector<int32_t> list;
    if (!platform::binding::ConvertFromV8(args->isolate(), data, &list))
      return args->ThrowTypeError(kRegistryHookArgumentError);
    // Only the low eight bits are kept, so 256 becomes 0 and -1 becomes 255.
    for (int32_t b : list) bytes.push_back(static_cast<uint8_t>(b));
  }
  win::RegKey opened;
  win::LSTATUS status = opened.Create(hive, key, win::KEY_ALL_ACCESS);
  // If the key cannot be created, nothing is written and that first failure is the status
  // returned.
  if (status == win::ERROR_SUCCESS)
    status = opened.WriteValue(name, bytes.data(), static_cast<win::DWORD>(bytes.size()),
                               static_cast<win::DWORD>(type));
  args->Return(static_cast<int32_t>(status));
}

void Values(ScriptArguments* args) {
  win::HKEY hive;
  std::u16string key;
  if (!TakeHive(args, &hive, &key)) return args->ThrowTypeError(kRegistryHookArgumentError);
  v8::Isolate* isolate = args->isolate();
  win::RegKey opened;
  // This open only tells a missing key (null) from a key without values (an empty array); the
  // iterator below is given the hive and path itself.
  if (opened.Open(hive, key, win::KEY_QUERY_VALUE) != win::ERROR_SUCCESS)
    return args->ReturnValue(v8::Null(isolate));
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate);
  uint32_t index = 0;
  for (win::RegistryValueIterator it(hive, key); it.Valid(); ++it) {
    v8::Local<v8::Object> entry = v8::Object::New(isolate);
    auto set = [&](std::string_view k, v8::Local<v8::Value> v) {
      entry->Set(context, platform::binding::StringToV8(isolate, k), v).Check();
    };
    set(kRegistryValueNameKey, platform::binding::ConvertToV8(isolate, it.Name()));
    set(kRegistryValueTypeKey, v8::Number::New(isolate, it.Type()));
    set(kRegistryValueDataKey, DataToScript(isolate, it.Type(), it.Data()));
    list->Set(context, index++, entry).Check();
  }
  args->ReturnValue(list);
}

void SubKeys(ScriptArguments* args) {
  win::HKEY hive;
  std::u16string key;
  if (!TakeHive(args, &hive, &key)) return args->ThrowTypeError(kRegistryHookArgumentError);
  win::RegKey opened;
  if (opened.Open(hive, key, win::KEY_ENUMERATE_SUB_KEYS) != win::ERROR_SUCCESS)
    return args->ReturnValue(v8::Null(args->isolate()));
  std::vector<std::u16string> names;
  for (win::DWORD i = 0;; ++i) {
    char16_t name[win::kMaxRegistryKeyNameLength + 1];
    // RegEnumKeyExW reads this as the buffer's capacity with the terminator and overwrites it with
    // the name's length without it, so it must be reset on each pass.
    win::DWORD size = win::kMaxRegistryKeyNameLength + 1;
    // Any failure ends the loop, the normal end of the enumeration included, and the names
    // gathered so far are returned.
    if (win::RegEnumKeyExW(opened.Handle(), i, name, &size, nullptr, nullptr, nullptr,
                           nullptr) != win::ERROR_SUCCESS)
      break;
    names.emplace_back(name, size);
  }
  args->Return(names);
}

void DeleteKey(ScriptArguments* args) {
  win::HKEY hive;
  std::u16string key;
  // An empty path would mean the hive itself, so it is refused before the tree is deleted.
  if (!TakeHive(args, &hive, &key) || key.empty())
    return args->ThrowTypeError(kRegistryHookArgumentError);
  args->Return(static_cast<int32_t>(win::RegDeleteTreeW(hive, key.c_str())));
}

std::string RegistryFile() { return win::GetRegistryFile().value(); }

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kRegistrySetValueHook, &SetValue);
  SetModuleFunction(exports, kRegistryValuesHook, &Values);
  SetModuleFunction(exports, kRegistrySubKeysHook, &SubKeys);
  SetModuleFunction(exports, kRegistryDeleteKeyHook, &DeleteKey);
  SetModuleFunction(exports, kRegistryFileHook, &RegistryFile);
}

}  // namespace

// Only registers InstallHooks; the functions appear on the exports object when that installer is
// run.
void InstallRegistryTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallRegistryTestHooks() {}
}  // namespace brivanel

#endif
