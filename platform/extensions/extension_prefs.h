// What a context keeps of each extension in its preferences, under one
// dictionary by extension id: enabled or disabled with the reasons, the
// install record, the file-access grant. UI thread.
#pragma once

#include <string>

#include "platform/base/time.h"

namespace platform::prefs {
class PrefRegistry;
class PrefService;
}  // namespace platform::prefs

namespace platform::extensions {

// Disable reasons (bits).
enum DisableReason : int {
  kDisableNone = 0,
  kDisableUserAction = 1 << 0,
  kDisablePermissionsIncrease = 1 << 1,
  kDisableReload = 1 << 2,
};

class ExtensionPrefs {
 public:
  static void RegisterPrefs(prefs::PrefRegistry* registry);

  explicit ExtensionPrefs(prefs::PrefService* prefs) : prefs_(prefs) {}

  bool IsExtensionDisabled(const std::string& id) const;
  int GetDisableReasons(const std::string& id) const;
  void AddDisableReason(const std::string& id, DisableReason reason);
  void RemoveDisableReason(const std::string& id, DisableReason reason);
  // Enabled again, with no reasons left.
  void SetExtensionEnabled(const std::string& id);
  // The install record: the time's microseconds since 1601-01-01 UTC as a
  // decimal string.
  void SetInstallTime(const std::string& id, base::Time time);
  bool AllowFileAccess(const std::string& id) const;
  void SetAllowFileAccess(const std::string& id, bool allow);
  // Everything kept of the extension goes.
  void DeleteExtensionPrefs(const std::string& id);

 private:
  prefs::PrefService* prefs_;
};

}  // namespace platform::extensions
