// HTTP text rules shared by the header records and by everything that puts
// outside text into headers (script converters, protocol answers).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::net {

// A token (RFC 9110 §5.6.2): one or more of the visible ASCII characters
// other than the delimiters "(),/:;<=>?@[\]{}.
bool IsToken(std::string_view text);

// A header name is a token. Anything else could end the header line early
// or smuggle a second line in, so the header records refuse it.
bool IsValidHeaderName(std::string_view name);
// A header value holds no CR, LF or NUL: those end a line or the text.
// Other bytes (tabs, non-ASCII) are left to the receiver, as HTTP allows.
bool IsValidHeaderValue(std::string_view value);

// The text without leading and trailing spaces and tabs (HTTP's optional
// whitespace).
std::string_view TrimOptionalWhitespace(std::string_view text);

// Parses a whole decimal number of at most 19 digits into a non-negative
// signed 64-bit value; nothing else around it (no sign, no spaces, no
// trailing text). Used for lengths and range positions, where a value that
// does not parse whole must count as unknown rather than as a prefix.
std::optional<int64_t> ParseNonNegativeInt64(std::string_view text);

// A Content-Type value split into its lower-cased MIME type and its charset
// parameter (unquoted, lower-cased). An empty or "*/*" type gives nothing.
struct ContentType {
  std::string mime_type;
  std::string charset;  // Empty when there is no charset parameter.
};
std::optional<ContentType> ParseContentType(std::string_view value);

// The standard reason phrase of a status code ("OK" for 200, "Not Found"
// for 404); empty for a code without one.
std::string_view GetStatusText(int status_code);

}  // namespace platform::net
