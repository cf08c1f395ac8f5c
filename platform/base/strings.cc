#include "platform/base/strings.h"

namespace platform::base {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point from `s` at `*pos`, advancing `*pos` past it. On an
// ill-formed sequence returns kReplacement and advances past its maximal
// subpart only, so that the next well-formed character is not swallowed.
// `*valid` tells a genuine U+FFFD in the input from a repair.
char32_t DecodeUTF8(std::string_view s, size_t* pos, bool* valid) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  const uint8_t lead = byte(*pos);
  ++*pos;
  *valid = true;
  if (lead < 0x80) return lead;

  int needed;
  char32_t cp;
  // The range allowed for the second byte rules out overlong forms,
  // surrogates and values past U+10FFFF in one place.
  uint8_t lower = 0x80, upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    needed = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    needed = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    *valid = false;
    return kReplacement;
  }
  for (int i = 0; i < needed; ++i) {
    if (*pos >= s.size() || byte(*pos) < lower || byte(*pos) > upper) {
      *valid = false;
      return kReplacement;
    }
    cp = (cp << 6) | (byte(*pos) & 0x3F);
    ++*pos;
    lower = 0x80;
    upper = 0xBF;
  }
  return cp;
}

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
  out.reserve(utf8.size());
  size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) {
    char32_t cp = DecodeUTF8(utf8, &pos, &valid);
    if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  return out;
}

std::string UTF16ToUTF8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size() * 3 / 2);
  for (size_t i = 0; i < utf16.size(); ++i) {
    char16_t c = utf16[i];
    char32_t cp = c;
    if (IsLeadSurrogate(c) && i + 1 < utf16.size() &&
        IsTrailSurrogate(utf16[i + 1])) {
      cp = 0x10000 + ((char32_t{c} - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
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
    if (static_cast<uint8_t>(str[pos]) < 0x80) {
      ++pos;
      continue;
    }
    DecodeUTF8(str, &pos, &valid);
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

}  // namespace platform::base
