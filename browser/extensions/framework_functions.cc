/*
 * Implements the framework's extension functions and the store behind the storage ones.
 * RegisterFrameworkFunctions gives the registry a factory for each function, and every function
 * answers within Run. The storage functions of one extension in one context share a single
 * LocalValueStore, found through StoreFor. Set, remove and clear build the complete new contents
 * and pass them with the old ones to Commit, which checks the limits, works out the differences,
 * writes the file and then sends the change event. Platform information, reload and the update
 * check go through a runtime delegate created for the call.
 */
#include "browser/extensions/framework_functions.h"

#include <map>
#include <memory>
#include <utility>

#include "browser/extensions/extension_api_names.h"
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"
#include "platform/extensions/runtime_api_delegate.h"

namespace brivanel {

namespace base = platform::base;
using platform::extensions::ExtensionFunction;
using platform::extensions::ExtensionFunctionRegistry;
using platform::extensions::ResponseAction;
using platform::extensions::ResponseValue;

// ---- The store ---------------------------------------------------------------

LocalValueStore::LocalValueStore(base::FilePath folder) : folder_(std::move(folder)) {}

// Reads the file on the first call only; later calls return the copy in memory, and a failed read
// is remembered as an empty store. The reference points at the store's own values, so a later
// Replace changes what it shows; callers that need the old values clone them.
const base::Value::Dict& LocalValueStore::values() {
  if (!values_) {
    std::string text;
    std::optional<base::Value::Dict> read;
    // The read limit is above the quota because SizeOf counts only keys and values, while the file
    // also holds the braces, commas, colons and key quotes.
    if (!folder_.empty() &&
        base::ReadFileToStringWithMaxSize(folder_.Append(kApiLocalStoreFileName), &text,
                                          kApiLocalStoreQuotaBytes * 2)) {
      read = base::JSONReader::ReadDict(text);
    }
    values_ = read ? std::move(*read) : base::Value::Dict();
  }
  return *values_;
}

bool LocalValueStore::Replace(base::Value::Dict values) {
  std::string json;
  if (folder_.empty() || !base::JSONWriter::Write(values, &json)) return false;
  // Folder and file are accessible to the owner only (0700 and 0600).
  if (!base::CreateDirectory(folder_, 0700) ||
      !base::WriteFileAtomically(folder_.Append(kApiLocalStoreFileName), json, 0600))
    return false;
  // Memory follows only after the file is written, so a failed write leaves both with the old
  // values.
  values_ = std::move(values);
  return true;
}

size_t LocalValueStore::SizeOf(const base::Value::Dict& values) {
  size_t size = 0;
  for (const auto& [key, value] : values) {
    std::string json;
    base::JSONWriter::Write(value, &json);
    // The key counts without quotes and the value as JSON text: the key a with the text xy takes 1
    // + 4 = 5 bytes, the quotes around xy included.
    size += key.size() + json.size();
  }
  return size;
}

namespace {

// One store per context and extension, kept while the process runs (a
// store's values are read once).
LocalValueStore* StoreFor(platform::content::BrowserContext* context, const std::string& id) {
  // Allocated once and never freed, so no destructor runs at process exit. Nothing erases an
  // entry, and the unique_ptr keeps each store at a fixed address while the map grows, so returned
  // pointers stay usable.
  static auto* stores =
      new std::map<std::pair<platform::content::BrowserContext*, std::string>,
                   std::unique_ptr<LocalValueStore>>();
  SessionExtensionSystem* system = SessionExtensionSystem::Get(context);
  // A context without an extension system or store factory has no store; callers must test for
  // null.
  if (!system || !system->store_factory()) return nullptr;
  auto& slot = (*stores)[{context, id}];
  if (!slot) slot = std::make_unique<LocalValueStore>(system->store_factory()->GetLocalStoreFolder(id));
  return slot.get();
}

// The keys a get or remove names: one text, a list of texts, an object
// (its keys, with their values as defaults) or null/nothing (all).
struct KeySelection {
  bool all = false;
  std::vector<std::string> keys;
  base::Value::Dict defaults;
};
// False means an argument of the wrong type; `out` may then be partly filled and must not be used.
// Only the first argument is looked at.
bool ReadKeys(const base::Value::List& args, bool allow_object, KeySelection* out) {
  if (args.empty() || args[0].is_none()) {
    out->all = true;
    return true;
  }
  const base::Value& keys = args[0];
  if (keys.is_string()) {
    out->keys.push_back(keys.GetString());
    return true;
  }
  if (keys.is_list()) {
    // An empty list is valid and selects nothing, unlike null, which selects everything.
    for (const base::Value& key : keys.GetList()) {
      if (!key.is_string()) return false;
      out->keys.push_back(key.GetString());
    }
    return true;
  }
  // Only get passes allow_object, as defaults have no meaning for the other callers.
  if (keys.is_dict() && allow_object) {
    for (const auto& [key, value] : keys.GetDict()) {
      out->keys.push_back(key);
      out->defaults.Set(key, value.Clone());
    }
    return true;
  }
  return false;
}

class StorageFunction : public ExtensionFunction {
 protected:
  LocalValueStore* store() { return StoreFor(browser_context(), extension()->id()); }
  // Tells every listening context of the extension what changed.
  void NotifyChanged(base::Value::Dict changes) {
    if (changes.empty()) return;
    base::Value::List args;
    args.Append(std::move(changes));
    args.Append(std::string(kApiLocalAreaName));
    ExtensionFunctionDispatcher::Get()->DispatchEvent(browser_context(), extension()->id(),
                                                      std::string(kWireStorageChangedEvent), args);
  }
  // Turns the step from `before` to `after` into one write and one event. Callers must have found
  // store() non-null, since it is used here without a test.
  ResponseAction Commit(const base::Value::Dict& before, base::Value::Dict after) {
    // The limits apply to the whole resulting contents, not to the size of the change, and are
    // checked before anything is written.
    if (LocalValueStore::SizeOf(after) > kApiLocalStoreQuotaBytes || after.size() > kApiLocalStoreMaxKeys)
      return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiStorageQuotaError)));
    base::Value::Dict changes;
    // This pass finds changed and removed keys, the next one added keys. From {a:1, b:2} to {b:3,
    // c:4}: a gets only an old value, b gets old 2 and new 3, c gets only a new value.
    for (const auto& [key, value] : before) {
      const base::Value* now = after.Find(key);
      if (now && *now == value) continue;
      base::Value::Dict change;
      change.Set(kApiOldValueKey, value.Clone());
      if (now) change.Set(kApiNewValueKey, now->Clone());
      changes.Set(key, std::move(change));
    }
    for (const auto& [key, value] : after) {
      if (before.Find(key)) continue;
      base::Value::Dict change;
      change.Set(kApiNewValueKey, value.Clone());
      changes.Set(key, std::move(change));
    }
    // Setting equal values or removing absent keys ends here, with success but no write and no
    // event.
    if (changes.empty()) return ResponseAction::RespondNow(ResponseValue::NoResult());
    // The changes hold clones, so `after` can be moved away; listeners are told only once the
    // write has succeeded.
    if (!store()->Replace(std::move(after)))
      return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiStorageWriteError)));
    NotifyChanged(std::move(changes));
    return ResponseAction::RespondNow(ResponseValue::NoResult());
  }
};

class StorageGetFunction : public StorageFunction {
  ResponseAction Run() override {
    KeySelection selection;
    if (!ReadKeys(args(), true, &selection))
      return ResponseAction::RespondNow(ResponseValue::BadArguments(std::string(kApiStorageKeysTypeError)));
    LocalValueStore* s = store();
    if (!s) return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiStorageWriteError)));
    const base::Value::Dict& values = s->values();
    if (selection.all) return ResponseAction::RespondNow(ResponseValue::OneResult(base::Value(values.Clone())));
    // Defaults go in first and stored values overwrite them: asking with {a:1, b:2} when only a:5
    // is stored gives {a:5, b:2}. A key with neither a stored value nor a default is left out.
    base::Value::Dict result = std::move(selection.defaults);
    for (const std::string& key : selection.keys) {
      if (const base::Value* value = values.Find(key)) result.Set(key, value->Clone());
    }
    return ResponseAction::RespondNow(ResponseValue::OneResult(base::Value(std::move(result))));
  }
};

class StorageSetFunction : public StorageFunction {
  ResponseAction Run() override {
    if (args().empty() || !args()[0].is_dict())
      return ResponseAction::RespondNow(ResponseValue::BadArguments(std::string(kApiStorageItemsTypeError)));
    LocalValueStore* s = store();
    if (!s) return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiStorageWriteError)));
    const base::Value::Dict before = s->values().Clone();
    base::Value::Dict after = before.Clone();
    // Each item replaces the stored value as a whole; nested objects are not merged, so {a:{y:2}}
    // set over {a:{x:1}} leaves {a:{y:2}}.
    for (const auto& [key, value] : args()[0].GetDict()) after.Set(key, value.Clone());
    return Commit(before, std::move(after));
  }
};

class StorageRemoveFunction : public StorageFunction {
  ResponseAction Run() override {
    KeySelection selection;
    // No argument or null, which means all keys for get, is refused here; emptying the store takes
    // the clear function.
    if (args().empty() || !ReadKeys(args(), false, &selection) || selection.all)
      return ResponseAction::RespondNow(ResponseValue::BadArguments(std::string(kApiStorageKeysTypeError)));
    LocalValueStore* s = store();
    if (!s) return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiStorageWriteError)));
    const base::Value::Dict before = s->values().Clone();
    base::Value::Dict after = before.Clone();
    for (const std::string& key : selection.keys) after.Remove(key);
    return Commit(before, std::move(after));
  }
};

class StorageClearFunction : public StorageFunction {
  ResponseAction Run() override {
    LocalValueStore* s = store();
    if (!s) return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiStorageWriteError)));
    return Commit(s->values().Clone(), base::Value::Dict());
  }
};

class StorageBytesInUseFunction : public StorageFunction {
  ResponseAction Run() override {
    KeySelection selection;
    if (!ReadKeys(args(), false, &selection))
      return ResponseAction::RespondNow(ResponseValue::BadArguments(std::string(kApiStorageKeysTypeError)));
    LocalValueStore* s = store();
    // Without a store the answer is 0, not the error that the other storage functions give.
    if (!s) return ResponseAction::RespondNow(ResponseValue::OneResult(base::Value(0)));
    base::Value::Dict picked;
    // Walking the stored values rather than the requested keys counts a key named twice once and
    // an absent key as nothing.
    for (const auto& [key, value] : s->values()) {
      if (selection.all || std::find(selection.keys.begin(), selection.keys.end(), key) != selection.keys.end())
        picked.Set(key, value.Clone());
    }
    return ResponseAction::RespondNow(
        ResponseValue::OneResult(base::Value(static_cast<int>(LocalValueStore::SizeOf(picked)))));
  }
};

// ---- The runtime --------------------------------------------------------------

class GetManifestFunction : public ExtensionFunction {
  ResponseAction Run() override {
    // The reply carries a clone, leaving the extension's own manifest untouched.
    return ResponseAction::RespondNow(
        ResponseValue::OneResult(base::Value(extension()->manifest().Clone())));
  }
};

class GetPlatformInfoFunction : public ExtensionFunction {
  ResponseAction Run() override {
    auto delegate = platform::extensions::CreateRuntimeApiDelegate(browser_context());
    platform::extensions::PlatformInfo info;
    if (!delegate || !delegate->GetPlatformInfo(&info))
      return ResponseAction::RespondNow(ResponseValue::Error(std::string(kApiRuntimeUnavailableError)));
    base::Value::Dict result;
    result.Set(kApiPlatformOsKey, info.os);
    result.Set(kApiPlatformArchKey, info.arch);
    result.Set(kApiPlatformNaclArchKey, info.nacl_arch);
    return ResponseAction::RespondNow(ResponseValue::OneResult(base::Value(std::move(result))));
  }
};

class ReloadFunction : public ExtensionFunction {
  ResponseAction Run() override {
    // The delegate is preferred and the session's system is the fallback. The reply is the same
    // empty result in every case, even if neither exists.
    auto delegate = platform::extensions::CreateRuntimeApiDelegate(browser_context());
    if (delegate) {
      delegate->ReloadExtension(extension()->id());
    } else if (SessionExtensionSystem* system = SessionExtensionSystem::Get(browser_context())) {
      system->ReloadExtension(extension()->id());
    }
    return ResponseAction::RespondNow(ResponseValue::NoResult());
  }
};

// Updates are not supported: the check answers at once, whatever the
// delegate does with its reply (a caller never waits for one that may not
// come).
class RequestUpdateCheckFunction : public ExtensionFunction {
  ResponseAction Run() override {
    if (auto delegate = platform::extensions::CreateRuntimeApiDelegate(browser_context()))
      delegate->CheckForUpdates(extension()->id(), [](bool) {});
    base::Value::Dict result;
    result.Set(kApiUpdateStatusKey, std::string(kApiUpdateStatusNoUpdate));
    return ResponseAction::RespondNow(ResponseValue::OneResult(base::Value(std::move(result))));
  }
};

template <typename T>
ExtensionFunctionRegistry::Factory Make() {
  // Each call of the factory makes a new object, so no state passes from one function call to the
  // next.
  return [] { return std::make_shared<T>(); };
}

}  // namespace

void RegisterFrameworkFunctions(ExtensionFunctionRegistry& registry) {
  // Histogram values of the framework's own functions, past the runtime's
  // table.
  registry.Register(std::string(kApiGetManifestFunction), 1001, Make<GetManifestFunction>(), "");
  // No item can match an enum without values, so this schema admits only an empty argument list.
  registry.Register(std::string(kApiGetPlatformInfoFunction), 1002, Make<GetPlatformInfoFunction>(),
                    R"({"type":"array","items":{"enum":[]}})");
  registry.Register(std::string(kApiReloadFunction), 1003, Make<ReloadFunction>(), "");
  registry.Register(std::string(kApiRequestUpdateCheckFunction), 1004,
                    Make<RequestUpdateCheckFunction>(), "");
  registry.Register(std::string(kApiStorageGetFunction), 1005, Make<StorageGetFunction>(), "");
  // An empty array also fits this schema, which is why Run still tests for a missing argument.
  registry.Register(std::string(kApiStorageSetFunction), 1006, Make<StorageSetFunction>(),
                    R"({"type":"array","items":{"type":"object"}})");
  registry.Register(std::string(kApiStorageRemoveFunction), 1007, Make<StorageRemoveFunction>(), "");
  registry.Register(std::string(kApiStorageClearFunction), 1008, Make<StorageClearFunction>(), "");
  registry.Register(std::string(kApiStorageBytesInUseFunction), 1009,
                    Make<StorageBytesInUseFunction>(), "");
}

}  // namespace brivanel
