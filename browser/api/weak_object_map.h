// A map from an id to a weak handle of a script object: an entry removes
// itself when its object is collected. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <v8-forward.h>
#include <v8-persistent-handle.h>

namespace brivanel {

class WeakObjectMap {
 public:
  WeakObjectMap();
  ~WeakObjectMap();
  WeakObjectMap(const WeakObjectMap&) = delete;
  WeakObjectMap& operator=(const WeakObjectMap&) = delete;

  // Replaces an entry of the same id.
  void Set(v8::Isolate* isolate, int32_t id, v8::Local<v8::Object> object);
  // Nothing when absent.
  void Remove(int32_t id);
  // Every entry goes.
  void Clear() { entries_.clear(); }
  // The live object of `id`, or empty.
  v8::MaybeLocal<v8::Object> Get(v8::Isolate* isolate, int32_t id) const;
  bool Has(int32_t id) const { return entries_.count(id) != 0; }
  // Every object, in the map's own order.
  std::vector<v8::Local<v8::Object>> Values(v8::Isolate* isolate) const;
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    WeakObjectMap* map = nullptr;
    int32_t id = 0;
    v8::Global<v8::Object> handle;
  };
  static void OnCollected(const v8::WeakCallbackInfo<Entry>& data);

  std::unordered_map<int32_t, std::unique_ptr<Entry>> entries_;
};

}  // namespace brivanel
