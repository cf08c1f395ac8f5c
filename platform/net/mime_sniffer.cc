/*
 * Guesses a MIME type from the first bytes of some content when the declared type says nothing
 * useful. SniffMimeType keeps a known type and otherwise calls IdentifyUnknownMimeType, which
 * tries scriptable types, text marks, images, media and archives in turn, and finally looks for
 * binary bytes. The first match decides, so the order of these steps is part of the result. The
 * matchers share no state and check the input's length before they read from it.
 */
#include "platform/net/mime_sniffer.h"

#include <cstdint>
#include <span>

#include "platform/base/strings.h"

namespace platform::net {
namespace {

using Bytes = std::string_view;

// Plain char may be signed; without the cast a byte such as 0x89 could turn negative and fail
// comparisons with values above 0x7F.
uint8_t At(Bytes b, size_t i) { return static_cast<uint8_t>(b[i]); }

bool IsWhitespaceByte(uint8_t c) {
  return c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}
// Just a space or '>' ends a tag name; a tab or line feed does not.
bool IsTagTerminatingByte(uint8_t c) { return c == 0x20 || c == 0x3E; }

// The standard's pattern matching: `pattern` against the start of `input`,
// each byte under `mask` (an empty mask is all 0xFF), optionally skipping
// leading whitespace.
bool MatchPattern(Bytes input, Bytes pattern, Bytes mask, bool skip_whitespace) {
  size_t s = 0;
  if (skip_whitespace) {
    while (s < input.size() && IsWhitespaceByte(At(input, s))) ++s;
  }
  // `s` is at most input.size(), so the subtraction cannot wrap, and the loop below stays inside
  // the input.
  if (input.size() - s < pattern.size()) return false;
  for (size_t p = 0; p < pattern.size(); ++p, ++s) {
    uint8_t m = mask.empty() ? 0xFF : At(mask, p);
    // The mask is applied to the input alone, so a pattern byte must be 0 wherever its mask byte
    // is 0, or the pattern could not match. A mask that is not empty must be as long as its
    // pattern.
    if ((At(input, s) & m) != At(pattern, p)) return false;
  }
  return true;
}

template <size_t N>
constexpr Bytes B(const char (&text)[N]) {
  // Takes the length from the array and drops the terminator, so NUL bytes inside a signature are
  // kept. A view made from a bare pointer would stop at the first one.
  return Bytes(text, N - 1);
}

// An HTML tag pattern: "<" NAME, upper-cased, followed by a tag-terminating
// byte; leading whitespace skipped, letters compared without case.
bool MatchHtmlTag(Bytes input, Bytes upper_name) {
  size_t s = 0;
  while (s < input.size() && IsWhitespaceByte(At(input, s))) ++s;
  // The extra 1 is for the terminating byte, so input that ends right after the name does not
  // match.
  if (input.size() - s < upper_name.size() + 1) return false;
  for (size_t i = 0; i < upper_name.size(); ++i) {
    uint8_t c = At(input, s + i);
    uint8_t p = At(upper_name, i);
    // Clearing bit 0x20 upper-cases a letter: 'h' is 0x68, and 0x68 & 0xDF is 0x48, 'H'.
    // Characters such as '<', '!' and '1' must match exactly.
    if (base::IsAsciiAlpha(p) ? (c & 0xDF) != p : c != p) return false;
  }
  return IsTagTerminatingByte(At(input, s + upper_name.size()));
}

bool SniffScriptable(Bytes input, std::string* result) {
  // "<B" does not catch "<body>", because the byte after the name must end the tag. Longer names
  // therefore need their own entries, and their order does not matter.
  static constexpr Bytes kHtmlTags[] = {
      B("<!DOCTYPE HTML"), B("<HTML"), B("<HEAD"), B("<SCRIPT"), B("<IFRAME"), B("<H1"),
      B("<DIV"), B("<FONT"), B("<TABLE"), B("<A"), B("<STYLE"), B("<TITLE"), B("<B"),
      B("<BODY"), B("<BR"), B("<P"), B("<!--"),
  };
  for (Bytes tag : kHtmlTags) {
    if (MatchHtmlTag(input, tag)) {
      *result = "text/html";
      return true;
    }
  }
  if (MatchPattern(input, B("<?xml"), {}, true)) {
    *result = "text/xml";
    return true;
  }
  // Unlike the tags and "<?xml", this mark must stand at the very first byte.
  if (MatchPattern(input, B("%PDF-"), {}, false)) {
    *result = "application/pdf";
    return true;
  }
  return false;
}

struct Signature {
  Bytes pattern;
  Bytes mask;
  std::string_view type;
};

bool MatchSignatures(Bytes input, std::span<const Signature> table, std::string* result) {
  for (const Signature& signature : table) {
    if (MatchPattern(input, signature.pattern, signature.mask, false)) {
      *result = signature.type;
      return true;
    }
  }
  return false;
}

// Bytes 4 to 7 after "RIFF" vary from file to file, so the mask zeroes them and the pattern holds
// 0 there. The same form serves the RIFF and FORM entries of the media table.
constexpr Signature kImageSignatures[] = {
    {B("\x00\x00\x01\x00"), {}, "image/x-icon"},
    {B("\x00\x00\x02\x00"), {}, "image/x-icon"},
    {B("BM"), {}, "image/bmp"},
    {B("GIF87a"), {}, "image/gif"},
    {B("GIF89a"), {}, "image/gif"},
    {B("RIFF\x00\x00\x00\x00WEBPVP"), B("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"),
     "image/webp"},
    {B("\x89PNG\r\n\x1A\n"), {}, "image/png"},
    {B("\xFF\xD8\xFF"), {}, "image/jpeg"},
};

// "AIFF" and "AVI " are separate literals because 'A' is a hex digit and would otherwise be taken
// into the \x00 escape before it. 'W' is not one, so "WAVE" can follow directly.
constexpr Signature kMediaSignatures[] = {
    {B("FORM\x00\x00\x00\x00" "AIFF"), B("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"),
     "audio/aiff"},
    {B("ID3"), {}, "audio/mpeg"},
    {B("OggS\x00"), {}, "application/ogg"},
    {B("MThd\x00\x00\x00\x06"), {}, "audio/midi"},
    {B("RIFF\x00\x00\x00\x00" "AVI "), B("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"),
     "video/avi"},
    {B("RIFF\x00\x00\x00\x00WAVE"), B("\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"),
     "audio/wave"},
};

constexpr Signature kArchiveSignatures[] = {
    {B("\x1F\x8B\x08"), {}, "application/x-gzip"},
    {B("PK\x03\x04"), {}, "application/zip"},
    {B("Rar!\x1A\x07\x00"), {}, "application/x-rar-compressed"},
};

// An ISO BMFF file with an mp4 brand.
bool MatchMp4(Bytes input) {
  if (input.size() < 12) return false;
  // The box size is big-endian: 00 00 00 18 is 24. The whole box must be within the sniffed bytes.
  const size_t box_size = static_cast<size_t>(At(input, 0)) << 24 |
                          static_cast<size_t>(At(input, 1)) << 16 |
                          static_cast<size_t>(At(input, 2)) << 8 | At(input, 3);
  if (input.size() < box_size || box_size % 4 != 0 || box_size < 12) return false;
  if (input.substr(4, 4) != "ftyp") return false;
  if (input.substr(8, 3) == "mp4") return true;
  // The major brand is at offset 8, and the four bytes at 12 are a version, not a brand, so the
  // compatible brands start at 16. A box of 24 bytes has two, at 16 and 20.
  for (size_t offset = 16; offset + 3 <= box_size; offset += 4) {
    if (input.substr(offset, 3) == "mp4") return true;
  }
  return false;
}

// An EBML header whose DocType is "webm".
bool MatchWebM(Bytes input) {
  if (input.size() < 4 || input.substr(0, 4) != B("\x1A\x45\xDF\xA3")) return false;
  size_t iter = 4;
  // Looks for the DocType element's ID, 0x42 0x82, at offsets below 38 and goes on after an ID
  // that does not lead to "webm".
  while (iter + 1 < input.size() && iter < 38) {
    if (At(input, iter) == 0x42 && At(input, iter + 1) == 0x82) {
      iter += 2;
      if (iter >= input.size()) break;
      // The length of the element's size, a variable-length integer.
      size_t number_size = 1;
      // The position of the first set bit gives the number's length in bytes: 0x84 has its top bit
      // set and takes one byte, 0x40 takes two. Just the length is needed, to step over the
      // number.
      uint8_t mask = 0x80;
      while (number_size < 8 && iter + number_size <= input.size() &&
             (At(input, iter) & mask) == 0) {
        mask >>= 1;
        ++number_size;
      }
      iter += number_size;
      if (iter + 4 > input.size()) break;
      // Zero bytes may pad the front of the string and are skipped.
      size_t s = iter;
      while (s < input.size() && At(input, s) == 0) ++s;
      if (input.substr(s, 4) == "webm") return true;
    }
    ++iter;
  }
  return false;
}

// An MPEG audio layer III stream without an ID3 tag: two frame headers in
// a row, the second where the first frame's size says.
bool MatchMp3Header(Bytes input, size_t s, size_t* frame_size) {
  static constexpr int kMp3Rates[] = {0,      32000,  40000,  48000,  56000,
                                      64000,  80000,  96000,  112000, 128000,
                                      160000, 192000, 224000, 256000, 320000};
  static constexpr int kMp25Rates[] = {0,     8000,  16000, 24000,  32000,
                                       40000, 48000, 56000, 64000,  80000,
                                       96000, 112000, 128000, 144000, 160000};
  static constexpr int kSampleRates[] = {44100, 48000, 32000};
  if (input.size() < s + 4) return false;
  // A frame starts with eleven set bits: all of the first byte and the top three of the second.
  if (At(input, s) != 0xFF || (At(input, s + 1) & 0xE0) != 0xE0) return false;
  const int layer = (At(input, s + 1) & 0x06) >> 1;
  if (layer != 1) return false;  // Layer III.
  const int bitrate_index = (At(input, s + 2) & 0xF0) >> 4;
  // The rate tables have fifteen entries, 0 to 14, so index 15 would read past them.
  if (bitrate_index == 15) return false;
  const int sample_rate_index = (At(input, s + 2) & 0x0C) >> 2;
  // Likewise, index 3 is past the end of the three sample rates.
  if (sample_rate_index == 3) return false;
  const int version = (At(input, s + 1) & 0x18) >> 3;
  const int bitrate = (version & 0x01) ? kMp25Rates[bitrate_index] : kMp3Rates[bitrate_index];
  const int frequency = kSampleRates[sample_rate_index];
  const int pad = (At(input, s + 2) & 0x02) >> 1;
  const int scale = version == 1 ? 72 : 144;
  *frame_size = static_cast<size_t>(bitrate * scale / frequency + pad);
  return true;
}

bool MatchMp3WithoutId3(Bytes input) {
  size_t frame_size = 0;
  if (!MatchMp3Header(input, 0, &frame_size)) return false;
  // Bitrate index 0 gives a size of 0 or 1. Without the lower limit, a size of 0 would match the
  // first header against itself and count it as the second.
  if (frame_size < 4 || frame_size > input.size()) return false;
  size_t ignored = 0;
  return MatchMp3Header(input, frame_size, &ignored);
}

bool IsBinaryDataByte(uint8_t c) {
  // Tab, LF, FF, CR and ESC (0x1B) are left out because text may hold them. Bytes from 0x7F up
  // count as text too.
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

bool IsUnknownMimeType(std::string_view mime_type) {
  std::string_view type = base::TrimWhitespaceASCII(mime_type.substr(0, mime_type.find(';')));
  return type.empty() || base::EqualsCaseInsensitiveASCII(type, "unknown/unknown") ||
         base::EqualsCaseInsensitiveASCII(type, "application/unknown") || type == "*/*";
}

std::string IdentifyUnknownMimeType(std::string_view content, bool sniff_scriptable) {
  // Later bytes have no effect on the result; SniffMimeType's return value relies on this.
  Bytes input = content.substr(0, kMaxBytesToSniff);
  std::string result;
  if (sniff_scriptable && SniffScriptable(input, &result)) return result;
  static constexpr Signature kTextSignatures[] = {
      {B("%!PS-Adobe-"), {}, "application/postscript"},
      {B("\xFE\xFF"), {}, "text/plain"},
      {B("\xFF\xFE"), {}, "text/plain"},
      {B("\xEF\xBB\xBF"), {}, "text/plain"},
  };
  // Byte order marks come before the binary check, since UTF-16 text is full of zero bytes: FF FE
  // 41 00 is text/plain here, not application/octet-stream.
  if (MatchSignatures(input, kTextSignatures, &result)) return result;
  if (MatchSignatures(input, kImageSignatures, &result)) return result;
  if (MatchSignatures(input, kMediaSignatures, &result)) return result;
  if (MatchMp4(input)) return "video/mp4";
  if (MatchWebM(input)) return "video/webm";
  if (MatchMp3WithoutId3(input)) return "audio/mpeg";
  if (MatchSignatures(input, kArchiveSignatures, &result)) return result;
  // Nothing matched, so a single binary byte decides. Empty content has none and becomes
  // text/plain.
  for (char c : input) {
    if (IsBinaryDataByte(static_cast<uint8_t>(c))) return "application/octet-stream";
  }
  return "text/plain";
}

bool SniffMimeType(std::string_view content, const base::Url& url, std::string_view type_hint,
                   ForceSniffFileUrlsForHtml force_sniff_file_url_for_html,
                   std::string* result) {
  if (!IsUnknownMimeType(type_hint)) {
    *result = std::string(type_hint);
    return true;
  }
  // Content from a file URL is not taken for HTML, XML or PDF by its bytes unless the caller asks
  // for it.
  const bool sniff_scriptable =
      !url.SchemeIsFile() ||
      force_sniff_file_url_for_html == ForceSniffFileUrlsForHtml::kEnabled;
  *result = IdentifyUnknownMimeType(content, sniff_scriptable);
  // *result is set either way. False means that the content was shorter than the sniffing limit,
  // so a call with more bytes could give another type.
  return content.size() >= kMaxBytesToSniff;
}

}  // namespace platform::net
