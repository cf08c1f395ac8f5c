/*
 * Mirrors a zoom map's per-host levels into preferences and back. InitHostZoomMap sets the default
 * level first, then restores the stored levels and drops useless entries, and last subscribes to
 * changes, which OnZoomLevelChanged writes out. Both directions keep one rule: a level equal to
 * the default is not stored. The partition key, computed once in the constructor, selects this
 * partition's entry in the shared dictionaries.
 */
#include "browser/zoom_level_prefs_delegate.h"

#include <cstdint>
#include <vector>

#include "browser/names.h"
#include "platform/base/strings.h"
#include "platform/prefs/pref_service.h"

namespace brivanel {

using platform::base::Value;
using platform::content::HostZoomMap;

void ZoomLevelPrefsDelegate::RegisterPrefs(platform::prefs::PrefRegistry* registry) {
  registry->RegisterPref(kDefaultZoomLevelPreference, Value(Value::Dict()));
  registry->RegisterPref(kPerHostZoomLevelsPreference, Value(Value::Dict()));
}

std::string ZoomLevelPrefsDelegate::PartitionKey(const platform::base::FilePath& partition_path) {
  constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
  constexpr uint64_t kPrime = 1099511628211ull;
  // An empty path mixes nothing and gets this value as its key. Stored levels are found by this
  // hash, so a change to the algorithm would orphan them.
  uint64_t hash = kOffsetBasis;
  auto mix = [&](uint8_t byte) {
    hash ^= byte;
    // Unsigned overflow wraps modulo 2 to the 64th, as the hash needs. The letter A mixes 0x41,
    // then 0x00; the zero byte still multiplies.
    hash *= kPrime;
  };
  for (char16_t unit : partition_path.AsUTF16Unsafe()) {
    mix(static_cast<uint8_t>(unit & 0xff));
    mix(static_cast<uint8_t>(unit >> 8));
  }
  return platform::base::NumberToString(hash);
}

ZoomLevelPrefsDelegate::ZoomLevelPrefsDelegate(platform::prefs::PrefService* prefs,
                                               const platform::base::FilePath& partition_path)
    : prefs_(prefs), partition_key_(PartitionKey(partition_path)) {}

ZoomLevelPrefsDelegate::~ZoomLevelPrefsDelegate() = default;

double ZoomLevelPrefsDelegate::GetDefaultZoomLevelPref() const {
  const Value::Dict* defaults = prefs_->GetDict(kDefaultZoomLevelPreference);
  if (!defaults) return 0;
  return defaults->FindDouble(partition_key_).value_or(0);
}

void ZoomLevelPrefsDelegate::InitHostZoomMap(HostZoomMap* host_zoom_map) {
  host_zoom_map_ = host_zoom_map;
  // Must come before the levels are restored, because they are compared with the map's default.
  host_zoom_map_->SetDefaultZoomLevel(GetDefaultZoomLevelPref());
  if (const Value::Dict* all = prefs_->GetDict(kPerHostZoomLevelsPreference)) {
    if (const Value::Dict* levels = all->FindDict(partition_key_)) {
      // A copy: cleaning up rewrites the preference.
      ExtractPerHostZoomLevels(levels->Clone());
    }
  }
  // Subscribed after loading, so restoring levels does not trigger writes of the same levels.
  subscription_ = host_zoom_map_->AddZoomLevelChangedCallback(platform::base::BindRepeating(
      &ZoomLevelPrefsDelegate::OnZoomLevelChanged, platform::base::Unretained(this)));
}

void ZoomLevelPrefsDelegate::ExtractPerHostZoomLevels(const Value::Dict& levels) {
  std::vector<std::string> to_remove;
  for (const auto& [host, value] : levels) {
    const std::optional<double> level = value.is_int() || value.is_double()
                                            ? std::optional<double>(value.GetDouble())
                                            : std::nullopt;
    // With a default of 0, a stored 1.5 is applied, while a stored 0, a string value or an empty
    // host is marked for removal.
    if (host.empty() || !level ||
        platform::content::ZoomValuesEqual(*level, host_zoom_map_->GetDefaultZoomLevel())) {
      to_remove.push_back(host);
      continue;
    }
    host_zoom_map_->SetZoomLevelForHost(host, *level);
  }
  if (to_remove.empty()) return;
  platform::prefs::ScopedDictPrefUpdate update(prefs_, kPerHostZoomLevelsPreference);
  if (Value::Dict* stored = update->FindDict(partition_key_)) {
    for (const std::string& host : to_remove) stored->Remove(host);
  }
}

void ZoomLevelPrefsDelegate::OnZoomLevelChanged(const HostZoomMap::ZoomLevelChange& change) {
  if (change.mode != HostZoomMap::ZOOM_CHANGED_FOR_HOST) return;
  platform::prefs::ScopedDictPrefUpdate update(prefs_, kPerHostZoomLevelsPreference);
  Value::Dict* levels = update->FindDict(partition_key_);
  // The first change in a partition creates its dictionary.
  if (!levels) levels = &update->Set(partition_key_, Value::Dict())->GetDict();
  // Returning to the default erases the entry, so the host follows the default again at the next
  // load.
  if (platform::content::ZoomValuesEqual(change.zoom_level, host_zoom_map_->GetDefaultZoomLevel()))
    levels->Remove(change.host);
  else
    levels->Set(change.host, change.zoom_level);
}

}  // namespace brivanel
