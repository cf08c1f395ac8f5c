// Arbitrary data attached to a platform object under a key, owned by it.
#pragma once

#include <map>
#include <memory>

namespace platform::base {

class SupportsUserData {
 public:
  class Data {
   public:
    virtual ~Data() = default;
  };

  SupportsUserData() = default;
  virtual ~SupportsUserData() = default;
  SupportsUserData(const SupportsUserData&) = delete;
  SupportsUserData& operator=(const SupportsUserData&) = delete;

  // The data under `key` (any address used as a unique key), or null.
  Data* GetUserData(const void* key) const {
    auto it = user_data_.find(key);
    return it == user_data_.end() ? nullptr : it->second.get();
  }
  // Replaces whatever was stored under `key`; null removes it.
  void SetUserData(const void* key, std::unique_ptr<Data> data) {
    if (data)
      user_data_[key] = std::move(data);
    else
      user_data_.erase(key);
  }
  void RemoveUserData(const void* key) { user_data_.erase(key); }

 private:
  std::map<const void*, std::unique_ptr<Data>> user_data_;
};

}  // namespace platform::base
