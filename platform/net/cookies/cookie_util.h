// The matching rules of cookies: hosts and domains (ASCII case-insensitive),
// paths, public suffixes and registrable domains (from the public suffix
// list the system keeps, read through libpsl), and the schemes that take
// cookies.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/url.h"

namespace platform::net::cookie_util {

// ASCII lower case of `text` (non-ASCII bytes stay as they are).
std::string AsciiLower(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The URL's host in the form cookies compare: lower case, an IPv6 literal
// without its brackets. For a scheme added with AddCookieableScheme it is
// "scheme://host": such cookies are keyed by scheme and host, never sent
// to the same host on the web's schemes (nor theirs to it).
std::string CookieHost(const base::Url& url);
bool IsIpAddress(std::string_view host);

// The domain-match of RFC 6265bis 5.1.3: `host` equals `domain`, or ends
// with "." + domain and is not an IP address. A leading dot of `domain`
// is ignored; case does not count.
bool DomainMatch(std::string_view host, std::string_view domain);
// Whether a stored cookie domain (".x.test" or a host "x.test") goes with
// requests to `host`.
bool CookieDomainMatches(std::string_view cookie_domain, bool host_only, std::string_view host);

// The path-match of RFC 6265bis 5.1.4.
bool PathMatch(std::string_view request_path, std::string_view cookie_path);
// The default-path of RFC 6265bis 5.1.4 for a URL path.
std::string DefaultPath(std::string_view url_path);

// From the public suffix list (an unlisted top-level label counts as a
// suffix, so "test" and "localhost" are suffixes).
bool IsPublicSuffix(std::string_view domain);
// The public suffix plus one label; the host itself when it has none (an
// IP address, "localhost", a suffix itself).
std::string RegistrableDomain(std::string_view host);
// A cookie's registrable domain (its domain without the leading dot).
std::string CookieRegistrableDomain(std::string_view cookie_domain);

// Makes `scheme` (an application's standard scheme, whose URLs have a
// host) keep cookies too; `secure` when its pages are secure contexts.
// Process-wide, for good; any thread.
void AddCookieableScheme(std::string_view scheme, bool secure);

// Schemes whose responses set and whose requests carry cookies: http(s),
// ws(s) and the added ones.
bool IsCookieableScheme(const base::Url& url);
// https, wss and the added secure schemes: the scheme a cookie's source
// scheme records.
bool IsSecureScheme(const base::Url& url);
// Where Secure cookies may be set and go: a secure scheme, or a loopback
// host (localhost, *.localhost, 127.0.0.0/8, ::1), which the Secure
// Contexts rules count as potentially trustworthy.
bool IsSecureForCookies(const base::Url& url);

// Sites for the SameSite rules: scheme and registrable domain. http and
// ws count as one scheme, https and wss as another; any other scheme is
// a site of its own (an app://x page is never of http://x's site).
bool IsSameSite(const base::Url& a, const base::Url& b);

}  // namespace platform::net::cookie_util
