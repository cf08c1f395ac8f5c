// The headers of a response: a status line and an ordered list of header
// lines, where a name may occur several times. Held by std::shared_ptr:
// one object is shared by a response head and whoever adds lines to it
// before the head is sent (a file loader's caller, say).
//
// Like the request headers, the object holds only valid lines: AddHeader
// and SetHeader refuse a name that is not a token and a value with CR, LF
// or NUL, and the status line may not hold them either.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/http_version.h"

namespace platform::net {

class HttpResponseHeaders {
 public:
  struct Line {
    std::string name;
    std::string value;
    friend bool operator==(const Line&, const Line&) = default;
  };

  // Parses a status line and, after it, header lines, separated by "\r\n",
  // "\n" or NUL (a final blank line ends the block). A status line that
  // does not start with "HTTP/" is taken as "HTTP/1.0 200 OK"; a missing
  // code as 200. Header lines without a colon, with an invalid name or
  // with a value holding NUL are skipped; values lose their surrounding
  // spaces and tabs.
  explicit HttpResponseHeaders(std::string_view raw);
  // HttpResponseHeaders made from `status_line` alone.
  static std::shared_ptr<HttpResponseHeaders> Create(std::string_view status_line);

  HttpVersion GetHttpVersion() const { return version_; }
  int response_code() const { return response_code_; }
  // The reason phrase as received ("OK"); may be empty.
  const std::string& GetStatusText() const { return status_text_; }
  // "HTTP/1.1 404 Not Found": version, code and, when there is one, the
  // reason phrase.
  std::string GetStatusLine() const;
  // Replaces the status line (parsed as in the constructor). False, and no
  // change, when it holds CR, LF or NUL.
  bool ReplaceStatusLine(std::string_view status_line);

  const std::vector<Line>& lines() const { return lines_; }

  // Appends one line. False, and no change, for an invalid name or value.
  bool AddHeader(std::string_view name, std::string_view value);
  // Removes every line named `name`, then appends one with `value`.
  bool SetHeader(std::string_view name, std::string_view value);
  // Removes every line named `name` (any letter case).
  void RemoveHeader(std::string_view name);
  // Removes the lines named `name` whose value is exactly `value`.
  void RemoveHeaderLine(std::string_view name, std::string_view value);

  bool HasHeader(std::string_view name) const;
  // The values of every line named `name`, joined with ", "; nothing when
  // there is no such line.
  std::optional<std::string> GetNormalizedHeader(std::string_view name) const;
  // Walks the values of `name` in order: start with *iter = 0; each true
  // result gives the next value.
  bool EnumerateHeader(size_t* iter, std::string_view name, std::string* value) const;

  // The value of the one Content-Length line, -1 when it is unknown: no
  // such line, several lines, or a value that is not a whole non-negative
  // decimal number (a prefix that parses does not count).
  int64_t GetContentLength() const;
  // The MIME type and charset of the last Content-Type line that parses
  // (lower-cased); false, with both emptied, when there is none.
  bool GetMimeTypeAndCharset(std::string* mime_type, std::string* charset) const;

  // 301, 302, 303, 307 and 308.
  static bool IsRedirectResponseCode(int code);
  // A redirect code with a Location line; `location` (may be null) gets
  // the first Location value.
  bool IsRedirect(std::string* location) const;

  // The whole block: the status line and every header line, each ended by
  // "\r\n", and a final "\r\n".
  std::string ToRawString() const;

 private:
  void ParseStatusLine(std::string_view line);

  HttpVersion version_{1, 1};
  int response_code_ = 200;
  std::string status_text_;
  std::vector<Line> lines_;
};

}  // namespace platform::net
