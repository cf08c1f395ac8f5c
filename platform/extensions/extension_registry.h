// The extensions a context has installed, by state (enabled, disabled,
// terminated, block-listed, blocked), and the observers that hear them
// load, become ready and unload. UI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/observer_list.h"
#include "platform/extensions/extension.h"

namespace platform::extensions {

// Why an extension left the enabled set.
enum class UnloadedReason : int {
  kUndefined = 0,
  kDisable = 1,
  kUpdate = 2,
  kUninstall = 3,
  kTerminate = 4,
  kBlocklist = 5,
  kProfileShutdown = 6,
  kLockAll = 7,
  kMigratedToComponent = 8,
};

// By id, in id order.
using ExtensionSet = std::map<std::string, std::shared_ptr<const Extension>>;

class ExtensionRegistryObserver {
 public:
  virtual ~ExtensionRegistryObserver() = default;
  virtual void OnExtensionLoaded(const Extension& extension) {}
  virtual void OnExtensionReady(const Extension& extension) {}
  virtual void OnExtensionUnloaded(const Extension& extension, UnloadedReason reason) {}
};

class ExtensionRegistry {
 public:
  enum IncludeFlag : int {
    kNone = 0,
    kEnabled = 1 << 0,
    kDisabled = 1 << 1,
    kTerminated = 1 << 2,
    kBlocklisted = 1 << 3,
    kBlocked = 1 << 4,
    kEverything = (1 << 5) - 1,
  };

  ExtensionRegistry();
  ~ExtensionRegistry();
  ExtensionRegistry(const ExtensionRegistry&) = delete;
  ExtensionRegistry& operator=(const ExtensionRegistry&) = delete;

  const ExtensionSet& enabled_extensions() const { return sets_[0]; }
  const ExtensionSet& disabled_extensions() const { return sets_[1]; }
  const ExtensionSet& terminated_extensions() const { return sets_[2]; }
  const ExtensionSet& blocklisted_extensions() const { return sets_[3]; }
  const ExtensionSet& blocked_extensions() const { return sets_[4]; }

  // Every installed extension (all five sets), in id order.
  ExtensionSet GenerateInstalledExtensionsSet() const;
  // The extension of `id` in one of the sets `include_mask` names, or null.
  std::shared_ptr<const Extension> GetExtensionById(const std::string& id, int include_mask) const;
  // The enabled extension of `id`, or null.
  std::shared_ptr<const Extension> GetEnabled(const std::string& id) const;

  // Each Add replaces an extension of the same id in that set and answers
  // whether there was none; each Remove whether there was one.
  bool Add(IncludeFlag set, std::shared_ptr<const Extension> extension);
  bool Remove(IncludeFlag set, const std::string& id);
  // The one set the extension is in (kNone: none).
  IncludeFlag StateOf(const std::string& id) const;

  void AddObserver(ExtensionRegistryObserver* observer);
  void RemoveObserver(ExtensionRegistryObserver* observer);
  void TriggerOnLoaded(const Extension& extension);
  void TriggerOnReady(const Extension& extension);
  void TriggerOnUnloaded(const Extension& extension, UnloadedReason reason);

 private:
  static int IndexOf(IncludeFlag set);
  ExtensionSet sets_[5];
  base::ObserverList<ExtensionRegistryObserver> observers_;
};

}  // namespace platform::extensions
