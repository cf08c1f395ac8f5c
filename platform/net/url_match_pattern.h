// URL match patterns: "<all_urls>" or "scheme://host[:port]/path".
//
//   scheme  a scheme, or "*" for http, https, ws and wss;
//   host    "*" (any host), "*.example.com" (the domain and every
//           subdomain) or an exact host; empty only for file URLs;
//   port    "*" or a number; absent means any port;
//   path    a glob over the URL's path and query ("*" any run of
//           characters, "?" one character), starting with "/".
//
// A pattern accepts only the schemes of its mask; kAllSchemes accepts any
// scheme, custom ones included. Patterns order by their text, so sets of
// them keep a stable order.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/url.h"

namespace platform::net {

class UrlMatchPattern {
 public:
  // Scheme mask bits; kAllSchemes (-1) accepts any scheme.
  enum SchemeMask : int32_t {
    kSchemeNone = 0,
    kSchemeHttp = 1 << 0,
    kSchemeHttps = 1 << 1,
    kSchemeFile = 1 << 2,
    kSchemeWs = 1 << 3,
    kSchemeWss = 1 << 4,
    kSchemeData = 1 << 5,
    kAllSchemes = -1,
  };

  enum class ParseResult : int {
    kSuccess = 0,
    kMissingSchemeSeparator,
    kInvalidScheme,
    kWrongSchemeSeparator,
    kEmptyHost,
    kInvalidHostWildcard,
    kEmptyPath,
    kInvalidPort,
  };

  explicit UrlMatchPattern(int32_t valid_schemes = kAllSchemes) : valid_schemes_(valid_schemes) {}

  // Replaces this pattern by `pattern`; on failure the pattern matches
  // nothing.
  ParseResult Parse(std::string_view pattern);

  bool MatchesUrl(const base::Url& url) const;
  bool MatchesScheme(std::string_view scheme) const;
  bool MatchesHost(std::string_view host) const;
  bool MatchesPort(int port) const;
  bool MatchesPath(std::string_view path) const;

  bool match_all_urls() const { return match_all_urls_; }
  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  bool match_subdomains() const { return match_subdomains_; }
  const std::string& port() const { return port_; }
  const std::string& path() const { return path_; }
  // The pattern as parsed ("" before a successful parse).
  const std::string& GetAsString() const { return text_; }

  // The description of a parse result (url_match_pattern_names.h).
  static std::string_view GetParseResultString(ParseResult result);

  friend bool operator==(const UrlMatchPattern& a, const UrlMatchPattern& b) {
    return a.text_ == b.text_;
  }
  friend std::strong_ordering operator<=>(const UrlMatchPattern& a, const UrlMatchPattern& b) {
    return a.text_.compare(b.text_) <=> 0;
  }

 private:
  bool IsValidScheme(std::string_view scheme) const;
  void Reset();

  int32_t valid_schemes_;
  bool match_all_urls_ = false;
  bool match_subdomains_ = false;
  bool parsed_ = false;
  std::string scheme_;
  std::string host_;
  std::string port_ = "*";
  std::string path_;
  std::string text_;
};

}  // namespace platform::net
