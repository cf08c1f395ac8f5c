/*
 * Parses a URL match pattern into scheme, host, port and path fields and tests URLs against them.
 * Parse clears the earlier pattern, checks the new text piece by piece and sets parsed_ only on
 * success, so after a failed parse MatchesUrl refuses every URL. MatchesUrl tests scheme, host,
 * port and path in that order and stops at the first mismatch. The valid_schemes_ mask takes part
 * in both parsing and matching, and Reset leaves it as it is.
 */
#include "platform/net/url_match_pattern.h"

#include <cctype>
#include <charconv>

#include "platform/base/strings.h"
#include "platform/net/url_match_pattern_names.h"

namespace platform::net {

namespace {

constexpr std::string_view kSeparator = "://";

// Ties a scheme name to its bit in valid_schemes_. A scheme without a row here passes
// IsValidScheme only when the mask is kAllSchemes.
struct SchemeBit {
  std::string_view scheme;
  int32_t bit;
};
constexpr SchemeBit kSchemeBits[] = {
    {"http", UrlMatchPattern::kSchemeHttp}, {"https", UrlMatchPattern::kSchemeHttps},
    {"file", UrlMatchPattern::kSchemeFile}, {"ws", UrlMatchPattern::kSchemeWs},
    {"wss", UrlMatchPattern::kSchemeWss},   {"data", UrlMatchPattern::kSchemeData},
};

bool IsSchemeText(std::string_view scheme) {
  // std::isalpha and std::isalnum are undefined for negative values, which a plain char can hold,
  // hence the casts.
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
      return false;
  }
  return true;
}

// The schemes "*" stands for.
bool IsWildcardScheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
}

// A glob over the whole text: "*" any run, "?" one character. Iterative,
// with one back-track point, so a long text cannot make it explode.
bool MatchGlob(std::string_view text, std::string_view glob) {
  size_t t = 0, g = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (g < glob.size() && (glob[g] == '?' || glob[g] == text[t])) {
      ++t;
      ++g;
    } else if (g < glob.size() && glob[g] == '*') {
      star = g++;
      mark = t;
    } else if (star != std::string_view::npos) {
      g = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (g < glob.size() && glob[g] == '*') ++g;
  return g == glob.size();
}

}  // namespace

void UrlMatchPattern::Reset() {
  match_all_urls_ = false;
  match_subdomains_ = false;
  parsed_ = false;
  scheme_.clear();
  host_.clear();
  port_ = "*";
  path_.clear();
  text_.clear();
}

bool UrlMatchPattern::IsValidScheme(std::string_view scheme) const {
  if (valid_schemes_ == kAllSchemes) return true;
  for (const SchemeBit& entry : kSchemeBits) {
    if (entry.scheme == scheme) return (valid_schemes_ & entry.bit) != 0;
  }
  return false;
}

UrlMatchPattern::ParseResult UrlMatchPattern::Parse(std::string_view pattern) {
  Reset();
  if (pattern == kAllUrlsPattern) {
    match_all_urls_ = true;
    match_subdomains_ = true;
    scheme_ = "*";
    host_.clear();
    path_ = "/*";
    parsed_ = true;
    text_ = std::string(pattern);
    return ParseResult::kSuccess;
  }
  size_t colon = pattern.find(':');
  if (colon == std::string_view::npos) return ParseResult::kMissingSchemeSeparator;
  std::string scheme = base::ToLowerASCII(pattern.substr(0, colon));
  // "*" skips the mask here because MatchesScheme applies the mask to each URL's own scheme. A bad
  // scheme is reported before a bad separator.
  if (scheme != "*" && (!IsSchemeText(scheme) || !IsValidScheme(scheme)))
    return ParseResult::kInvalidScheme;
  if (pattern.substr(colon, kSeparator.size()) != kSeparator)
    return ParseResult::kWrongSchemeSeparator;
  std::string_view rest = pattern.substr(colon + kSeparator.size());
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return ParseResult::kEmptyPath;
  std::string_view authority = rest.substr(0, slash);
  std::string_view path = rest.substr(slash);

  // The port: after the last colon outside an IPv6 literal's brackets.
  std::string port = "*";
  // In "[::1]" the last colon (2) lies before the bracket (4), so there is no port; in
  // "[::1]:8080" the colon at 5 starts one.
  size_t bracket = authority.rfind(']');
  size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos &&
      (bracket == std::string_view::npos || port_colon > bracket)) {
    std::string_view port_text = authority.substr(port_colon + 1);
    authority = authority.substr(0, port_colon);
    if (port_text != "*") {
      int value = 0;
      auto [end, error] =
          std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
      // Comparing `end` with the end of the text refuses trailing characters, as in "80x", which
      // from_chars alone would read as 80.
      if (port_text.empty() || error != std::errc() || end != port_text.data() + port_text.size() ||
          value < 0 || value > 65535)
        return ParseResult::kInvalidPort;
    }
    port = std::string(port_text);
  }

  std::string host = base::ToLowerASCII(authority);
  bool subdomains = false;
  if (host == "*") {
    host.clear();
    subdomains = true;
  } else if (host.starts_with("*.")) {
    host.erase(0, 2);
    subdomains = true;
    if (host.empty()) return ParseResult::kInvalidHostWildcard;
  } else if (host.empty() && scheme != "file") {
    return ParseResult::kEmptyHost;
  }
  // Runs after a leading "*." is removed, so it catches stars elsewhere, such as "a.*.com",
  // "*a.com" and "*.*".
  if (host.find('*') != std::string::npos) return ParseResult::kInvalidHostWildcard;

  // Fields are filled only once every check has passed; an early return above leaves them as Reset
  // set them.
  scheme_ = std::move(scheme);
  host_ = std::move(host);
  match_subdomains_ = subdomains;
  port_ = std::move(port);
  path_ = std::string(path);
  parsed_ = true;
  text_ = std::string(pattern);
  return ParseResult::kSuccess;
}

// The comparison is exact and scheme_ is lower-case, so `scheme` must be lower-case too.
bool UrlMatchPattern::MatchesScheme(std::string_view scheme) const {
  if (!parsed_ || !IsValidScheme(scheme)) return false;
  if (scheme_ == "*") {
    // "<all_urls>" takes every scheme the mask accepts; "*" only the web's.
    return match_all_urls_ || IsWildcardScheme(scheme);
  }
  return scheme_ == scheme;
}

bool UrlMatchPattern::MatchesHost(std::string_view host) const {
  if (match_subdomains_ && host_.empty()) return true;
  std::string lower = base::ToLowerASCII(host);
  if (lower == host_) return true;
  if (!match_subdomains_) return false;
  // The size test keeps the index in range, and the dot test demands a label boundary: for host_
  // "example.com", "a.example.com" matches, but "badexample.com" has 'd' at index 2 and does not.
  return lower.size() > host_.size() && lower.ends_with(host_) &&
         lower[lower.size() - host_.size() - 1] == '.';
}

bool UrlMatchPattern::MatchesPort(int port) const {
  if (port_ == "*") return true;
  int value = -1;
  std::from_chars(port_.data(), port_.data() + port_.size(), value);
  return value == port;
}

bool UrlMatchPattern::MatchesPath(std::string_view path) const { return MatchGlob(path, path_); }

bool UrlMatchPattern::MatchesUrl(const base::Url& url) const {
  if (!parsed_ || !url.is_valid()) return false;
  if (!MatchesScheme(url.scheme())) return false;
  if (match_all_urls_) return true;
  if (!MatchesHost(url.host())) return false;
  if (!MatchesPort(url.EffectiveIntPort())) return false;
  std::string path = url.path();
  // The query is part of the text the glob must cover: "/a" does not match "/a?x=1", while "/a*"
  // does. A fragment is not added.
  if (url.has_query()) {
    path += '?';
    path += url.query();
  }
  return MatchesPath(path);
}

std::string_view UrlMatchPattern::GetParseResultString(ParseResult result) {
  switch (result) {
    case ParseResult::kSuccess: return kPatternParseSuccess;
    case ParseResult::kMissingSchemeSeparator: return kPatternMissingSchemeSeparator;
    case ParseResult::kInvalidScheme: return kPatternInvalidScheme;
    case ParseResult::kWrongSchemeSeparator: return kPatternWrongSchemeSeparator;
    case ParseResult::kEmptyHost: return kPatternEmptyHost;
    case ParseResult::kInvalidHostWildcard: return kPatternInvalidHostWildcard;
    case ParseResult::kEmptyPath: return kPatternEmptyPath;
    case ParseResult::kInvalidPort: return kPatternInvalidPort;
  }
  // Reached only for a value outside the listed results, which gives an empty view.
  return {};
}

}  // namespace platform::net
