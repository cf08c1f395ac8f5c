#include "platform/extensions/extension_registry.h"

#include <bit>

#include "platform/base/logging.h"

namespace platform::extensions {

ExtensionRegistry::ExtensionRegistry() = default;
ExtensionRegistry::~ExtensionRegistry() = default;

int ExtensionRegistry::IndexOf(IncludeFlag set) {
  CHECK(std::has_single_bit(static_cast<unsigned>(set)) && set <= kBlocked);
  return std::countr_zero(static_cast<unsigned>(set));
}

ExtensionSet ExtensionRegistry::GenerateInstalledExtensionsSet() const {
  ExtensionSet all;
  for (const ExtensionSet& set : sets_) all.insert(set.begin(), set.end());
  return all;
}

std::shared_ptr<const Extension> ExtensionRegistry::GetExtensionById(const std::string& id,
                                                                     int include_mask) const {
  for (int i = 0; i < 5; ++i) {
    if (!(include_mask & (1 << i))) continue;
    if (auto it = sets_[i].find(id); it != sets_[i].end()) return it->second;
  }
  return nullptr;
}

std::shared_ptr<const Extension> ExtensionRegistry::GetEnabled(const std::string& id) const {
  return GetExtensionById(id, kEnabled);
}

bool ExtensionRegistry::Add(IncludeFlag set, std::shared_ptr<const Extension> extension) {
  ExtensionSet& target = sets_[IndexOf(set)];
  const std::string id = extension->id();
  const bool fresh = !target.contains(id);
  target[id] = std::move(extension);
  return fresh;
}

bool ExtensionRegistry::Remove(IncludeFlag set, const std::string& id) {
  return sets_[IndexOf(set)].erase(id) > 0;
}

ExtensionRegistry::IncludeFlag ExtensionRegistry::StateOf(const std::string& id) const {
  for (int i = 0; i < 5; ++i)
    if (sets_[i].contains(id)) return static_cast<IncludeFlag>(1 << i);
  return kNone;
}

void ExtensionRegistry::AddObserver(ExtensionRegistryObserver* observer) {
  observers_.AddObserver(observer);
}

void ExtensionRegistry::RemoveObserver(ExtensionRegistryObserver* observer) {
  observers_.RemoveObserver(observer);
}

void ExtensionRegistry::TriggerOnLoaded(const Extension& extension) {
  for (ExtensionRegistryObserver& observer : observers_) observer.OnExtensionLoaded(extension);
}

void ExtensionRegistry::TriggerOnReady(const Extension& extension) {
  for (ExtensionRegistryObserver& observer : observers_) observer.OnExtensionReady(extension);
}

void ExtensionRegistry::TriggerOnUnloaded(const Extension& extension, UnloadedReason reason) {
  for (ExtensionRegistryObserver& observer : observers_)
    observer.OnExtensionUnloaded(extension, reason);
}

}  // namespace platform::extensions
