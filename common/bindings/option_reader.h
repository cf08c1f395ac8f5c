// Reads the keys of one options object in order for a record converter:
// a key that is absent or does not convert leaves its field alone, and once
// script throws while a key is read (a getter, a proxy trap) nothing more is
// read, since reading on would run script with an exception pending. The
// converter then fails and the exception goes on to its caller.
#pragma once

#include <string_view>

#include "common/bindings/script_dictionary.h"

namespace brivanel {

class OptionReader {
 public:
  explicit OptionReader(const ScriptDictionary& dict) : dict_(dict) {}

  // With a presence test: true when the key's value was converted.
  template <typename T>
  bool Read(std::string_view key, T* out) {
    return Track(threw_ ? ReadResult::kThrew : dict_.Read(key, out));
  }
  // Without one: an absent key is read as undefined.
  template <typename T>
  bool ReadDirect(std::string_view key, T* out) {
    return Track(threw_ ? ReadResult::kThrew : dict_.ReadDirect(key, out));
  }

  bool threw() const { return threw_; }

 private:
  bool Track(ReadResult result) {
    if (result == ReadResult::kThrew) threw_ = true;
    return result == ReadResult::kConverted;
  }

  const ScriptDictionary& dict_;
  bool threw_ = false;
};

}  // namespace brivanel
