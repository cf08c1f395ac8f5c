// Preference stores: where a preference service reads and writes values.
// A store maps preference names to values; the in-memory store keeps them
// for the life of the process (the command-line store is one).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/values.h"

namespace platform::prefs {

// No flag is defined yet; the parameter keeps the stores' calls in the form
// their users write them.
inline constexpr uint32_t kDefaultPrefWriteFlags = 0;

class PrefStore {
 public:
  virtual ~PrefStore() = default;

  // Null when the store has no value under `name`.
  virtual const base::Value* GetValue(std::string_view name) const = 0;
  virtual void SetValue(std::string_view name, base::Value value, uint32_t flags) = 0;
  virtual void RemoveValue(std::string_view name, uint32_t flags) = 0;
};

// A store a preference service writes its changes to: the user's layer.
class PersistentPrefStore : public PrefStore {
 public:
  // Hands what the store has pending to wherever it keeps it; nothing for a
  // store that keeps nothing outside memory.
  virtual void CommitPendingWrite() {}
};

class InMemoryPrefStore : public PrefStore {
 public:
  InMemoryPrefStore();
  ~InMemoryPrefStore() override;

  const base::Value* GetValue(std::string_view name) const override;
  void SetValue(std::string_view name, base::Value value, uint32_t flags) override;
  void RemoveValue(std::string_view name, uint32_t flags) override;

 private:
  std::map<std::string, base::Value, std::less<>> values_;
};

// A user layer that never leaves memory: the preferences of a session that
// must write nothing to disk start from it, empty.
class InMemoryPersistentPrefStore : public PersistentPrefStore {
 public:
  InMemoryPersistentPrefStore();
  ~InMemoryPersistentPrefStore() override;

  const base::Value* GetValue(std::string_view name) const override;
  void SetValue(std::string_view name, base::Value value, uint32_t flags) override;
  void RemoveValue(std::string_view name, uint32_t flags) override;

 private:
  InMemoryPrefStore values_;
};

}  // namespace platform::prefs
