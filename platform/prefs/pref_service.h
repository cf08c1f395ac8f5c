// The preferences of one scope (the browser's local state, a session's
// preferences): registered names with defaults, read through the stores in
// precedence order (command line, then the layer above the user's store,
// then the user's store, then the default), written to the user's store.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/callback.h"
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
  // `overlay` (may be null) is read before the user's store and never
  // written by the service: values someone put there for this process only.
  PrefService(std::unique_ptr<PrefRegistry> registry,
              std::shared_ptr<PersistentPrefStore> user_store,
              std::shared_ptr<PrefStore> command_line_store,
              std::shared_ptr<PrefStore> overlay = nullptr);
  ~PrefService();
  PrefService(const PrefService&) = delete;
  PrefService& operator=(const PrefService&) = delete;

  // The value that holds for a registered name; null for other names.
  const base::Value* GetValue(std::string_view name) const;
  // Typed reads: a value of another kind (a hand-edited file, say) reads as
  // the empty text / null.
  std::string GetString(std::string_view name) const;
  const base::Value::Dict* GetDict(std::string_view name) const;
  // Writes to the user's store; ignored (and logged) for unregistered names.
  // Observers of `name` run afterwards.
  void Set(std::string_view name, base::Value value);
  void CommitPendingWrite();

  // Runs `observer` after each Set of `name` (the value may be unchanged).
  // The id removes it again.
  int AddObserver(std::string_view name, base::RepeatingClosure observer);
  void RemoveObserver(int id);

  PersistentPrefStore* user_store() const { return user_store_.get(); }
  PrefStore* command_line_store() const { return command_line_store_.get(); }
  PrefStore* overlay() const { return overlay_.get(); }

 private:
  struct Observer {
    std::string name;
    base::RepeatingClosure closure;
  };

  std::unique_ptr<PrefRegistry> registry_;
  std::shared_ptr<PersistentPrefStore> user_store_;
  std::shared_ptr<PrefStore> command_line_store_;
  std::shared_ptr<PrefStore> overlay_;
  std::map<int, Observer> observers_;
  int next_observer_id_ = 1;
};

// A change of one dictionary preference: Get() gives a copy of its value
// (the default when none is stored) to change in place; the whole
// dictionary is written back once, when the update ends.
class ScopedDictPrefUpdate {
 public:
  ScopedDictPrefUpdate(PrefService* service, std::string_view name);
  ~ScopedDictPrefUpdate();
  ScopedDictPrefUpdate(const ScopedDictPrefUpdate&) = delete;
  ScopedDictPrefUpdate& operator=(const ScopedDictPrefUpdate&) = delete;

  base::Value::Dict& Get() { return dict_; }
  base::Value::Dict* operator->() { return &dict_; }

 private:
  PrefService* const service_;
  const std::string name_;
  base::Value::Dict dict_;
};

}  // namespace platform::prefs
