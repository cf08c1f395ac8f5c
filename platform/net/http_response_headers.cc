/*
 * Turns a raw response head into a version, a code, a reason phrase and a list of lines, and
 * writes those back as text. The constructor hands the first line to ParseStatusLine and later
 * ones to AddHeader, the one place that appends to lines_. Lookups scan lines_ from the front and
 * ignore ASCII case in names, so results follow the order of arrival. IsRedirect builds on
 * EnumerateHeader, and ToRawString on GetStatusLine.
 */
#include "platform/net/http_response_headers.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "platform/net/http_util.h"
#include "platform/net/names.h"

namespace platform::net {

HttpResponseHeaders::HttpResponseHeaders(std::string_view raw) {
  bool first = true;
  size_t pos = 0;
  // The `<=` gives empty input one pass, so ParseStatusLine still runs and sets its defaults.
  while (pos <= raw.size()) {
    // The explicit length 2 keeps the NUL in the separator set. After the status line, two
    // separators in a row make a blank line and end the block.
    size_t end = raw.find_first_of(std::string_view("\n\0", 2), pos);
    if (end == std::string_view::npos) end = raw.size();
    std::string_view line = raw.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (first) {
      ParseStatusLine(line);
      first = false;
      continue;
    }
    if (line.empty()) break;  // The blank line ends the block.
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view name = line.substr(0, colon);
    std::string_view value = TrimOptionalWhitespace(line.substr(colon + 1));
    // The name is not trimmed, so "Age : 5" fails the token check and that one line is dropped.
    AddHeader(name, value);
  }
}

std::shared_ptr<HttpResponseHeaders> HttpResponseHeaders::Create(std::string_view status_line) {
  // Without this check the constructor would read the text after an LF as header lines.
  if (!IsValidHeaderValue(status_line)) status_line = names::kDefaultStatusLine;
  return std::make_shared<HttpResponseHeaders>(status_line);
}

void HttpResponseHeaders::ParseStatusLine(std::string_view line) {
  // All three fields are reset first, so the early returns below leave defaults and nothing from
  // an earlier status line.
  version_ = HttpVersion(1, 0);
  response_code_ = 200;
  status_text_ = "OK";
  if (!base::StartsWith(line, "HTTP/", base::CompareCase::INSENSITIVE_ASCII)) return;
  std::string_view rest = line.substr(5);
  size_t space = rest.find(' ');
  std::string_view version = rest.substr(0, space);
  size_t dot = version.find('.');
  auto major = ParseNonNegativeInt64(version.substr(0, dot));
  // "HTTP/2 200" has no dot and becomes 2.0. A version that does not parse stays 1.0, yet the code
  // after it is still read.
  auto minor = dot == std::string_view::npos ? std::optional<int64_t>(0)
                                              : ParseNonNegativeInt64(version.substr(dot + 1));
  // The bounds make the casts to 16 bits lossless. 0.0 is refused because HttpVersion treats it as
  // not known.
  if (major && minor && *major < 65536 && *minor < 65536 && (*major | *minor) != 0)
    version_ = HttpVersion(static_cast<uint16_t>(*major), static_cast<uint16_t>(*minor));
  if (space == std::string_view::npos) return;
  rest = TrimOptionalWhitespace(rest.substr(space + 1));
  size_t code_end = 0;
  while (code_end < rest.size() && base::IsAsciiDigit(static_cast<unsigned char>(rest[code_end])))
    ++code_end;
  // Nine digits give at most 999999999, which fits a 32-bit int. Without a digit there is nothing
  // to parse, and 200 "OK" stays.
  auto code = ParseNonNegativeInt64(rest.substr(0, std::min<size_t>(code_end, 9)));
  if (!code) return;
  response_code_ = static_cast<int>(*code);
  // A reason phrase ends at a stray CR: it must not carry a line break
  // into the written form.
  std::string_view reason = rest.substr(code_end);
  reason = reason.substr(0, reason.find('\r'));
  status_text_ = std::string(TrimOptionalWhitespace(reason));
}

std::string HttpResponseHeaders::GetStatusLine() const {
  std::string line = "HTTP/" + std::to_string(version_.major_value()) + "." +
                     std::to_string(version_.minor_value()) + " " +
                     std::to_string(response_code_);
  // "HTTP/1.1 404" parses to an empty reason; it is then written back without a trailing space.
  if (!status_text_.empty()) {
    line.push_back(' ');
    line += status_text_;
  }
  return line;
}

bool HttpResponseHeaders::ReplaceStatusLine(std::string_view status_line) {
  if (!IsValidHeaderValue(status_line)) return false;
  ParseStatusLine(status_line);
  return true;
}

bool HttpResponseHeaders::AddHeader(std::string_view name, std::string_view value) {
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value)) return false;
  lines_.push_back({std::string(name), std::string(value)});
  return true;
}

bool HttpResponseHeaders::SetHeader(std::string_view name, std::string_view value) {
  // Checked before RemoveHeader, so that a refused call keeps the old lines. `name` and `value`
  // must not point into lines_, whose strings RemoveHeader destroys.
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value)) return false;
  RemoveHeader(name);
  return AddHeader(name, value);
}

void HttpResponseHeaders::RemoveHeader(std::string_view name) {
  std::erase_if(lines_, [name](const Line& line) {
    return base::EqualsCaseInsensitiveASCII(line.name, name);
  });
}

void HttpResponseHeaders::RemoveHeaderLine(std::string_view name, std::string_view value) {
  std::erase_if(lines_, [name, value](const Line& line) {
    return base::EqualsCaseInsensitiveASCII(line.name, name) && line.value == value;
  });
}

bool HttpResponseHeaders::HasHeader(std::string_view name) const {
  return std::any_of(lines_.begin(), lines_.end(), [name](const Line& line) {
    return base::EqualsCaseInsensitiveASCII(line.name, name);
  });
}

std::optional<std::string> HttpResponseHeaders::GetNormalizedHeader(std::string_view name) const {
  std::optional<std::string> joined;
  for (const Line& line : lines_) {
    if (!base::EqualsCaseInsensitiveASCII(line.name, name)) continue;
    // Tests the optional and not its text, so an empty first value still gets its separator: ""
    // and "b" give ", b".
    if (joined) {
      *joined += ", ";
      *joined += line.value;
    } else {
      joined = line.value;
    }
  }
  return joined;
}

bool HttpResponseHeaders::EnumerateHeader(size_t* iter, std::string_view name,
                                          std::string* value) const {
  // *iter is an index into lines_, one past the last match. Appending lines between calls leaves
  // it valid; removing earlier ones shifts it past unread lines.
  for (size_t i = *iter; i < lines_.size(); ++i) {
    if (base::EqualsCaseInsensitiveASCII(lines_[i].name, name)) {
      *value = lines_[i].value;
      *iter = i + 1;
      return true;
    }
  }
  *iter = lines_.size();
  return false;
}

int64_t HttpResponseHeaders::GetContentLength() const {
  std::optional<int64_t> length;
  int count = 0;
  for (const Line& line : lines_) {
    if (!base::EqualsCaseInsensitiveASCII(line.name, names::kContentLength)) continue;
    // A second line makes the length unknown even when both hold the same number.
    if (++count > 1) return -1;
    length = ParseNonNegativeInt64(line.value);
  }
  return length.value_or(-1);
}

bool HttpResponseHeaders::GetMimeTypeAndCharset(std::string* mime_type,
                                                std::string* charset) const {
  mime_type->clear();
  charset->clear();
  bool found = false;
  for (const Line& line : lines_) {
    if (!base::EqualsCaseInsensitiveASCII(line.name, names::kContentType)) continue;
    // A later line that parses replaces both results: "text/html; charset=utf-8" followed by
    // "text/plain" ends with an empty charset.
    if (std::optional<ContentType> parsed = ParseContentType(line.value)) {
      *mime_type = std::move(parsed->mime_type);
      *charset = std::move(parsed->charset);
      found = true;
    }
  }
  return found;
}

bool HttpResponseHeaders::IsRedirectResponseCode(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

bool HttpResponseHeaders::IsRedirect(std::string* location) const {
  if (!IsRedirectResponseCode(response_code_)) return false;
  size_t iter = 0;
  std::string value;
  // An empty Location value still counts as a redirect. On false, `location` is left as it was.
  if (!EnumerateHeader(&iter, names::kLocation, &value)) return false;
  if (location) *location = std::move(value);
  return true;
}

std::string HttpResponseHeaders::ToRawString() const {
  std::string raw = GetStatusLine();
  raw += "\r\n";
  for (const Line& line : lines_) {
    raw += line.name;
    raw += ": ";
    raw += line.value;
    raw += "\r\n";
  }
  raw += "\r\n";
  return raw;
}

}  // namespace platform::net
