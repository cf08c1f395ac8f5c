// The preferences of one scope (the browser's local state, a session's
// preferences): registered names with defaults, read through the stores in
// precedence order (command line, then the user's store, then the
// default), written to the user's store.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/values.h"
#include "platform/prefs/json_pref_store.h"
#include "platform/prefs/pref_store.h"

namespace platform::prefs {

class PrefRegistry {
 public:
  PrefRegistry();
  ~PrefRegistry();

  void RegisterPref(std::string_view name, base::Value default_value);
  // Null for a name that was never registered.
  const base::Value* GetDefault(std::string_view name) const;

 private:
  std::map<std::string, base::Value, std::less<>> defaults_;
};

class PrefService {
 public:
  PrefService(std::unique_ptr<PrefRegistry> registry, std::shared_ptr<JsonPrefStore> user_store,
              std::shared_ptr<PrefStore> command_line_store);
  ~PrefService();
  PrefService(const PrefService&) = delete;
  PrefService& operator=(const PrefService&) = delete;

  // The value that holds for a registered name; null for other names.
  const base::Value* GetValue(std::string_view name) const;
  // Writes to the user's store; ignored (and logged) for unregistered names.
  void Set(std::string_view name, base::Value value);
  void CommitPendingWrite();

  JsonPrefStore* user_store() const { return user_store_.get(); }
  PrefStore* command_line_store() const { return command_line_store_.get(); }

 private:
  std::unique_ptr<PrefRegistry> registry_;
  std::shared_ptr<JsonPrefStore> user_store_;
  std::shared_ptr<PrefStore> command_line_store_;
};

}  // namespace platform::prefs
