/*
 * Makes 128-bit tokens from kernel random bytes and converts them to and from text or a pair of
 * 64-bit halves. FromString() goes through Deserialize(), so the null token is refused in both
 * forms. ToString() writes the digit order that FromString() reads, so a non-null token survives
 * the round trip.
 */
#include "platform/base/unguessable_token.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace platform::base {

UnguessableToken UnguessableToken::Create() {
  uint64_t halves[2] = {0, 0};
  do {
    auto* out = reinterpret_cast<unsigned char*>(halves);
    size_t filled = 0;
    // getrandom() may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from `filled` until both halves are complete.
    while (filled < sizeof(halves)) {
      ssize_t got = getrandom(out + filled, sizeof(halves) - filled, 0);
      if (got < 0) {
        // Without random bits a token could be guessed: never hand one out.
        CHECK(errno == EINTR) << "getrandom: " << std::strerror(errno);
        continue;
      }
      filled += static_cast<size_t>(got);
    }
  } while (halves[0] == 0 && halves[1] == 0);
  return UnguessableToken(halves[0], halves[1]);
}

std::optional<UnguessableToken> UnguessableToken::Deserialize(uint64_t high, uint64_t low) {
  if (high == 0 && low == 0) return std::nullopt;
  return UnguessableToken(high, low);
}

std::optional<UnguessableToken> UnguessableToken::FromString(std::string_view text) {
  if (text.size() != 32) return std::nullopt;
  uint64_t halves[2] = {0, 0};
  for (size_t i = 0; i < 32; ++i) {
    char c = text[i];
    if (!IsHexDigit(static_cast<unsigned char>(c))) return std::nullopt;
    int digit = IsAsciiDigit(static_cast<unsigned char>(c)) ? c - '0'
                                                            : ToLowerASCII(c) - 'a' + 10;
    // Digits 0 to 15 build the high half and 16 to 31 the low; each shifts the earlier ones up
    // four bits, so "1A" gives 0x1 and then 0x1A.
    halves[i / 16] = halves[i / 16] << 4 | static_cast<uint64_t>(digit);
  }
  return Deserialize(halves[0], halves[1]);
}

std::string UnguessableToken::ToString() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    text[15 - i] = kHex[(high_ >> (4 * i)) & 0xF];
    text[31 - i] = kHex[(low_ >> (4 * i)) & 0xF];
  }
  return text;
}

}  // namespace platform::base
