// A 128-bit value that cannot be guessed: an identifier that may be handed
// to less trusted code (a partition name, a request's id) without letting
// it forge another. The bits come from the kernel's random source.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::base {

class UnguessableToken {
 public:
  // The null token (all bits 0): not a token, a placeholder.
  constexpr UnguessableToken() = default;
  // A new token: 128 bits from getrandom(2); never the null token.
  static UnguessableToken Create();
  // The token with these halves; nothing for 0, 0 (a deserialised null
  // token must not pass for a real one).
  static std::optional<UnguessableToken> Deserialize(uint64_t high, uint64_t low);
  // The token of 32 hexadecimal digits (either letter case).
  static std::optional<UnguessableToken> FromString(std::string_view text);

  uint64_t GetHighForSerialization() const { return high_; }
  uint64_t GetLowForSerialization() const { return low_; }
  bool is_empty() const { return high_ == 0 && low_ == 0; }
  explicit operator bool() const { return !is_empty(); }

  // 32 upper-case hexadecimal digits, the high half first.
  std::string ToString() const;

  friend constexpr auto operator<=>(const UnguessableToken&, const UnguessableToken&) = default;

 private:
  constexpr UnguessableToken(uint64_t high, uint64_t low) : high_(high), low_(low) {}

  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

}  // namespace platform::base

template <>
struct std::hash<platform::base::UnguessableToken> {
  size_t operator()(const platform::base::UnguessableToken& token) const {
    // The bits are random already: mixing the halves is enough.
    return static_cast<size_t>(token.GetHighForSerialization() ^
                               (token.GetLowForSerialization() * 0x9E3779B97F4A7C15ull));
  }
};
