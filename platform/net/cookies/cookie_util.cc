/*
 * Answers the questions cookie code asks about URLs, hosts and paths: which key a host gets, what
 * matches a cookie, and whether a scheme takes cookies or counts as secure. Hosts are lowered and
 * lose IPv6 brackets before they reach the public suffix list or the address parser. Results
 * depend on the arguments and two process-wide states: the suffix list, loaded at first use, and
 * the schemes added through AddCookieableScheme, kept under a mutex. A scheme should be added
 * before its URLs are looked up, since CookieHost gives them a different key afterwards.
 */
#include "platform/net/cookies/cookie_util.h"

#include <arpa/inet.h>
#include <libpsl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::net::cookie_util {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The system's list when there is one (it follows the distribution's
// updates), else the list built into libpsl. Read once; the context is
// immutable and safe to share between threads.
const psl_ctx_t* Psl() {
  static const psl_ctx_t* const psl = [] {
    const psl_ctx_t* ctx = psl_latest(nullptr);
    return ctx ? ctx : psl_builtin();
  }();
  return psl;
}

struct AddedScheme {
  std::string scheme;
  bool secure;
};

// Guards the list Added() returns and must be held for every use of it. The mutex is not
// recursive, so AddedSchemeOf must not be called while it is held.
std::mutex& AddedLock() {
  static std::mutex lock;
  return lock;
}

std::vector<AddedScheme>& Added() {
  static std::vector<AddedScheme> added;
  return added;
}

// Nullopt for a scheme not added; else whether it is secure.
std::optional<bool> AddedSchemeOf(const base::Url& url) {
  std::lock_guard<std::mutex> hold(AddedLock());
  for (const AddedScheme& added : Added())
    if (url.SchemeIs(added.scheme)) return added.secure;
  return std::nullopt;
}

bool IsWebCookieScheme(const base::Url& url) {
  return url.SchemeIs("http") || url.SchemeIs("https") || url.SchemeIs("ws") ||
         url.SchemeIs("wss");
}

// What separates the scheme from the host in an added scheme's cookie host.
constexpr std::string_view kSchemeSeparator = "://";

std::string WithoutDot(std::string_view domain) {
  if (!domain.empty() && domain[0] == '.') domain.remove_prefix(1);
  return AsciiLower(domain);
}

}  // namespace

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string CookieHost(const base::Url& url) {
  std::string host = AsciiLower(url.host());
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (!host.empty() && !IsWebCookieScheme(url) && AddedSchemeOf(url))
    return AsciiLower(url.scheme()) + std::string(kSchemeSeparator) + host;
  return host;
}

bool IsIpAddress(std::string_view host) {
  std::string h(host);
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  unsigned char buf[16];
  return inet_pton(AF_INET, h.c_str(), buf) == 1 || inet_pton(AF_INET6, h.c_str(), buf) == 1;
}

bool DomainMatch(std::string_view host, std::string_view domain) {
  if (!domain.empty() && domain[0] == '.') domain.remove_prefix(1);
  if (domain.empty()) return false;
  if (EqualsIgnoringAsciiCase(host, domain)) return true;
  if (host.size() <= domain.size() || IsIpAddress(host)) return false;
  // The dot makes the match end on a label: for "x.test", the host "a.x.test" passes and "ax.test"
  // does not.
  return host[host.size() - domain.size() - 1] == '.' &&
         EqualsIgnoringAsciiCase(host.substr(host.size() - domain.size()), domain);
}

bool CookieDomainMatches(std::string_view cookie_domain, bool host_only, std::string_view host) {
  if (host_only) return EqualsIgnoringAsciiCase(cookie_domain, host);
  return DomainMatch(host, cookie_domain);
}

bool PathMatch(std::string_view request_path, std::string_view cookie_path) {
  if (request_path.empty()) request_path = "/";
  if (request_path == cookie_path) return true;
  if (cookie_path.empty() || request_path.substr(0, cookie_path.size()) != cookie_path)
    return false;
  // The request path is longer than the cookie path here, as equal ones returned above, so the
  // index is in range. "/docs" covers "/docs/a" but not "/docsets".
  return cookie_path.back() == '/' || request_path[cookie_path.size()] == '/';
}

std::string DefaultPath(std::string_view url_path) {
  if (url_path.empty() || url_path[0] != '/') return "/";
  size_t last = url_path.rfind('/');
  // The last slash is dropped unless it is the first character: "/a/b" gives "/a", "/a/" gives
  // "/a", and "/a" gives "/".
  if (last == 0) return "/";
  return std::string(url_path.substr(0, last));
}

bool IsPublicSuffix(std::string_view domain) {
  std::string d = WithoutDot(domain);
  if (d.empty()) return false;
  return psl_is_public_suffix2(Psl(), d.c_str(), PSL_TYPE_ANY) != 0;
}

std::string RegistrableDomain(std::string_view host) {
  // An added scheme's cookie host keeps its scheme in front.
  if (const size_t at = host.find(kSchemeSeparator); at != std::string_view::npos) {
    const size_t rest = at + kSchemeSeparator.size();
    return AsciiLower(host.substr(0, rest)) + RegistrableDomain(host.substr(rest));
  }
  std::string h = WithoutDot(host);
  if (h.empty() || IsIpAddress(h)) return h;
  // The result points into h, so it is copied before h goes. It is null when the host is itself a
  // public suffix; the host then stands as its own group.
  const char* reg = psl_registrable_domain(Psl(), h.c_str());
  return reg ? std::string(reg) : h;
}

std::string CookieRegistrableDomain(std::string_view cookie_domain) {
  return RegistrableDomain(cookie_domain);
}

void AddCookieableScheme(std::string_view scheme, bool secure) {
  if (scheme.empty()) return;
  std::lock_guard<std::mutex> hold(AddedLock());
  const std::string lower = AsciiLower(scheme);
  for (AddedScheme& added : Added()) {
    if (added.scheme != lower) continue;
    // Adding a scheme again can make it secure but never takes that back.
    added.secure = added.secure || secure;
    return;
  }
  Added().push_back({lower, secure});
}

bool IsCookieableScheme(const base::Url& url) {
  if (IsWebCookieScheme(url)) return true;
  // Cookies of an added scheme need a host to be keyed by.
  return !url.host().empty() && AddedSchemeOf(url).has_value();
}

bool IsSecureScheme(const base::Url& url) {
  if (url.SchemeIs("https") || url.SchemeIs("wss")) return true;
  // Web schemes are settled before the added list is asked, so adding "http" as secure does not
  // make it so.
  if (IsWebCookieScheme(url)) return false;
  return AddedSchemeOf(url).value_or(false);
}

bool IsSecureForCookies(const base::Url& url) {
  if (IsSecureScheme(url)) return true;
  if (!url.SchemeIs("http") && !url.SchemeIs("ws")) return false;
  const std::string host = CookieHost(url);
  // ".localhost" has 10 characters, so the size test demands something before the dot:
  // "a.localhost" passes.
  if (host == "localhost" ||
      (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0))
    return true;
  unsigned char buf[16];
  if (inet_pton(AF_INET, host.c_str(), buf) == 1) return buf[0] == 127;
  if (inet_pton(AF_INET6, host.c_str(), buf) == 1) {
    static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(buf, kLoopback, 16) == 0;
  }
  return false;
}

bool IsSameSite(const base::Url& a, const base::Url& b) {
  if (!a.is_valid() || !b.is_valid()) return false;
  auto site_scheme = [](const base::Url& u) -> std::string {
    if (u.SchemeIs("https") || u.SchemeIs("wss")) return "https";
    if (u.SchemeIs("http") || u.SchemeIs("ws")) return "http";
    return AsciiLower(u.scheme());
  };
  if (site_scheme(a) != site_scheme(b)) return false;
  auto host = [](const base::Url& u) {
    std::string h = AsciiLower(u.host());
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    return h;
  };
  return RegistrableDomain(host(a)) == RegistrableDomain(host(b));
}

}  // namespace platform::net::cookie_util
