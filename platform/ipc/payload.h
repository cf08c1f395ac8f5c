// Writing and reading the fields of a message payload: integers in the
// machine's own byte order (both ends are the same executable) and byte
// runs counted by a u32. Every read checks that the bytes are there and
// advances past what it read.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ipc {

template <typename T>
void PutValue(std::vector<uint8_t>* out, T value) {
  const size_t at = out->size();
  out->resize(at + sizeof(T));
  std::memcpy(out->data() + at, &value, sizeof(T));
}

template <typename T>
bool GetValue(std::span<const uint8_t>* in, T* value) {
  if (in->size() < sizeof(T)) return false;
  std::memcpy(value, in->data(), sizeof(T));
  *in = in->subspan(sizeof(T));
  return true;
}

// A u32 count, then the bytes.
inline void PutBytes(std::vector<uint8_t>* out, std::span<const uint8_t> bytes) {
  PutValue<uint32_t>(out, static_cast<uint32_t>(bytes.size()));
  out->insert(out->end(), bytes.begin(), bytes.end());
}
inline void PutBytes(std::vector<uint8_t>* out, std::string_view text) {
  PutBytes(out, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size()));
}

// The bytes of a counted run, viewed in place.
inline bool GetBytes(std::span<const uint8_t>* in, std::span<const uint8_t>* bytes) {
  uint32_t size = 0;
  if (!GetValue(in, &size) || in->size() < size) return false;
  *bytes = in->first(size);
  *in = in->subspan(size);
  return true;
}
inline bool GetBytes(std::span<const uint8_t>* in, std::vector<uint8_t>* bytes) {
  std::span<const uint8_t> view;
  if (!GetBytes(in, &view)) return false;
  bytes->assign(view.begin(), view.end());
  return true;
}
inline bool GetBytes(std::span<const uint8_t>* in, std::string* text) {
  std::span<const uint8_t> view;
  if (!GetBytes(in, &view)) return false;
  text->assign(reinterpret_cast<const char*>(view.data()), view.size());
  return true;
}

}  // namespace platform::ipc
