// An HTTP version: major and minor numbers, packed as one 32-bit value
// (major in the upper 16 bits) where a single number is needed.
#pragma once

#include <compare>
#include <cstdint>

namespace platform::net {

class HttpVersion {
 public:
  constexpr HttpVersion() = default;
  constexpr HttpVersion(uint16_t major, uint16_t minor)
      : value_(static_cast<uint32_t>(major) << 16 | minor) {}
  static constexpr HttpVersion FromPacked(uint32_t packed) {
    return HttpVersion(static_cast<uint16_t>(packed >> 16), static_cast<uint16_t>(packed));
  }

  constexpr uint16_t major_value() const { return static_cast<uint16_t>(value_ >> 16); }
  constexpr uint16_t minor_value() const { return static_cast<uint16_t>(value_ & 0xFFFF); }
  constexpr uint32_t packed() const { return value_; }
  // Version 0.0: not known.
  constexpr bool IsValid() const { return value_ != 0; }

  friend constexpr auto operator<=>(const HttpVersion&, const HttpVersion&) = default;

 private:
  uint32_t value_ = 0;
};

}  // namespace platform::net
