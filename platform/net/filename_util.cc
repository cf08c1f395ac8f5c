#include "platform/net/filename_util.h"

#include <array>
#include <optional>
#include <vector>

#include "platform/base/strings.h"
#include "platform/net/mime_util.h"

namespace platform::net {
namespace {

std::string Latin1ToUTF8(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Bytes that are UTF-8 stay as they are; anything else is taken as Latin-1,
// so every name reaches the file system as valid UTF-8.
std::string AsUTF8(std::string_view bytes) {
  return base::IsStringUTF8(bytes) ? std::string(bytes) : Latin1ToUTF8(bytes);
}

struct Parameter {
  std::string name;  // Lower case.
  std::string value;
};

// Splits "type; a=b; c="d;e"" into its type and parameters, honouring
// quoted strings and their backslash escapes.
std::vector<Parameter> ParseParameters(std::string_view header, std::string* type) {
  std::vector<Parameter> params;
  size_t i = 0;
  auto skip_space = [&] {
    while (i < header.size() && (header[i] == ' ' || header[i] == '\t')) ++i;
  };
  skip_space();
  size_t start = i;
  while (i < header.size() && header[i] != ';') ++i;
  if (type) *type = base::ToLowerASCII(base::TrimWhitespaceASCII(header.substr(start, i - start)));
  while (i < header.size()) {
    ++i;  // ';'
    skip_space();
    size_t name_start = i;
    while (i < header.size() && header[i] != '=' && header[i] != ';') ++i;
    std::string name = base::ToLowerASCII(base::TrimWhitespaceASCII(header.substr(name_start, i - name_start)));
    if (i >= header.size() || header[i] == ';') {
      if (!name.empty()) params.push_back({name, ""});
      continue;
    }
    ++i;  // '='
    skip_space();
    std::string value;
    if (i < header.size() && header[i] == '"') {
      ++i;
      while (i < header.size() && header[i] != '"') {
        if (header[i] == '\\' && i + 1 < header.size()) ++i;
        value.push_back(header[i]);
        ++i;
      }
      if (i < header.size()) ++i;  // Closing quote.
      while (i < header.size() && header[i] != ';') ++i;
    } else {
      size_t value_start = i;
      while (i < header.size() && header[i] != ';') ++i;
      value = std::string(base::TrimWhitespaceASCII(header.substr(value_start, i - value_start)));
    }
    if (!name.empty()) params.push_back({std::move(name), std::move(value)});
  }
  return params;
}

// RFC 5987: charset'language'percent-encoded. Only UTF-8 and ISO-8859-1
// are understood; anything else names nothing.
std::optional<std::string> DecodeExtValue(std::string_view value) {
  size_t first = value.find('\'');
  if (first == std::string_view::npos) return std::nullopt;
  size_t second = value.find('\'', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  std::string charset = base::ToLowerASCII(value.substr(0, first));
  std::string bytes = base::PercentDecode(value.substr(second + 1));
  if (charset == "utf-8") {
    if (!base::IsStringUTF8(bytes)) return std::nullopt;
    return bytes;
  }
  if (charset == "iso-8859-1") return Latin1ToUTF8(bytes);
  return std::nullopt;
}

constexpr std::array<std::string_view, 22> kDeviceNames = {
    "con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4", "com5", "com6", "com7",
    "com8", "com9", "lpt1", "lpt2", "lpt3", "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

bool IsDeviceName(std::string_view name) {
  std::string_view stem = name.substr(0, name.find('.'));
  stem = base::TrimString(stem, " ", base::TRIM_TRAILING);
  for (std::string_view device : kDeviceNames) {
    if (base::EqualsCaseInsensitiveASCII(stem, device)) return true;
  }
  return false;
}

// The longest prefix of `text` of at most `max` bytes that ends on a
// character boundary.
std::string_view CutOnBoundary(std::string_view text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

std::string FitLength(std::string name) {
  if (name.size() <= kMaxFileNameBytes) return name;
  size_t dot = name.rfind('.');
  std::string extension;
  // An extension is kept when it is short enough to leave room for a stem.
  if (dot != std::string::npos && dot > 0 && name.size() - dot < 32) extension = name.substr(dot);
  std::string_view stem(name.data(), name.size() - extension.size());
  // The cut may leave the stem ending in spaces or dots, which the name
  // may not end with (without an extension) and which some file systems
  // drop. The stem starts with neither, so something is always left.
  std::string out(base::TrimString(CutOnBoundary(stem, kMaxFileNameBytes - extension.size()),
                                   ". ", base::TRIM_TRAILING));
  out += extension;
  return out;
}

}  // namespace

std::string SanitizeFileName(std::string_view name) {
  // The last component of either separator: a name never climbs or roots.
  size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  std::string out = AsUTF8(name);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '_';
  }
  std::string_view trimmed = base::TrimString(out, ". ", base::TRIM_ALL);
  out = std::string(trimmed);
  if (out.empty()) return out;
  if (IsDeviceName(out)) out.insert(out.begin(), '_');
  return FitLength(std::move(out));
}

std::string GetFileNameFromContentDisposition(std::string_view header) {
  std::vector<Parameter> params = ParseParameters(header, nullptr);
  for (const Parameter& p : params) {
    if (p.name != "filename*") continue;
    if (std::optional<std::string> decoded = DecodeExtValue(p.value); decoded && !decoded->empty()) return *decoded;
  }
  for (const Parameter& p : params) {
    if (p.name != "filename" || p.value.empty()) continue;
    // Some servers percent-encode the plain form; decode it only when that
    // gives UTF-8.
    std::string decoded = base::PercentDecode(p.value);
    return base::IsStringUTF8(decoded) ? decoded : AsUTF8(p.value);
  }
  return std::string();
}

bool IsAttachmentDisposition(std::string_view header) {
  std::string type;
  ParseParameters(header, &type);
  return type == "attachment";
}

base::FilePath GenerateFileName(const base::Url& url, std::string_view content_disposition,
                                std::string_view referrer_charset, std::string_view suggested_name,
                                std::string_view mime_type, std::string_view default_name) {
  (void)referrer_charset;
  std::string name = SanitizeFileName(GetFileNameFromContentDisposition(content_disposition));
  if (name.empty()) name = SanitizeFileName(suggested_name);
  if (name.empty() && url.is_valid()) {
    std::string_view path = url.path();
    size_t slash = path.rfind('/');
    std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    name = SanitizeFileName(base::PercentDecode(segment));
  }
  if (name.empty()) name = SanitizeFileName(default_name);
  if (name.empty()) name = "download";
  base::FilePath result(name);
  std::string mime = base::ToLowerASCII(base::TrimWhitespaceASCII(mime_type.substr(0, mime_type.find(';'))));
  std::string extension;
  if (result.Extension().empty() && !mime.empty() && mime != "application/octet-stream" &&
      GetPreferredExtensionForMimeType(mime, &extension) && !extension.empty()) {
    std::string with = FitLength(name + "." + extension);
    result = base::FilePath(with);
  }
  return result;
}

}  // namespace platform::net
