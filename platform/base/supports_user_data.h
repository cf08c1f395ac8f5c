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
  // Destroys all the data now, rather than after the owner's own members:
  // an owner calls it first in its destructor when its data may reach back
  // into it (an observer removing itself from the owner's list). Data
  // destroyed meanwhile finds none of the others.
  void ClearAllUserData() {
    std::map<const void*, std::unique_ptr<Data>> data;
    data.swap(user_data_);
    data.clear();
  }

 private:
  std::map<const void*, std::unique_ptr<Data>> user_data_;
};

}  // namespace platform::base
