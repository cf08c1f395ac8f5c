/*
 * Converts, compares, cuts up, rewrites and formats text, and turns numbers and bytes into text
 * and back. The UTF-8 readers share one decoder, which moves the caller's position forward, while
 * paired char and char16_t overloads forward to common templates such as TrimT, SplitT and
 * ReplaceT. Splitting works on views throughout and copies the pieces at the very end, when the
 * caller asked for owned strings. The decimal and hex integer parsers meet in ParseInteger, and
 * the printf-style functions in AppendV. Nothing is kept between calls, so the results depend on
 * the arguments alone; a returned view points into the caller's storage.
 */
#include "platform/base/strings.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <system_error>

namespace platform::base {
namespace {

// Stands in for ill-formed input in both directions: bad UTF-8 sequences and unpaired surrogates.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from `s` at `*pos`, advancing `*pos` past it. On an
// ill-formed sequence returns kReplacement and advances past its maximal
// subpart only, so that the next well-formed character is not swallowed.
// `*valid` tells a genuine U+FFFD in the input from a repair.
char32_t DecodeUTF8(std::string_view s, size_t* pos, bool* valid) {
  // Plain char may be signed, in which case bytes from 0x80 up would be negative and fail the
  // range tests below; hence the cast.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  // The caller guarantees *pos < s.size(): the lead byte is read without a check.
  const uint8_t lead = byte(*pos);
  // Consuming the lead byte before any test means that each call advances by at least one, so the
  // callers' loops end on any input.
  ++*pos;
  *valid = true;
  if (lead < 0x80) return lead;

  int needed;
  char32_t cp;
  // The range allowed for the second byte rules out overlong forms,
  // surrogates and values past U+10FFFF in one place.
  uint8_t lower = 0x80, upper = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII. They fall to
  // the last branch, as do stray continuation bytes and 0xF5 and above.
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    cp = lead & 0x0F;
    // Three-byte values below U+0800 have a shorter form, so after 0xE0 the second byte must be at
    // least 0xA0.
    if (lead == 0xE0) lower = 0xA0;
    // 0xED followed by 0xA0 or more would encode a surrogate, U+D800 to U+DFFF.
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    cp = lead & 0x07;
    // A second byte below 0x90 would give a value under U+10000, which fits in three bytes.
    if (lead == 0xF0) lower = 0x90;
    // A second byte above 0x8F would go past U+10FFFF.
    if (lead == 0xF4) upper = 0x8F;
  } else {
    *valid = false;
    return kReplacement;
  }
  for (int i = 0; i < needed; ++i) {
    // The refused byte is not consumed, so the next call takes it as a lead byte. For E2 82 41 the
    // first two bytes give one U+FFFD and 41 is then read as 'A'.
    if (*pos >= s.size() || byte(*pos) < lower || byte(*pos) > upper) {
      *valid = false;
      return kReplacement;
    }
    // Each continuation byte adds six bits. For E2 82 AC, cp goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (byte(*pos) & 0x3F);
    ++*pos;
    // The narrowed range applies to the second byte alone; later ones may be anything from 0x80 to
    // 0xBF.
    lower = 0x80;
    upper = 0xBF;
  }
  return cp;
}

// Writes the shortest form, chosen by the size of `cp`. It does not look for surrogates:
// UTF16ToUTF8 has to replace unpaired ones before calling.
void AppendUTF8(char32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsLeadSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsTrailSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::u16string UTF8ToUTF16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input: one to three bytes become one unit, four bytes become two, and a repair
  // uses up at least one byte for its single unit.
  out.reserve(utf8.size());
  size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) {
    // `valid` is ignored here, since the decoder has already put U+FFFD in place of whatever was
    // ill-formed.
    char32_t cp = DecodeUTF8(utf8, &pos, &valid);
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // Above U+FFFF the value less 0x10000 has 20 bits, split ten and ten over a surrogate pair.
      // U+1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

std::u32string UTF8ToUTF32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) out.push_back(DecodeUTF8(utf8, &pos, &valid));
  return out;
}

std::string UTF16ToUTF8(std::u16string_view utf16) {
  std::string out;
  // An estimate, not a bound: a unit can need three bytes, and the string then grows as usual.
  out.reserve(utf16.size() * 3 / 2);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char16_t c = utf16[i];
    char32_t cp = c;
    // The bounds test must come before the look at the next unit; a lead surrogate at the very end
    // falls through to the repair below.
    if (IsLeadSurrogate(c) && i + 1 < utf16.size() &&
        IsTrailSurrogate(utf16[i + 1])) {
      // The reverse of the split in UTF8ToUTF16: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      cp = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      // The trail surrogate is used up here; without this step the loop would meet it again and
      // append a U+FFFD for it.
      ++i;
    } else if (IsLeadSurrogate(c) || IsTrailSurrogate(c)) {
      cp = kReplacement;
    }
    AppendUTF8(cp, &out);
  }
  return out;
}

bool IsStringUTF8(std::string_view str) {
  size_t pos = 0;
  bool valid;
  while (pos < str.size()) {
    // ASCII bytes are valid on their own, so they skip the decoder; the answer would be the same
    // without this shortcut.
    if (static_cast<uint8_t>(str[pos]) < 0x80) {
      ++pos;
      continue;
    }
    DecodeUTF8(str, &pos, &valid);
    // The flag decides, not the decoded value, because a U+FFFD properly encoded in the input is
    // well formed.
    if (!valid) return false;
  }
  return true;
}

bool IsStringASCII(std::string_view str) {
  for (char c : str) {
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  }
  return true;
}

bool IsStringASCII(std::u16string_view str) {
  for (char16_t c : str) {
    if (c >= 0x80) return false;
  }
  return true;
}

// ---- Case -------------------------------------------------------------------

namespace {

// Copies the text and maps it unit by unit, so the length never changes. Mapping UTF-8 bytes this
// way is sound because the bytes of a multi-byte character are all 0x80 or above, which the ASCII
// maps leave alone.
template <typename Char>
std::basic_string<Char> MapASCII(std::basic_string_view<Char> str,
                                 Char (*map)(Char)) {
  std::basic_string<Char> out(str);
  for (Char& c : out) c = map(c);
  return out;
}

// Folds A-Z alone, so units outside ASCII have to be identical. Lengths are compared first, which
// also keeps the index into `b` in range.
template <typename Char>
bool EqualsCaseInsensitiveT(std::basic_string_view<Char> a,
                            std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  }
  return true;
}

// Lets StartsWith and EndsWith share one comparison; both pass pieces already cut to equal length.
template <typename Char>
bool EqualsWithCase(std::basic_string_view<Char> a,
                    std::basic_string_view<Char> b, CompareCase mode) {
  return mode == CompareCase::SENSITIVE ? a == b
                                        : EqualsCaseInsensitiveT(a, b);
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Works in a single pass over the source, so the '&' of an entity just written is not escaped
  // again. Bytes of multi-byte characters match no case and are copied as they are.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Greedy matching that remembers just the latest '*': `star` is its place in the pattern and
// `mark` the place in the text up to which it has swallowed characters. Going back to an earlier
// '*' cannot help, since the latest one can absorb the same text. The time is at worst in
// proportion to the product of the two lengths.
bool MatchPattern(std::string_view text, std::string_view pattern) {
  size_t t = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // Tested before the literal comparison, so a '*' in the pattern stays a wildcard even where
    // the text itself has a '*'.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' takes one more character and matching resumes just after it.
      // With "abcbd" and "a*bd", the 'b' at 1 matches but 'c' is not 'd'; the retries move `mark`
      // to 2 and then 3, where "bd" fits.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // With the text used up, whatever is left of the pattern may be only stars. An empty pattern
  // therefore matches only an empty text.
  return p == pattern.size();
}

std::string ToLowerASCII(std::string_view str) {
  return MapASCII<char>(str, &ToLowerASCII<char>);
}
std::u16string ToLowerASCII(std::u16string_view str) {
  return MapASCII<char16_t>(str, &ToLowerASCII<char16_t>);
}
std::string ToUpperASCII(std::string_view str) {
  return MapASCII<char>(str, &ToUpperASCII<char>);
}
std::u16string ToUpperASCII(std::u16string_view str) {
  return MapASCII<char16_t>(str, &ToUpperASCII<char16_t>);
}

bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b) {
  return EqualsCaseInsensitiveT(a, b);
}
bool EqualsCaseInsensitiveASCII(std::u16string_view a, std::u16string_view b) {
  return EqualsCaseInsensitiveT(a, b);
}

bool StartsWith(std::string_view str, std::string_view prefix,
                CompareCase mode) {
  // An empty prefix matches every string, as does an empty suffix in EndsWith.
  return str.size() >= prefix.size() &&
         EqualsWithCase(str.substr(0, prefix.size()), prefix, mode);
}
bool StartsWith(std::u16string_view str, std::u16string_view prefix,
                CompareCase mode) {
  return str.size() >= prefix.size() &&
         EqualsWithCase(str.substr(0, prefix.size()), prefix, mode);
}
bool EndsWith(std::string_view str, std::string_view suffix, CompareCase mode) {
  // The size test has to come first: with a longer suffix the unsigned subtraction would wrap and
  // substr would throw.
  return str.size() >= suffix.size() &&
         EqualsWithCase(str.substr(str.size() - suffix.size()), suffix, mode);
}
bool EndsWith(std::u16string_view str, std::u16string_view suffix,
              CompareCase mode) {
  return str.size() >= suffix.size() &&
         EqualsWithCase(str.substr(str.size() - suffix.size()), suffix, mode);
}

// ---- Trimming ---------------------------------------------------------------

namespace {

// Moves two indices inward and copies nothing; the result is a view into `input`. If every unit is
// in `chars`, the leading pass brings `begin` up to `end`, the trailing pass stops at once, and
// the view is empty.
template <typename Char>
std::basic_string_view<Char> TrimT(std::basic_string_view<Char> input,
                                   std::basic_string_view<Char> chars,
                                   TrimPositions positions) {
  size_t begin = 0;
  size_t end = input.size();
  if (positions & TRIM_LEADING) {
    while (begin < end && chars.find(input[begin]) != chars.npos) ++begin;
  }
  if (positions & TRIM_TRAILING) {
    while (end > begin && chars.find(input[end - 1]) != chars.npos) --end;
  }
  return input.substr(begin, end - begin);
}

}  // namespace

std::string_view TrimWhitespaceASCII(std::string_view input,
                                     TrimPositions positions) {
  return TrimT(input, kWhitespaceASCII, positions);
}
std::u16string_view TrimWhitespaceASCII(std::u16string_view input,
                                        TrimPositions positions) {
  return TrimT(input, kWhitespaceASCIIAs16, positions);
}
std::string_view TrimString(std::string_view input, std::string_view trim_chars,
                            TrimPositions positions) {
  return TrimT(input, trim_chars, positions);
}
std::u16string_view TrimString(std::u16string_view input,
                               std::u16string_view trim_chars,
                               TrimPositions positions) {
  return TrimT(input, trim_chars, positions);
}

// ---- Splitting and joining --------------------------------------------------

namespace {

// Picks the whitespace set with the same unit type as the text, so that SplitT can be written once
// for both widths.
template <typename Char>
constexpr std::basic_string_view<Char> Whitespace() {
  if constexpr (sizeof(Char) == 1) {
    return kWhitespaceASCII;
  } else {
    return kWhitespaceASCIIAs16;
  }
}

// `next_piece(from)` returns where the piece starting at `from` ends and how
// long the delimiter there is (npos: the piece runs to the end).
template <typename Char, typename Finder>
std::vector<std::basic_string_view<Char>> SplitT(
    std::basic_string_view<Char> input, Finder next_piece,
    WhitespaceHandling whitespace, SplitResult result_type) {
  std::vector<std::basic_string_view<Char>> pieces;
  // Without this return the loop would produce one empty piece for an empty input under
  // SPLIT_WANT_ALL.
  if (input.empty()) return pieces;
  size_t start = 0;
  while (true) {
    auto [end, delimiter_size] = next_piece(start);
    bool last = end == std::basic_string_view<Char>::npos;
    // Turns npos into a real position, so the last piece is cut by the same substr as the others.
    if (last) end = input.size();
    std::basic_string_view<Char> piece = input.substr(start, end - start);
    // Trimming comes before the test for emptiness, so a piece of nothing but whitespace counts as
    // empty and SPLIT_WANT_NONEMPTY drops it.
    if (whitespace == TRIM_WHITESPACE) {
      piece = TrimT(piece, Whitespace<Char>(), TRIM_ALL);
    }
    if (result_type == SPLIT_WANT_ALL || !piece.empty()) {
      pieces.push_back(piece);
    }
    if (last) break;
    // After a delimiter at the very end, `start` equals the input size. That is still a valid
    // start for substr, and one more round gives the empty last piece: "a," splits into "a" and
    // "".
    start = end + delimiter_size;
  }
  return pieces;
}

template <typename Char>
std::vector<std::basic_string_view<Char>> SplitAtAnyOf(
    std::basic_string_view<Char> input, std::basic_string_view<Char> separators,
    WhitespaceHandling whitespace, SplitResult result_type) {
  auto next = [&](size_t from) {
    // The delimiter length is 1 however many separators there are, as each unit of the set splits
    // by itself. An empty set finds nothing and leaves the input whole.
    return std::pair<size_t, size_t>(input.find_first_of(separators, from), 1);
  };
  return SplitT<Char>(input, next, whitespace, result_type);
}

template <typename Char>
std::vector<std::basic_string<Char>> ToOwned(
    const std::vector<std::basic_string_view<Char>>& pieces) {
  // Copies each piece, so the strings returned no longer depend on the lifetime of the input.
  return {pieces.begin(), pieces.end()};
}

template <typename Char, typename Parts>
std::basic_string<Char> JoinT(const Parts& parts,
                              std::basic_string_view<Char> separator) {
  std::basic_string<Char> out;
  size_t size = 0;
  // Counts one separator more than is written, which merely reserves a little extra.
  for (const auto& part : parts) size += part.size() + separator.size();
  out.reserve(size);
  bool first = true;
  for (const auto& part : parts) {
    // A flag is used rather than a test for an empty `out`, since the first part may itself be
    // empty: "" and "a" joined with "," give ",a".
    if (!first) out.append(separator);
    out.append(part);
    first = false;
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitString(std::string_view input,
                                     std::string_view separators,
                                     WhitespaceHandling whitespace,
                                     SplitResult result_type) {
  return ToOwned(SplitAtAnyOf(input, separators, whitespace, result_type));
}
std::vector<std::u16string> SplitString(std::u16string_view input,
                                        std::u16string_view separators,
                                        WhitespaceHandling whitespace,
                                        SplitResult result_type) {
  return ToOwned(SplitAtAnyOf(input, separators, whitespace, result_type));
}
std::vector<std::string_view> SplitStringPiece(std::string_view input,
                                               std::string_view separators,
                                               WhitespaceHandling whitespace,
                                               SplitResult result_type) {
  return SplitAtAnyOf(input, separators, whitespace, result_type);
}
std::vector<std::u16string_view> SplitStringPiece(
    std::u16string_view input, std::u16string_view separators,
    WhitespaceHandling whitespace, SplitResult result_type) {
  return SplitAtAnyOf(input, separators, whitespace, result_type);
}

std::vector<std::string> SplitStringUsingSubstr(std::string_view input,
                                                std::string_view delimiter,
                                                WhitespaceHandling whitespace,
                                                SplitResult result_type) {
  if (delimiter.empty()) {
    // Every position would match; treat the input as one piece instead.
    return ToOwned(SplitAtAnyOf(input, std::string_view(), whitespace,
                                result_type));
  }
  // The search resumes after the whole delimiter, so matches do not overlap: "aaa" split at "aa"
  // gives "" and "a".
  auto next = [&](size_t from) {
    return std::pair<size_t, size_t>(input.find(delimiter, from),
                                     delimiter.size());
  };
  return ToOwned(SplitT<char>(input, next, whitespace, result_type));
}

std::string JoinString(std::span<const std::string> parts,
                       std::string_view separator) {
  return JoinT<char>(parts, separator);
}
std::string JoinString(std::span<const std::string_view> parts,
                       std::string_view separator) {
  return JoinT<char>(parts, separator);
}
std::string JoinString(std::initializer_list<std::string_view> parts,
                       std::string_view separator) {
  return JoinT<char>(parts, separator);
}
std::u16string JoinString(std::span<const std::u16string> parts,
                          std::u16string_view separator) {
  return JoinT<char16_t>(parts, separator);
}
std::u16string JoinString(std::initializer_list<std::u16string_view> parts,
                          std::u16string_view separator) {
  return JoinT<char16_t>(parts, separator);
}

// ---- Replacing --------------------------------------------------------------

namespace {

template <typename Char>
size_t ReplaceT(std::basic_string<Char>* str, size_t start_offset,
                std::basic_string_view<Char> find_this,
                std::basic_string_view<Char> replace_with, bool first_only) {
  // An empty search text would match at every position without moving forward, and an offset past
  // the end has nothing to search; both count as no replacement.
  if (find_this.empty() || start_offset > str->size()) return 0;
  size_t count = 0;
  size_t pos = str->find(find_this, start_offset);
  if (pos == str->npos) return 0;
  if (first_only) {
    str->replace(pos, find_this.size(), replace_with);
    return 1;
  }
  // Build the result in one pass so that many replacements stay linear.
  std::basic_string<Char> out(str->substr(0, pos));
  // `copied_to` marks how much of *str has been dealt with. Replacing X by "--" in "aXbXc" starts
  // with "a", adds "--", then "b" and "--", and the append after the loop adds "c".
  size_t copied_to = pos;
  while (pos != str->npos) {
    out.append(*str, copied_to, pos - copied_to);
    out.append(replace_with);
    copied_to = pos + find_this.size();
    ++count;
    // Searches the untouched original, never `out`, so inserted text that contains `find_this` is
    // not replaced again.
    pos = str->find(find_this, copied_to);
  }
  out.append(*str, copied_to);
  // *str is left unmodified until this point, which keeps the positions found in the loop valid.
  str->swap(out);
  return count;
}

}  // namespace

size_t ReplaceSubstringsAfterOffset(std::string* str, size_t start_offset,
                                    std::string_view find_this,
                                    std::string_view replace_with) {
  return ReplaceT(str, start_offset, find_this, replace_with, false);
}
size_t ReplaceSubstringsAfterOffset(std::u16string* str, size_t start_offset,
                                    std::u16string_view find_this,
                                    std::u16string_view replace_with) {
  return ReplaceT(str, start_offset, find_this, replace_with, false);
}
bool ReplaceFirstSubstringAfterOffset(std::string* str, size_t start_offset,
                                      std::string_view find_this,
                                      std::string_view replace_with) {
  return ReplaceT(str, start_offset, find_this, replace_with, true) != 0;
}

// ---- Numbers ----------------------------------------------------------------

namespace {

// `base` 16 also takes an optional 0x prefix after the sign.
template <typename T>
bool ParseInteger(std::string_view input, int base, T* output) {
  // Reads the sign separately and the digits as an unsigned magnitude, which leaves room for the
  // lowest signed value. *output is written only once every check has passed.
  bool negative = false;
  if (!input.empty() && (input[0] == '+' || input[0] == '-')) {
    negative = input[0] == '-';
    input.remove_prefix(1);
  }
  // Refuses any '-' for unsigned types, even "-0". It also means that the range check for
  // negatives below is reached with signed types alone.
  if (negative && std::numeric_limits<T>::is_signed == false) return false;
  // A bare "0x" loses its prefix here and then fails as empty.
  if (base == 16 && input.size() >= 2 && input[0] == '0' &&
      (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
  }
  // from_chars would take a second sign; only digits may follow here.
  if (input.empty() || !IsHexDigit(static_cast<unsigned char>(input[0]))) {
    return false;
  }
  using Unsigned = std::make_unsigned_t<T>;
  // Left unset on purpose: from_chars writes it on success, and the error check comes before the
  // first read.
  Unsigned magnitude;
  const char* end = input.data() + input.size();
  auto [ptr, ec] = std::from_chars(input.data(), end, magnitude, base);
  // Stopping short of `end` means trailing characters, as in "12 " or "12a". A letter that passed
  // the hex-digit test above fails here in base 10.
  if (ec != std::errc() || ptr != end) return false;
  // For a 32-bit int this is 2147483647. "-2147483648" has a magnitude one larger, is accepted,
  // and is negated in unsigned arithmetic, where nothing can overflow; "2147483648" is refused.
  constexpr Unsigned kMax = static_cast<Unsigned>(std::numeric_limits<T>::max());
  if (negative) {
    // The negative range is one larger than the positive one.
    if (magnitude > kMax + Unsigned{1}) return false;
    *output = static_cast<T>(Unsigned{0} - magnitude);
  } else {
    if (magnitude > kMax) return false;
    *output = static_cast<T>(magnitude);
  }
  return true;
}

}  // namespace

bool StringToInt(std::string_view input, int* output) {
  return ParseInteger(input, 10, output);
}
bool StringToInt64(std::string_view input, int64_t* output) {
  return ParseInteger(input, 10, output);
}
bool StringToUint(std::string_view input, unsigned* output) {
  return ParseInteger(input, 10, output);
}
bool StringToUint64(std::string_view input, uint64_t* output) {
  return ParseInteger(input, 10, output);
}
bool StringToSizeT(std::string_view input, size_t* output) {
  return ParseInteger(input, 10, output);
}
bool StringToInt(std::u16string_view input, int* output) {
  // Past this check every unit is one ASCII byte, so the conversion keeps the text exactly as it
  // was.
  if (!IsStringASCII(input)) return false;
  return StringToInt(UTF16ToUTF8(input), output);
}

bool StringToDouble(std::string_view input, double* output) {
  // `digits` is the text after the sign and serves for the check alone. from_chars understands '-'
  // but not '+', so a plus is also removed from `input` while a minus stays there.
  std::string_view digits = input;
  if (!input.empty() && input[0] == '+') {
    input.remove_prefix(1);
    digits = input;
  } else if (!input.empty() && input[0] == '-') {
    digits.remove_prefix(1);
  }
  // Rules out "inf", "nan" and a second sign, which from_chars would take.
  if (digits.empty() ||
      !(IsAsciiDigit(static_cast<unsigned char>(digits[0])) ||
        digits[0] == '.')) {
    return false;
  }
  double value;
  const char* end = input.data() + input.size();
  auto [ptr, ec] = std::from_chars(input.data(), end, value);
  // Text left over fails: "0x10" is read as 0 and stops at the 'x'. A lone "." passes the check
  // above but yields no number here.
  if (ec != std::errc() || ptr != end) return false;
  *output = value;
  return true;
}

std::string NumberToString(double value) {
  char buffer[32];
  // Infinities and NaN have no exponent part, so the parsing below would find no 'e' to split at.
  if (!std::isfinite(value)) {
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
  }
  // Shortest round-trip digits in the form "-d.ddde+xx", then laid out as
  // script lays out a Number, so that our JSON matches script's own.
  auto result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                              std::chars_format::scientific);
  std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
  std::string out;
  if (text.front() == '-') {
    out.push_back('-');
    text.remove_prefix(1);
  }
  size_t e = text.find('e');
  // Collects the digits without the point: "1.2345e+02" gives "12345" and exponent 2. With one
  // digit there is no point and 'e' stands at index 1.
  std::string digits(1, text[0]);
  if (e > 1) digits.append(text.substr(2, e - 2));  // skip the '.'
  std::string_view exponent_text = text.substr(e + 1);
  bool negative_exponent = exponent_text.front() == '-';
  int exponent = 0;
  // Starts after the sign, which is always present in this form, because from_chars does not
  // accept a '+'.
  std::from_chars(exponent_text.data() + 1,
                  exponent_text.data() + exponent_text.size(), exponent);
  if (negative_exponent) exponent = -exponent;

  // value = 0.digits * 10^n, with k digits.
  const int k = static_cast<int>(digits.size());
  // `n` is the number of digits before the decimal point; zero or less means that zeros follow the
  // point first.
  const int n = exponent + 1;
  // Whole numbers, padded with zeros: 3e9 has k = 1 and n = 10, so nine zeros follow the 3.
  if (k <= n && n <= 21) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
  } else if (0 < n && n <= 21) {
    // The point falls inside the digits: "12345" with n = 3 gives "123.45".
    out.append(digits, 0, static_cast<size_t>(n));
    out.push_back('.');
    out.append(digits, static_cast<size_t>(n));
  } else if (-6 < n && n <= 0) {
    // Small fractions: 1e-6 has n = -5, so five zeros stand between the point and the 1. At 1e-7 n
    // is -6, and the exponent form takes over.
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    // Exponent form with one digit before the point: "15" with n = 301 gives "1.5e+300".
    out.push_back(digits[0]);
    if (k > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out.push_back(n - 1 >= 0 ? '+' : '-');
    // The argument is an int, so this calls the integer overload and does not recurse; the
    // exponent gets no leading zeros.
    out += NumberToString(n - 1 >= 0 ? n - 1 : 1 - n);
  }
  return out;
}

std::u16string NumberToString16(int64_t value) {
  std::string ascii = NumberToString(value);
  // Widening char by char is enough, since the text holds only ASCII digits and perhaps a '-'.
  return std::u16string(ascii.begin(), ascii.end());
}

// ---- Hex --------------------------------------------------------------------

std::string HexEncode(const void* bytes, size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* data = static_cast<const uint8_t*>(bytes);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    // High half first, so the text reads in byte order: 0x2F gives "2F".
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0xF]);
  }
  return out;
}
std::string HexEncode(std::span<const uint8_t> bytes) {
  return HexEncode(bytes.data(), bytes.size());
}
std::string HexEncode(std::string_view bytes) {
  return HexEncode(bytes.data(), bytes.size());
}

namespace {

// Returns -1 for anything that is not a hex digit, so the caller has to test the sign before
// combining two halves.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <typename Container>
bool HexToBytesT(std::string_view input, Container* output) {
  // Emptied before any check, so an odd length leaves *output empty, and `input` must not be a
  // view into *output.
  output->clear();
  if (input.size() % 2 != 0) return false;
  output->reserve(input.size() / 2);
  for (size_t i = 0; i < input.size(); i += 2) {
    int high = HexValue(input[i]);
    int low = HexValue(input[i + 1]);
    if (high < 0 || low < 0) return false;
    output->push_back(static_cast<typename Container::value_type>(high << 4 | low));
  }
  return true;
}

}  // namespace

bool HexStringToBytes(std::string_view input, std::vector<uint8_t>* output) {
  return HexToBytesT(input, output);
}
bool HexStringToString(std::string_view input, std::string* output) {
  return HexToBytesT(input, output);
}
bool HexStringToInt(std::string_view input, int* output) {
  return ParseInteger(input, 16, output);
}
bool HexStringToUInt64(std::string_view input, uint64_t* output) {
  return ParseInteger(input, 16, output);
}

// ---- Formatting -------------------------------------------------------------

namespace {

void AppendV(std::string* dst, const char* format, va_list args) {
  va_list copy;
  // vsnprintf uses up the list it is given. Measuring with a copy leaves `args` fresh for the
  // second call, when the text does not fit the stack buffer.
  va_copy(copy, args);
  char stack_buffer[256];
  int needed = vsnprintf(stack_buffer, sizeof(stack_buffer), format, copy);
  va_end(copy);
  // A formatting error leaves *dst as it was, and the caller is not told.
  if (needed < 0) return;
  // `needed` does not count the terminating zero, so 255 characters still fit here and 256 take
  // the longer way.
  if (static_cast<size_t>(needed) < sizeof(stack_buffer)) {
    dst->append(stack_buffer, static_cast<size_t>(needed));
    return;
  }
  size_t old_size = dst->size();
  // The extra byte is for the zero that vsnprintf writes; the last resize removes it again. Text
  // already in *dst stays in front.
  dst->resize(old_size + static_cast<size_t>(needed) + 1);
  vsnprintf(dst->data() + old_size, static_cast<size_t>(needed) + 1, format,
            args);
  dst->resize(old_size + static_cast<size_t>(needed));
}

}  // namespace

std::string StringPrintf(const char* format, ...) {
  std::string out;
  va_list args;
  va_start(args, format);
  AppendV(&out, format, args);
  va_end(args);
  return out;
}

void StringAppendF(std::string* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  AppendV(dst, format, args);
  va_end(args);
}

std::u16string_view TruncateUTF16AtCodePoint(std::u16string_view text, size_t max_units) {
  // Returning here also guarantees that text[length] below exists, since the text is longer than
  // `max_units` from then on.
  if (text.size() <= max_units) return text;
  size_t length = max_units;
  // A high surrogate as the last unit kept would lose its low half.
  if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF &&
      text[length] >= 0xDC00 && text[length] <= 0xDFFF)
    --length;
  // For 'a' followed by a surrogate pair and a limit of 2, the cut would fall inside the pair, so
  // the length drops to 1 and "a" remains. A lead surrogate with no trail after it is kept as it
  // is.
  return text.substr(0, length);
}

}  // namespace platform::base
