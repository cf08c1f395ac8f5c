/*
 * Splits a data: URL at its first comma into a media type part and a body. The first part is read
 * piece by piece between semicolons, and the body is percent-decoded and then, if marked so,
 * Base64-decoded.
 */
#include "platform/net/data_url.h"

#include "platform/base/base64.h"
#include "platform/base/strings.h"
#include "platform/base/url.h"

namespace platform::net {
namespace {

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Bytes from 0x80 up fail whether char is signed (negative) or unsigned (above 0x7f).
bool IsTokenChar(char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
}

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsTokenChar(c)) return false;
  return true;
}

}  // namespace

std::optional<DataUrl> ParseDataUrl(std::string_view url) {
  if (!base::StartsWith(url, "data:", base::CompareCase::INSENSITIVE_ASCII)) return std::nullopt;
  url.remove_prefix(5);
  // Cut before the comma is looked for, so a comma inside the fragment does not count.
  if (size_t hash = url.find('#'); hash != std::string_view::npos) url = url.substr(0, hash);
  const size_t comma = url.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view meta = url.substr(0, comma);
  std::string_view body = url.substr(comma + 1);

  DataUrl out;
  bool base64 = false;
  bool first = true;
  while (true) {
    const size_t semicolon = meta.find(';');
    std::string_view part = TrimSpaces(meta.substr(0, semicolon));
    // The first piece is always the media type: "data:base64,QQ" is refused for want of a slash,
    // while "data:;base64,QQ" works.
    if (first) {
      first = false;
      if (!part.empty()) {
        const size_t slash = part.find('/');
        if (slash == std::string_view::npos || !IsToken(part.substr(0, slash)) ||
            !IsToken(part.substr(slash + 1)))
          return std::nullopt;
        out.mime_type = base::ToLowerASCII(part);
      }
    } else if (base::EqualsCaseInsensitiveASCII(part, "base64") &&
               semicolon == std::string_view::npos) {
      // Counts only as the last piece; in "text/plain;base64;charset=x" it is ignored.
      base64 = true;
    } else if (size_t equals = part.find('='); equals != std::string_view::npos) {
      if (base::EqualsCaseInsensitiveASCII(TrimSpaces(part.substr(0, equals)), "charset"))
        out.charset = std::string(TrimSpaces(part.substr(equals + 1)));
    }
    if (semicolon == std::string_view::npos) break;
    meta.remove_prefix(semicolon + 1);
  }
  if (out.mime_type.empty()) {
    out.mime_type = "text/plain";
    // "data:;charset=utf-8,x" keeps its utf-8.
    if (out.charset.empty()) out.charset = "US-ASCII";
  }

  // Undone before the Base64 step, so padding written as %3D counts.
  std::string decoded = base::PercentDecode(body);
  if (!base64) {
    out.data = std::move(decoded);
    return out;
  }
  std::string compact;
  compact.reserve(decoded.size());
  for (char c : decoded)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') compact.push_back(c);
  // Padding may be left off.
  while (compact.size() % 4 != 0) compact.push_back('=');
  // "QQ" arrives here as "QQ==" and gives "A".
  if (!base::Base64Decode(compact, &out.data)) return std::nullopt;
  return out;
}

}  // namespace platform::net
