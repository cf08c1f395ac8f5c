// Referrer policies (W3C Referrer Policy): how much of the referring URL a
// request carries, and what becomes of it when a redirect changes origin or
// goes from a secure to an insecure URL.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/url.h"

namespace platform::net {

enum class ReferrerPolicy : int {
  kStrictOriginWhenCrossOrigin = 0,  // The default.
  kNoReferrerWhenDowngrade = 1,
  kOriginWhenCrossOrigin = 2,
  kUnsafeUrl = 3,
  kOrigin = 4,
  kSameOrigin = 5,
  kStrictOrigin = 6,
  kNoReferrer = 7,
};

// "no-referrer", "unsafe-url", ...: the token of a Referrer-Policy header.
std::string_view ReferrerPolicyToString(ReferrerPolicy policy);
// A Referrer-Policy header value: a comma-separated list whose last known
// token wins (unknown tokens are skipped, letter case ignored); nothing
// when no token is known.
std::optional<ReferrerPolicy> ParseReferrerPolicyHeader(std::string_view value);

// Same scheme, host and effective port.
bool IsSameOrigin(const base::Url& a, const base::Url& b);
// "scheme://host[:port]/" of a URL with a host; an invalid URL otherwise.
base::Url OriginUrl(const base::Url& url);
// https, wss and file URLs, and URLs of the local host.
bool IsPotentiallyTrustworthy(const base::Url& url);

// The referrer a request to `destination` carries under `policy`, made
// from `referrer` (credentials and fragment always stripped); an empty URL
// when it carries none.
base::Url ComputeReferrer(const base::Url& referrer, const base::Url& destination,
                          ReferrerPolicy policy);

}  // namespace platform::net
