// String helpers shared by the whole runtime: UTF-8 / UTF-16 conversion,
// ASCII case and comparison, trimming, splitting, joining, replacing,
// number parsing and formatting, hex, and printf-style formatting.
//
// Text in the runtime is UTF-8 in std::string; script-facing text is UTF-16
// in std::u16string. The conversions never fail: ill-formed input is
// repaired with U+FFFD so that what reaches script is always well formed.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::base {

// ---- Unicode ----------------------------------------------------------------

// Ill-formed UTF-8 (stray continuation bytes, truncated or overlong
// sequences, encoded surrogates, values above U+10FFFF) becomes U+FFFD, one
// per maximal ill-formed subsequence, as the WHATWG decoder does.
std::u16string UTF8ToUTF16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string UTF16ToUTF8(std::u16string_view utf16);

// True if `str` is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF). Noncharacters such as U+FFFE are scalar values and accepted.
bool IsStringUTF8(std::string_view str);
bool IsStringASCII(std::string_view str);
bool IsStringASCII(std::u16string_view str);

}  // namespace platform::base
