// The headers of a request: at most one value per name, names compared
// without regard to ASCII case, kept in the order they were first set.
//
// Only valid lines get in: SetHeader refuses a name that is not a token and
// a value holding CR, LF or NUL (IsValidHeaderName / IsValidHeaderValue), so
// text from an application can never end a line early or add a line of its
// own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

class HttpRequestHeaders {
 public:
  struct HeaderKeyValuePair {
    std::string key;
    std::string value;
    friend bool operator==(const HeaderKeyValuePair&, const HeaderKeyValuePair&) = default;
  };
  using HeaderVector = std::vector<HeaderKeyValuePair>;

  HttpRequestHeaders() = default;

  bool IsEmpty() const { return headers_.empty(); }
  size_t size() const { return headers_.size(); }
  bool HasHeader(std::string_view name) const;
  // The value of `name`, or nothing when it is not set.
  std::optional<std::string> GetHeader(std::string_view name) const;

  // Sets `name` to `value`: replaces the value of a header of that name
  // (keeping its place and its first spelling) or appends a new one.
  // Returns false and changes nothing for an invalid name or value.
  bool SetHeader(std::string_view name, std::string_view value);
  // As SetHeader, only when `name` is not set yet; false when it was set or
  // the line is invalid.
  bool SetHeaderIfMissing(std::string_view name, std::string_view value);
  // Removes `name`; nothing when it is not set.
  void RemoveHeader(std::string_view name);
  void Clear() { headers_.clear(); }

  // Sets every header of `other`, in its order.
  void MergeFrom(const HttpRequestHeaders& other);
  // Sets each "Name: value" line of `lines` (lines end in CRLF or LF; the
  // value's outer spaces and tabs go), in order. A line without a colon,
  // or with an invalid name or value, is skipped; so is an empty one.
  void AddHeadersFromString(std::string_view lines);

  const HeaderVector& GetHeaderVector() const { return headers_; }

  // The request's header block: "Name: value\r\n" per header and a final
  // "\r\n".
  std::string ToString() const;

  friend bool operator==(const HttpRequestHeaders&, const HttpRequestHeaders&) = default;

 private:
  HeaderVector::iterator Find(std::string_view name);
  HeaderVector::const_iterator Find(std::string_view name) const;

  HeaderVector headers_;
};

}  // namespace platform::net
