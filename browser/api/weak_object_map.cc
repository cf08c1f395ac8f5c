/*
 * Looks up script objects by id without keeping them alive: Set stores a weak handle, and when V8
 * collects the object, OnCollected erases its entry. Get and Values skip empty handles and create
 * local ones, so their caller needs an open handle scope.
 */
#include "browser/api/weak_object_map.h"

#include <v8.h>

namespace brivanel {

WeakObjectMap::WeakObjectMap() { entries_.max_load_factor(1.0f); }

WeakObjectMap::~WeakObjectMap() {
  // No callback may reach a map that is gone.
  for (auto& [id, entry] : entries_) entry->handle.ClearWeak();
}

void WeakObjectMap::Set(v8::Isolate* isolate, int32_t id, v8::Local<v8::Object> object) {
  // The old entry goes first, with its weak callback: callbacks erase by id, so a late one would
  // take the new entry.
  Remove(id);
  auto entry = std::make_unique<Entry>();
  entry->map = this;
  entry->id = id;
  entry->handle.Reset(isolate, object);
  // The callback keeps the entry's address, which a rehash doesn't move because the map holds
  // entries by unique_ptr.
  entry->handle.SetWeak(entry.get(), &WeakObjectMap::OnCollected,
                        v8::WeakCallbackType::kParameter);
  entries_[id] = std::move(entry);
}

void WeakObjectMap::Remove(int32_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  it->second->handle.ClearWeak();
  it->second->handle.Reset();
  entries_.erase(it);
}

v8::MaybeLocal<v8::Object> WeakObjectMap::Get(v8::Isolate* isolate, int32_t id) const {
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second->handle.IsEmpty()) return {};
  return it->second->handle.Get(isolate);
}

std::vector<v8::Local<v8::Object>> WeakObjectMap::Values(v8::Isolate* isolate) const {
  std::vector<v8::Local<v8::Object>> values;
  values.reserve(entries_.size());
  for (const auto& [id, entry] : entries_) {
    if (!entry->handle.IsEmpty()) values.push_back(entry->handle.Get(isolate));
  }
  return values;
}

void WeakObjectMap::OnCollected(const v8::WeakCallbackInfo<Entry>& data) {
  Entry* entry = data.GetParameter();
  // Erasing frees the entry and with it the handle, as the first pass must.
  entry->map->entries_.erase(entry->id);
}

}  // namespace brivanel
