/*
 * Keeps a request's headers in a vector and writes them out as a header block. Both Find overloads
 * scan the vector from the front, and lookups, changes and removals start from them. SetHeader is
 * the one place that appends or rewrites an entry, so MergeFrom and AddHeadersFromString get its
 * validity checks and its one-entry-per-name rule.
 */
#include "platform/net/http_request_headers.h"

#include <algorithm>

#include "platform/base/strings.h"
#include "platform/net/http_util.h"

namespace platform::net {

HttpRequestHeaders::HeaderVector::iterator HttpRequestHeaders::Find(std::string_view name) {
  return std::find_if(headers_.begin(), headers_.end(), [name](const HeaderKeyValuePair& pair) {
    return base::EqualsCaseInsensitiveASCII(pair.key, name);
  });
}

HttpRequestHeaders::HeaderVector::const_iterator HttpRequestHeaders::Find(
    std::string_view name) const {
  return std::find_if(headers_.begin(), headers_.end(), [name](const HeaderKeyValuePair& pair) {
    return base::EqualsCaseInsensitiveASCII(pair.key, name);
  });
}

bool HttpRequestHeaders::HasHeader(std::string_view name) const {
  return Find(name) != headers_.end();
}

std::optional<std::string> HttpRequestHeaders::GetHeader(std::string_view name) const {
  auto it = Find(name);
  if (it == headers_.end()) return std::nullopt;
  return it->value;
}

bool HttpRequestHeaders::SetHeader(std::string_view name, std::string_view value) {
  if (!IsValidHeaderName(name) || !IsValidHeaderValue(value)) return false;
  auto it = Find(name);
  if (it != headers_.end()) {
    it->value = std::string(value);
  } else {
    headers_.push_back({std::string(name), std::string(value)});
  }
  return true;
}

bool HttpRequestHeaders::SetHeaderIfMissing(std::string_view name, std::string_view value) {
  if (HasHeader(name)) return false;
  return SetHeader(name, value);
}

void HttpRequestHeaders::RemoveHeader(std::string_view name) {
  auto it = Find(name);
  // Erasing end() is undefined, so a name that is not set must stop here.
  if (it != headers_.end()) headers_.erase(it);
}

void HttpRequestHeaders::MergeFrom(const HttpRequestHeaders& other) {
  // When `other` is this same object, each name is found and just its value rewritten, so the
  // vector does not grow under the loop.
  for (const HeaderKeyValuePair& pair : other.headers_) SetHeader(pair.key, pair.value);
}

void HttpRequestHeaders::AddHeadersFromString(std::string_view lines) {
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    // Steps past the line before any `continue`, or a skipped line would be read again for ever.
    // For "A: 1\nB: 2" the first pass leaves "B: 2" and the second leaves nothing.
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    SetHeader(line.substr(0, colon), TrimOptionalWhitespace(line.substr(colon + 1)));
  }
}

std::string HttpRequestHeaders::ToString() const {
  std::string out;
  for (const HeaderKeyValuePair& pair : headers_) {
    out += pair.key;
    out += ": ";
    out += pair.value;
    out += "\r\n";
  }
  out += "\r\n";
  return out;
}

}  // namespace platform::net
