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
// The code points of `utf8`, repaired as UTF8ToUTF16 repairs them.
std::u32string UTF8ToUTF32(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string UTF16ToUTF8(std::u16string_view utf16);
// The longest start of `text` of at most `max_units` code units that ends
// on a code-point boundary: a surrogate pair is kept whole or dropped
// whole, never cut in two.
std::u16string_view TruncateUTF16AtCodePoint(std::u16string_view text, size_t max_units);

// True if `str` is well-formed UTF-8 (shortest forms, no surrogates, at most
// U+10FFFF). Noncharacters such as U+FFFE are scalar values and accepted.
bool IsStringUTF8(std::string_view str);
bool IsStringASCII(std::string_view str);
bool IsStringASCII(std::u16string_view str);

// ---- ASCII characters and case --------------------------------------------

// The whitespace that the trimming and splitting helpers remove.
inline constexpr std::string_view kWhitespaceASCII = " \t\n\v\f\r";
inline constexpr std::u16string_view kWhitespaceASCIIAs16 = u" \t\n\v\f\r";

constexpr bool IsAsciiWhitespace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool IsAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiAlpha(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
constexpr bool IsHexDigit(char32_t c) {
  return IsAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
template <typename Char>
concept CharType = std::same_as<Char, char> || std::same_as<Char, char16_t> ||
                   std::same_as<Char, char32_t>;
template <CharType Char>
constexpr Char ToLowerASCII(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}
template <CharType Char>
constexpr Char ToUpperASCII(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

// Only A-Z / a-z change; every other byte or unit is kept as it is.
// Whether `text` matches `pattern`, in which '*' matches any run of
// characters (none too) and every other character itself.
bool MatchPattern(std::string_view text, std::string_view pattern);

// `text` safe inside HTML text and quoted attributes: & < > " ' escaped.
std::string EscapeHtml(std::string_view text);

std::string ToLowerASCII(std::string_view str);
std::u16string ToLowerASCII(std::u16string_view str);
std::string ToUpperASCII(std::string_view str);
std::u16string ToUpperASCII(std::u16string_view str);

bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b);
bool EqualsCaseInsensitiveASCII(std::u16string_view a, std::u16string_view b);

enum class CompareCase {
  SENSITIVE,
  INSENSITIVE_ASCII,
};

bool StartsWith(std::string_view str, std::string_view prefix,
                CompareCase case_sensitivity = CompareCase::SENSITIVE);
bool StartsWith(std::u16string_view str, std::u16string_view prefix,
                CompareCase case_sensitivity = CompareCase::SENSITIVE);
bool EndsWith(std::string_view str, std::string_view suffix,
              CompareCase case_sensitivity = CompareCase::SENSITIVE);
bool EndsWith(std::u16string_view str, std::u16string_view suffix,
              CompareCase case_sensitivity = CompareCase::SENSITIVE);

// ---- Trimming ---------------------------------------------------------------

enum TrimPositions {
  TRIM_NONE = 0,
  TRIM_LEADING = 1 << 0,
  TRIM_TRAILING = 1 << 1,
  TRIM_ALL = TRIM_LEADING | TRIM_TRAILING,
};

// The results are views into the input: keep the input alive.
std::string_view TrimWhitespaceASCII(std::string_view input,
                                     TrimPositions positions = TRIM_ALL);
std::u16string_view TrimWhitespaceASCII(std::u16string_view input,
                                        TrimPositions positions = TRIM_ALL);
// Removes any of the units in `trim_chars` (a set, not a sequence).
std::string_view TrimString(std::string_view input, std::string_view trim_chars,
                            TrimPositions positions = TRIM_ALL);
std::u16string_view TrimString(std::u16string_view input,
                               std::u16string_view trim_chars,
                               TrimPositions positions = TRIM_ALL);

// ---- Splitting and joining --------------------------------------------------

enum WhitespaceHandling {
  KEEP_WHITESPACE,
  TRIM_WHITESPACE,  // ASCII whitespace is trimmed from each piece
};

enum SplitResult {
  SPLIT_WANT_ALL,       // empty pieces are kept: "a,,b" gives three
  SPLIT_WANT_NONEMPTY,  // empty pieces (after trimming) are dropped
};

// Splits at any of the units in `separators`. An empty input gives no pieces
// even with SPLIT_WANT_ALL: callers splitting lists of names want an empty
// list back, not one empty name. Otherwise N separators give N + 1 pieces.
std::vector<std::string> SplitString(std::string_view input,
                                     std::string_view separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type);
std::vector<std::u16string> SplitString(std::u16string_view input,
                                        std::u16string_view separators,
                                        WhitespaceHandling whitespace,
                                        SplitResult result_type);
// As SplitString, returning views into `input`.
std::vector<std::string_view> SplitStringPiece(std::string_view input,
                                               std::string_view separators,
                                               WhitespaceHandling whitespace,
                                               SplitResult result_type);
std::vector<std::u16string_view> SplitStringPiece(
    std::u16string_view input, std::u16string_view separators,
    WhitespaceHandling whitespace, SplitResult result_type);
// Splits at each whole occurrence of `delimiter` (which must not be empty).
std::vector<std::string> SplitStringUsingSubstr(std::string_view input,
                                                std::string_view delimiter,
                                                WhitespaceHandling whitespace,
                                                SplitResult result_type);

std::string JoinString(std::span<const std::string> parts,
                       std::string_view separator);
std::string JoinString(std::span<const std::string_view> parts,
                       std::string_view separator);
std::string JoinString(std::initializer_list<std::string_view> parts,
                       std::string_view separator);
std::u16string JoinString(std::span<const std::u16string> parts,
                          std::u16string_view separator);
std::u16string JoinString(std::initializer_list<std::u16string_view> parts,
                          std::u16string_view separator);

// ---- Replacing --------------------------------------------------------------

// Replaces every occurrence of `find_this` at or after `start_offset`,
// scanning left to right and never rescanning replaced text. Returns the
// number of replacements. An empty `find_this` replaces nothing.
size_t ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset,
                                    std::string_view find_this,
                                    std::string_view replace_with);
size_t ReplaceSubstringsAfterOffset(std::u16string* str, size_t start_offset,
                                    std::u16string_view find_this,
                                    std::u16string_view replace_with);
// Replaces the first occurrence only. Returns whether there was one.
bool ReplaceFirstSubstringAfterOffset(std::string* str, size_t start_offset,
                                      std::string_view find_this,
                                      std::string_view replace_with);

// ---- Numbers ----------------------------------------------------------------

// Strict: the whole input must be the number, in decimal, with an optional
// single leading '+' or '-' ('-' only for signed types) and nothing else, not
// even whitespace. Out-of-range values fail. On failure *output is left
// unchanged.
bool StringToInt(std::string_view input, int* output);
bool StringToInt64(std::string_view input, int64_t* output);
bool StringToUint(std::string_view input, unsigned* output);
bool StringToUint64(std::string_view input, uint64_t* output);
bool StringToSizeT(std::string_view input, size_t* output);
bool StringToInt(std::u16string_view input, int* output);
// Decimal or exponent form ("1.5", "-2e10", ".5"); no hex floats, no "inf" or
// "nan", and results that overflow to infinity fail.
bool StringToDouble(std::string_view input, double* output);

// Integers in decimal. Doubles as script turns a Number into text: the
// fewest digits that read back to the same value, in plain notation from
// 1e-7 up to 1e21 and with an exponent outside: 1.0 gives "1", 3e9
// "3000000000", 0.1 "0.1", 1e21 "1e+21", 1e-7 "1e-7". Unlike script, -0.0
// keeps its sign ("-0"); infinities and NaN give "inf", "-inf" and "nan".
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string NumberToString(T value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}
std::string NumberToString(double value);
std::u16string NumberToString16(int64_t value);

// ---- Hex --------------------------------------------------------------------

// Upper case, two digits per byte.
std::string HexEncode(std::span<const uint8_t> bytes);
std::string HexEncode(std::string_view bytes);
std::string HexEncode(const void* bytes, size_t size);
// Either case; fails on an odd length or any non-hex digit. On failure
// *output may hold the bytes decoded before the bad digit.
bool HexStringToBytes(std::string_view input, std::vector<uint8_t>* output);
bool HexStringToString(std::string_view input, std::string* output);
// An optional '-' or '+', an optional "0x"/"0X", then hex digits; the value
// must fit the type. Like StringToInt, *output is left unchanged on failure.
bool HexStringToInt(std::string_view input, int* output);
bool HexStringToUInt64(std::string_view input, uint64_t* output);

// ---- Formatting -------------------------------------------------------------

std::string StringPrintf(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
void StringAppendF(std::string* dst, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace platform::base
