// Fixed texts of the network records: header names, error-name parts and
// the texts of ranges and status lines.
#pragma once

#include <string_view>

namespace platform::net::names {

// Error names: kErrorPrefix + short name ("net::ERR_FAILED").
inline constexpr std::string_view kErrorPrefix = "net::";
inline constexpr std::string_view kErrorOk = "OK";
inline constexpr std::string_view kErrorUnknown = "<unknown>";

// Header names, in the letter case the runtime writes them.
inline constexpr std::string_view kContentType = "Content-Type";
static_assert(kContentType.size() == 12);
inline constexpr std::string_view kContentLength = "Content-Length";
inline constexpr std::string_view kContentRange = "Content-Range";
inline constexpr std::string_view kRange = "Range";
inline constexpr std::string_view kLocation = "Location";
inline constexpr std::string_view kReferrerPolicy = "Referrer-Policy";
inline constexpr std::string_view kOrigin = "Origin";
inline constexpr std::string_view kAuthorization = "Authorization";
inline constexpr std::string_view kCookie = "Cookie";

// The unit of byte ranges ("bytes=0-9", "bytes 0-9/100").
inline constexpr std::string_view kBytesUnit = "bytes";

// The status line a response gets when none is given.
inline constexpr std::string_view kDefaultStatusLine = "HTTP/1.1 200 OK";

// Methods the redirect rules and request bodies look at.
inline constexpr std::string_view kGetMethod = "GET";
inline constexpr std::string_view kHeadMethod = "HEAD";
inline constexpr std::string_view kPostMethod = "POST";

// What a 200 becomes when only a range of the body is sent.
inline constexpr std::string_view kPartialContentStatusLine = "HTTP/1.1 206 Partial Content";

}  // namespace platform::net::names
