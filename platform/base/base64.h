// Base64 with the standard alphabet (RFC 4648 section 4).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::base {

// Always padded with '=' to a multiple of four characters.
std::string Base64Encode(std::span<const uint8_t> input);
std::string Base64Encode(std::string_view input);

// Strict: only the standard alphabet, padded to a multiple of four, '=' only
// at the end, no whitespace, and the unused low bits of the last character
// zero, so that every byte string has exactly one accepted encoding. On
// failure *output is left unchanged.
bool Base64Decode(std::string_view input, std::string* output);
std::optional<std::vector<uint8_t>> Base64DecodeToBytes(std::string_view input);

}  // namespace platform::base
