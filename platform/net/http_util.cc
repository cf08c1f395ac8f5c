/*
 * Checks and splits the text of HTTP header fields. IsToken is the base rule, used for header
 * names and for both halves of a MIME type. ParseContentType cuts a value into parameters with
 * TrimOptionalWhitespace and keeps just the charset. Functions that return a std::string_view
 * allocate nothing: the trimmed text points into the caller's buffer, which must outlive it, and
 * reason phrases point to literals.
 */
#include "platform/net/http_util.h"

#include <limits>

#include "platform/base/strings.h"

namespace platform::net {

bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Refuses control characters, the space, DEL and, read as unsigned, the non-ASCII bytes from
    // 0x80 up.
    if (c <= 0x20 || c >= 0x7F) return false;
    switch (c) {
      case '"': case '(': case ')': case ',': case '/': case ':': case ';': case '<':
      case '=': case '>': case '?': case '@': case '[': case '\\': case ']': case '{':
      case '}':
        return false;
      default:
        break;
    }
  }
  return true;
}

bool IsValidHeaderName(std::string_view name) { return IsToken(name); }

bool IsValidHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; built from the bare literal, the view would
  // end before it. An empty value is valid.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string_view TrimOptionalWhitespace(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return text.substr(begin, end - begin);
}

std::optional<int64_t> ParseNonNegativeInt64(std::string_view text) {
  // Empty text would otherwise come out as 0. The length limit counts leading zeros too, so twenty
  // digits are refused even when the number is small.
  if (text.empty() || text.size() > 19) return std::nullopt;
  int64_t value = 0;
  for (char c : text) {
    if (!base::IsAsciiDigit(static_cast<unsigned char>(c))) return std::nullopt;
    // The limit is tested before the multiplication, because signed overflow is undefined. With
    // value 922337203685477580, a final 7 passes (the bound is 922337203685477580) and a final 8
    // is refused (the bound is 922337203685477579).
    const int digit = c - '0';
    // Nineteen digits can pass the largest value (9223372036854775807).
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<ContentType> ParseContentType(std::string_view value) {
  size_t semicolon = value.find(';');
  std::string_view type = TrimOptionalWhitespace(value.substr(0, semicolon));
  size_t slash = type.find('/');
  if (slash == std::string_view::npos || !IsToken(type.substr(0, slash)) ||
      !IsToken(type.substr(slash + 1)) || type == "*/*")
    return std::nullopt;
  ContentType result;
  result.mime_type = base::ToLowerASCII(type);
  while (semicolon != std::string_view::npos) {
    std::string_view rest = value.substr(semicolon + 1);
    // A quoted value may hold a ';'.
    size_t next = std::string_view::npos;
    bool quoted = false;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '"') quoted = !quoted;
      // Skips the escaped character, so that \" does not close the quoted text. If a quote is
      // never closed, the rest of the value is one parameter.
      if (rest[i] == '\\' && quoted) ++i;
      else if (rest[i] == ';' && !quoted) {
        next = i;
        break;
      }
    }
    std::string_view parameter = TrimOptionalWhitespace(rest.substr(0, next));
    // Advances before the `continue`s below, or a parameter without '=' would loop for ever.
    // `next` counts from the character after the old ';': in "a/b;x;charset=y" semicolon goes from
    // 3 to 3 + 1 + 1 = 5.
    semicolon = next == std::string_view::npos ? next : semicolon + 1 + next;
    size_t equals = parameter.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = TrimOptionalWhitespace(parameter.substr(0, equals));
    std::string_view raw = TrimOptionalWhitespace(parameter.substr(equals + 1));
    // The first charset that is not empty wins: "text/html; charset=; charset=UTF-8" gives
    // "utf-8".
    if (!base::EqualsCaseInsensitiveASCII(name, "charset") || !result.charset.empty()) continue;
    std::string charset;
    if (!raw.empty() && raw.front() == '"') {
      for (size_t i = 1; i < raw.size() && raw[i] != '"'; ++i) {
        // A backslash makes the next character literal; one at the very end is kept. Text after
        // the closing quote is dropped.
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        charset.push_back(raw[i]);
      }
    } else {
      charset = std::string(raw);
    }
    result.charset = base::ToLowerASCII(charset);
  }
  return result;
}

std::string_view GetStatusText(int status_code) {
  switch (status_code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Content";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    // Codes not listed, such as 306, give an empty view whose data() is null, so use its length
    // and do not treat it as a C string.
    default: return {};
  }
}

}  // namespace platform::net
