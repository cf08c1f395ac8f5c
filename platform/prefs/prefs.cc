/*
 * Keeps preference values in layered stores, one of them backed by a JSON file, and builds the
 * dictionaries that describe proxy settings. A read goes through the service to the first store
 * that has the name and ends at the registered default; a write goes to the user's store, after
 * which the observers of that name run. The JSON store changes its map in memory, then hands the
 * file sequence a finished text of the whole map. ReadPrefs has to come before the first change,
 * or that change would replace the file with a map holding nothing else.
 */
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/state_file.h"
#include "platform/prefs/json_pref_store.h"
#include "platform/prefs/pref_service.h"
#include "platform/prefs/pref_store.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace platform::prefs {

// ---- InMemoryPrefStore ----

InMemoryPrefStore::InMemoryPrefStore() = default;
InMemoryPrefStore::~InMemoryPrefStore() = default;

// The pointer leads into the map: it survives changes to other names, but not the removal of this
// one.
const base::Value* InMemoryPrefStore::GetValue(std::string_view name) const {
  auto it = values_.find(name);
  return it == values_.end() ? nullptr : &it->second;
}

void InMemoryPrefStore::SetValue(std::string_view name, base::Value value, uint32_t) {
  values_.insert_or_assign(std::string(name), std::move(value));
}

void InMemoryPrefStore::RemoveValue(std::string_view name, uint32_t) {
  auto it = values_.find(name);
  if (it != values_.end()) values_.erase(it);
}

// ---- InMemoryPersistentPrefStore ----

InMemoryPersistentPrefStore::InMemoryPersistentPrefStore() = default;
InMemoryPersistentPrefStore::~InMemoryPersistentPrefStore() = default;

const base::Value* InMemoryPersistentPrefStore::GetValue(std::string_view name) const {
  return values_.GetValue(name);
}

void InMemoryPersistentPrefStore::SetValue(std::string_view name, base::Value value,
                                           uint32_t flags) {
  values_.SetValue(name, std::move(value), flags);
}

void InMemoryPersistentPrefStore::RemoveValue(std::string_view name, uint32_t flags) {
  values_.RemoveValue(name, flags);
}

// ---- JsonPrefStore ----

JsonPrefStore::JsonPrefStore(base::FilePath path, base::SequencedTaskRunnerPtr file_runner)
    : path_(std::move(path)), file_runner_(std::move(file_runner)) {}

// A store whose file was missing and that was never changed still has its write pending here, so
// this is what creates the file. The posted task owns copies of the path and the text and can run
// after the store is gone.
JsonPrefStore::~JsonPrefStore() { CommitPendingWrite(); }

JsonPrefStore::ReadResult JsonPrefStore::ReadPrefs() {
  // A repeated read starts afresh: neither old values nor an earlier read-only state carries over.
  values_.clear();
  read_only_ = false;
  std::string text;
  std::string reason;
  switch (base::ReadStateFile(path_, &text, &reason)) {
    case base::StateFileRead::kMissing:
      // Only marked here: the file appears with the next commit, be it explicit, through a change
      // or at destruction.
      pending_write_ = true;
      return ReadResult::kNoFile;
    case base::StateFileRead::kUnreadable:
      // What the user had is in that file still: the store runs on
      // defaults in memory and never writes over it.
      base::ReportUnreadableStateFile(path_, reason);
      read_only_ = true;
      return ReadResult::kUnreadable;
    case base::StateFileRead::kRead:
      break;
  }
  std::optional<base::Value::Dict> parsed = base::JSONReader::ReadDict(text);
  if (!parsed) {
    // Kept aside for the user, then replaced by defaults; when it cannot be
    // moved, it is not written over either.
    if (base::SetAsideMalformedStateFile(path_))
      pending_write_ = true;
    else
      read_only_ = true;
    // The map was cleared at the start and is still empty, so the service falls back to its
    // defaults whether or not the file could be moved.
    return ReadResult::kMalformed;
  }
  values_ = std::move(*parsed);
  return ReadResult::kOk;
}

const base::Value* JsonPrefStore::GetValue(std::string_view name) const {
  return values_.Find(name);
}

void JsonPrefStore::SetValue(std::string_view name, base::Value value, uint32_t) {
  const base::Value* old = values_.Find(name);
  // An equal value causes no file work. A name without a value yet has nothing to compare with and
  // is stored.
  if (old && *old == value) return;
  values_.Set(name, std::move(value));
  pending_write_ = true;
  CommitPendingWrite();
}

void JsonPrefStore::RemoveValue(std::string_view name, uint32_t) {
  if (!values_.Remove(name)) return;
  pending_write_ = true;
  CommitPendingWrite();
}

// Serialising happens on the caller's thread, so the file sequence never reads values_. Several
// commits queue several complete snapshots, and their order on the sequence makes the newest one
// final.
void JsonPrefStore::CommitPendingWrite() {
  if (!pending_write_ || read_only_) return;
  std::string text;
  // On failure the flag stays set, and the next commit tries again with the values of that time.
  if (!base::JSONWriter::Write(values_, &text)) {
    LOG(ERROR) << "cannot serialise the preferences of " << path_.value();
    return;
  }
  // The flag follows the handover, not the result on disk: a later change sets it anew and gets a
  // write of its own.
  pending_write_ = false;
  auto write = [](base::FilePath path, std::string text) {
    // Preferences are the user's alone.
    if (!base::WritePrivateFileAtomically(path, text))
      LOG(ERROR) << "cannot write the preference file " << path.value();
  };
  // The text is bound as a copy because the fallback may still need it: with no runner, or one
  // that refuses the task, the write runs right here and blocks the caller.
  if (!file_runner_ || !file_runner_->PostTask(FROM_HERE, base::BindOnce(write, path_, text)))
    write(path_, std::move(text));
}

// ---- PrefRegistry and PrefService ----

PrefRegistry::PrefRegistry() = default;
PrefRegistry::~PrefRegistry() = default;

// Registering a name again replaces its earlier default.
void PrefRegistry::RegisterPref(std::string_view name, base::Value default_value) {
  defaults_.insert_or_assign(std::string(name), std::move(default_value));
}

const base::Value* PrefRegistry::GetDefault(std::string_view name) const {
  auto it = defaults_.find(name);
  return it == defaults_.end() ? nullptr : &it->second;
}

PrefService::PrefService(std::unique_ptr<PrefRegistry> registry,
                         std::shared_ptr<PersistentPrefStore> user_store,
                         std::shared_ptr<PrefStore> command_line_store,
                         std::shared_ptr<PrefStore> overlay)
    : registry_(std::move(registry)),
      user_store_(std::move(user_store)),
      command_line_store_(std::move(command_line_store)),
      overlay_(std::move(overlay)) {}

PrefService::~PrefService() = default;

// The default is looked up first because it doubles as the registration check: a name without one
// reads as null even if a store holds a value for it.
const base::Value* PrefService::GetValue(std::string_view name) const {
  const base::Value* fallback = registry_->GetDefault(name);
  if (!fallback) return nullptr;
  for (const PrefStore* store : {static_cast<const PrefStore*>(command_line_store_.get()),
                                 static_cast<const PrefStore*>(overlay_.get()),
                                 static_cast<const PrefStore*>(user_store_.get())}) {
    // Each of the three layers may be absent; the registry may not, as it is used unchecked.
    if (!store) continue;
    if (const base::Value* value = store->GetValue(name)) return value;
  }
  return fallback;
}

std::string PrefService::GetString(std::string_view name) const {
  const base::Value* value = GetValue(name);
  // The kind is checked after the layer is chosen: a number on the command line reads as empty
  // text even when the user's store has a string under the same name.
  return value && value->is_string() ? value->GetString() : std::string();
}

const base::Value::Dict* PrefService::GetDict(std::string_view name) const {
  const base::Value* value = GetValue(name);
  return value && value->is_dict() ? &value->GetDict() : nullptr;
}

void PrefService::Set(std::string_view name, base::Value value) {
  if (!registry_->GetDefault(name)) {
    LOG(ERROR) << "preference not registered: " << name;
    return;
  }
  if (user_store_) user_store_->SetValue(name, std::move(value), kDefaultPrefWriteFlags);
  // A copy: an observer may remove itself or others.
  std::vector<base::RepeatingClosure> to_run;
  // Ids only grow, so walking the map runs the observers in the order they were added.
  for (const auto& [id, observer] : observers_) {
    if (observer.name == name) to_run.push_back(observer.closure);
  }
  for (const base::RepeatingClosure& closure : to_run) closure.Run();
}

void PrefService::CommitPendingWrite() {
  if (user_store_) user_store_->CommitPendingWrite();
}

int PrefService::AddObserver(std::string_view name, base::RepeatingClosure observer) {
  const int id = next_observer_id_++;
  observers_.emplace(id, Observer{std::string(name), std::move(observer)});
  return id;
}

void PrefService::RemoveObserver(int id) { observers_.erase(id); }

ScopedDictPrefUpdate::ScopedDictPrefUpdate(PrefService* service, std::string_view name)
    : service_(service), name_(name) {
  // When the value in force is not a dictionary, GetDict gives null and the update starts empty.
  if (const base::Value::Dict* current = service_->GetDict(name_)) dict_ = current->Clone();
}

ScopedDictPrefUpdate::~ScopedDictPrefUpdate() {
  // This runs even when nothing was changed: the JSON store then skips an equal dictionary, but
  // the observers are still called. The service must outlive this object.
  service_->Set(name_, base::Value(std::move(dict_)));
}

// ---- Proxy configuration ----

std::string_view ProxyModeName(ProxyMode mode) {
  switch (mode) {
    case ProxyMode::kDirect:
      return "direct";
    case ProxyMode::kAutoDetect:
      return "auto_detect";
    case ProxyMode::kPacScript:
      return "pac_script";
    case ProxyMode::kFixedServers:
      return "fixed_servers";
    case ProxyMode::kSystem:
      return "system";
  }
  // Reached only by a number cast to the enum that matches none of its values; it gives empty
  // text.
  return {};
}

namespace {
// The common start of the five builders: kDirect gives {"mode": "direct"}, and the modes with
// parameters add their keys to that.
base::Value::Dict ModeOnly(ProxyMode mode) {
  base::Value::Dict dict;
  dict.Set(kProxyModeKey, std::string(ProxyModeName(mode)));
  return dict;
}
}  // namespace

base::Value::Dict CreateDirectProxyConfig() { return ModeOnly(ProxyMode::kDirect); }
base::Value::Dict CreateAutoDetectProxyConfig() { return ModeOnly(ProxyMode::kAutoDetect); }
base::Value::Dict CreateSystemProxyConfig() { return ModeOnly(ProxyMode::kSystem); }

// The URL is stored as given, without a check, and `mandatory` as a boolean rather than as text.
base::Value::Dict CreatePacScriptProxyConfig(std::string_view pac_url, bool mandatory) {
  base::Value::Dict dict = ModeOnly(ProxyMode::kPacScript);
  dict.Set(kProxyPacUrlKey, std::string(pac_url));
  dict.Set(kProxyPacMandatoryKey, mandatory);
  return dict;
}

base::Value::Dict CreateFixedServersProxyConfig(std::string_view servers,
                                                std::string_view bypass_list) {
  base::Value::Dict dict = ModeOnly(ProxyMode::kFixedServers);
  dict.Set(kProxyServerKey, std::string(servers));
  dict.Set(kProxyBypassListKey, std::string(bypass_list));
  return dict;
}

}  // namespace platform::prefs
