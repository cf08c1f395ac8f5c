// Writing an interface message's payload field by field, and reading it
// back with a check at every field: a value, a boolean (one byte, 0 or 1),
// a length-prefixed text, an enumeration within its range. Done() tells
// whether a decoder used every byte and descriptor, so a message with
// trailing data is as bad as a short one. Interfaces extend both with their
// own field kinds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ipc/message.h"
#include "platform/ipc/payload.h"
#include "platform/ipc/scoped_fd.h"

namespace platform::ipc {

struct MessageWriter {
  Message message;

  explicit MessageWriter(uint32_t name) { message.name = name; }
  template <typename T>
  void Value(T value) {
    PutValue(&message.payload, value);
  }
  void Bool(bool value) { Value<uint8_t>(value ? 1 : 0); }
  void Text(std::string_view text) { PutBytes(&message.payload, text); }
};

struct MessageReader {
  std::span<const uint8_t> in;
  std::vector<ScopedFd>* fds;
  size_t next_fd = 0;

  MessageReader(Message& message, std::vector<ScopedFd>* fds) : in(message.payload), fds(fds) {}
  template <typename T>
  bool Value(T* value) {
    return GetValue(&in, value);
  }
  bool Bool(bool* value) {
    uint8_t byte = 0;
    if (!Value(&byte) || byte > 1) return false;
    *value = byte == 1;
    return true;
  }
  bool Text(std::string* text) { return GetBytes(&in, text); }
  template <typename E>
  bool Enum(E* value, int first, int last) {
    int32_t raw = 0;
    if (!Value(&raw) || raw < first || raw > last) return false;
    *value = static_cast<E>(raw);
    return true;
  }
  bool Done() const { return in.empty() && next_fd == fds->size(); }
};

}  // namespace platform::ipc
