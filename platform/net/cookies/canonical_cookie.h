// Making cookies and judging them: a Set-Cookie line parsed by RFC 6265bis
// into a CanonicalCookie (cookie_types.h), and the rules for sending a
// stored cookie with a request and for storing one from a response or a
// script. The store (cookie_store.h) adds what needs the other cookies
// (overwrites of Secure and HttpOnly cookies, limits).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/cookies/cookie_types.h"

namespace platform::net::cookies {

// Limits of RFC 6265bis 5.7.
inline constexpr size_t kMaxNameValueSize = 4096;
inline constexpr size_t kMaxAttributeValueSize = 1024;
// An expiry further than this is brought back to it.
inline constexpr base::TimeDelta kMaxExpiryDelta = base::TimeDelta::FromDays(400);

// A Set-Cookie line taken apart (RFC 6265bis 5.7), nothing checked against
// a URL yet.
struct ParsedCookie {
  std::string name;
  std::string value;
  std::optional<base::Time> expires;    // A valid Expires date.
  std::optional<int64_t> max_age;       // Seconds (<= 0: already expired).
  std::optional<std::string> domain;    // Without a leading dot, lower case.
  std::optional<std::string> path;      // Only when it starts with '/'.
  bool secure = false;
  bool httponly = false;
  CookieSameSite same_site = CookieSameSite::kUnspecified;
};

// Nullopt (and the reason in `status`) for a line that makes no cookie.
std::optional<ParsedCookie> ParseSetCookie(std::string_view line, CookieInclusionStatus* status);

// The cookie-date of RFC 6265bis 5.1.1; nullopt when it is not one.
std::optional<base::Time> ParseCookieDate(std::string_view text);

// Whether the name obeys its __Secure-/__Host- prefix given the other
// attributes (a nameless cookie may not carry a prefix in its value).
bool PrefixRulesHold(std::string_view name, std::string_view value, bool secure, bool host_only,
                     std::string_view path);

// The cookie a response (or a script, `options.include_httponly` false)
// from `url` sets with `line` at `now`. Nullopt with the reasons in
// `status` when it makes none; a made cookie may still be refused by
// IsSetPermitted.
std::optional<CanonicalCookie> CreateFromLine(const base::Url& url, std::string_view line,
                                              base::Time now, CookieInclusionStatus* status);

// The rules of storing a made cookie from `url` that do not depend on the
// other cookies: scheme, domain, Secure, HttpOnly, SameSite, prefixes.
CookieAccessResult IsSetPermitted(const CanonicalCookie& cookie, const base::Url& url,
                                  const CookieOptions& options);

// Whether a stored cookie goes with a request to `url`.
CookieAccessResult IncludeForRequestUrl(const CanonicalCookie& cookie, const base::Url& url,
                                        const CookieOptions& options);

// "name=value" as a Cookie header carries it ("value" for a nameless one).
std::string CookieLinePair(const CanonicalCookie& cookie);

}  // namespace platform::net::cookies
