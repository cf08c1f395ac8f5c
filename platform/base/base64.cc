/*
 * Converts between bytes and padded Base64 text using the alphabet for encoding and its inverse,
 * built at compile time, for decoding. Both public encoders share Encode, and both decoders share
 * the Decode template, instantiated for the container each one fills. Decode builds its result in
 * a local container and swaps it out only on success.
 */
#include "platform/base/base64.h"

#include <array>

namespace platform::base {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps 'A' to 0 and '/' to 63; bytes outside the alphabet, '=' among them, stay at -1.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  for (auto& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) {
    table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  }
  return table;
}
constexpr std::array<int8_t, 256> kDecode = MakeDecodeTable();

std::string Encode(const uint8_t* data, size_t size) {
  std::string out;
  // Rounds up to whole groups of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    uint32_t n = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  if (size - i == 1) {
    // The missing bytes count as zero, so the second character's low four bits are zero, as Decode
    // demands. The byte 0x4D gives indexes 19 and 16, hence "TQ==".
    uint32_t n = uint32_t{data[i]} << 16;
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.append("==");
  } else if (size - i == 2) {
    uint32_t n = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8;
    out.push_back(kAlphabet[n >> 18]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back('=');
  }
  return out;
}

template <typename Container>
bool Decode(std::string_view input, Container* out) {
  if (input.size() % 4 != 0) return false;
  size_t padding = 0;
  if (!input.empty() && input.back() == '=') {
    ++padding;
    // The size is a nonzero multiple of four here, so the index cannot wrap.
    if (input[input.size() - 2] == '=') ++padding;
  }
  // Any other '=' lies among the data characters and fails below.
  Container decoded;
  // An upper bound: eight characters ending in "==" reserve 6 bytes but yield 4.
  decoded.reserve(input.size() / 4 * 3);
  const size_t data_chars = input.size() - padding;
  uint32_t bits = 0;
  int bit_count = 0;
  for (size_t i = 0; i < data_chars; ++i) {
    // The cast matters where char is signed: a byte above 127 would otherwise become a negative
    // index.
    int8_t v = kDecode[static_cast<uint8_t>(input[i])];
    if (v < 0) return false;  // whitespace, '=' in the middle, foreign bytes
    // Bits already output are not cleared; they shift up and off the top of the word, and at most
    // the low 12 are still pending.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      decoded.push_back(
          static_cast<typename Container::value_type>((bits >> bit_count) & 0xFF));
    }
  }
  // Left over: 0 bits for no padding, 4 for "==", 2 for "=". They must be
  // zero, or two inputs would decode to the same bytes.
  if (bits & ((1u << bit_count) - 1)) return false;
  out->swap(decoded);
  return true;
}

}  // namespace

std::string Base64Encode(std::span<const uint8_t> input) {
  return Encode(input.data(), input.size());
}

std::string Base64Encode(std::string_view input) {
  return Encode(reinterpret_cast<const uint8_t*>(input.data()), input.size());
}

bool Base64Decode(std::string_view input, std::string* output) {
  return Decode(input, output);
}

std::optional<std::vector<uint8_t>> Base64DecodeToBytes(std::string_view input) {
  std::vector<uint8_t> bytes;
  if (!Decode(input, &bytes)) return std::nullopt;
  return bytes;
}

}  // namespace platform::base
