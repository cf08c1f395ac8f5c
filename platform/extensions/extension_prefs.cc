#include "platform/extensions/extension_prefs.h"

#include "platform/base/values.h"
#include "platform/extensions/names.h"
#include "platform/prefs/pref_service.h"

namespace platform::extensions {

namespace {

// The state value of a disabled extension; anything else is enabled.
constexpr int kStateDisabled = 0;
constexpr int kStateEnabled = 1;

const base::Value::Dict* EntryOf(prefs::PrefService* prefs, const std::string& id) {
  const base::Value::Dict* all = prefs ? prefs->GetDict(kExtensionSettingsPreference) : nullptr;
  return all ? all->FindDict(id) : nullptr;
}

template <typename F>
void Update(prefs::PrefService* prefs, const std::string& id, F change) {
  if (!prefs) return;
  prefs::ScopedDictPrefUpdate update(prefs, kExtensionSettingsPreference);
  base::Value::Dict* entry = update->FindDict(id);
  if (!entry) entry = &update->Set(id, base::Value::Dict())->GetDict();
  change(*entry);
}

}  // namespace

void ExtensionPrefs::RegisterPrefs(prefs::PrefRegistry* registry) {
  registry->RegisterPref(kExtensionSettingsPreference, base::Value(base::Value::Dict()));
}

bool ExtensionPrefs::IsExtensionDisabled(const std::string& id) const {
  const base::Value::Dict* entry = EntryOf(prefs_, id);
  return entry && entry->FindInt(kStateKey) == kStateDisabled;
}

int ExtensionPrefs::GetDisableReasons(const std::string& id) const {
  const base::Value::Dict* entry = EntryOf(prefs_, id);
  return entry ? entry->FindInt(kDisableReasonsKey).value_or(0) : 0;
}

void ExtensionPrefs::AddDisableReason(const std::string& id, DisableReason reason) {
  Update(prefs_, id, [&](base::Value::Dict& entry) {
    entry.Set(kDisableReasonsKey, entry.FindInt(kDisableReasonsKey).value_or(0) | reason);
    entry.Set(kStateKey, kStateDisabled);
  });
}

void ExtensionPrefs::RemoveDisableReason(const std::string& id, DisableReason reason) {
  Update(prefs_, id, [&](base::Value::Dict& entry) {
    entry.Set(kDisableReasonsKey, entry.FindInt(kDisableReasonsKey).value_or(0) & ~reason);
  });
}

void ExtensionPrefs::SetExtensionEnabled(const std::string& id) {
  Update(prefs_, id, [&](base::Value::Dict& entry) {
    entry.Set(kStateKey, kStateEnabled);
    entry.Remove(kDisableReasonsKey);
  });
}

void ExtensionPrefs::SetInstallTime(const std::string& id, base::Time time) {
  Update(prefs_, id, [&](base::Value::Dict& entry) {
    entry.Set(kInstallTimeKey,
              std::to_string(time.ToDeltaSinceWindowsEpoch().InMicroseconds()));
  });
}

bool ExtensionPrefs::AllowFileAccess(const std::string& id) const {
  const base::Value::Dict* entry = EntryOf(prefs_, id);
  return entry && entry->FindBool(kFileAccessKey).value_or(false);
}

void ExtensionPrefs::SetAllowFileAccess(const std::string& id, bool allow) {
  Update(prefs_, id, [&](base::Value::Dict& entry) { entry.Set(kFileAccessKey, allow); });
}

void ExtensionPrefs::DeleteExtensionPrefs(const std::string& id) {
  if (!prefs_ || !EntryOf(prefs_, id)) return;
  prefs::ScopedDictPrefUpdate update(prefs_, kExtensionSettingsPreference);
  update->Remove(id);
}

}  // namespace platform::extensions
