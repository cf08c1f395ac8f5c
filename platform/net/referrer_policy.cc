/*
 * Turns a policy and two URLs into the referrer a request carries. A response header is parsed
 * into a policy; ComputeReferrer then prepares both the stripped URL and the bare origin and picks
 * one of them, or nothing, by comparing origins and looking for a downgrade. One token table
 * serves both parsing and printing, and nothing is remembered between calls.
 */
#include "platform/net/referrer_policy.h"

#include "platform/base/strings.h"
#include "platform/net/http_util.h"

namespace platform::net {
namespace {

// Parsing and printing both walk these pairs, so a policy added to the enum needs its pair here:
// without it ReferrerPolicyToString returns an empty view and the header token is skipped as
// unknown.
constexpr std::pair<std::string_view, ReferrerPolicy> kPolicyTokens[] = {
    {"strict-origin-when-cross-origin", ReferrerPolicy::kStrictOriginWhenCrossOrigin},
    {"no-referrer-when-downgrade", ReferrerPolicy::kNoReferrerWhenDowngrade},
    {"origin-when-cross-origin", ReferrerPolicy::kOriginWhenCrossOrigin},
    {"unsafe-url", ReferrerPolicy::kUnsafeUrl},
    {"origin", ReferrerPolicy::kOrigin},
    {"same-origin", ReferrerPolicy::kSameOrigin},
    {"strict-origin", ReferrerPolicy::kStrictOrigin},
    {"no-referrer", ReferrerPolicy::kNoReferrer},
};

// The referrer without credentials and fragment.
base::Url StrippedUrl(const base::Url& url) {
  // Rebuilt from its parts instead of edited: user name, password and fragment are gone because
  // they are never copied over.
  std::string spec = url.scheme() + ":";
  if (url.has_authority()) {
    spec += "//" + url.host();
    if (!url.port().empty()) spec += ":" + url.port();
  }
  spec += url.path();
  if (url.has_query()) spec += "?" + url.query();
  return base::Url(spec);
}

}  // namespace

std::string_view ReferrerPolicyToString(ReferrerPolicy policy) {
  for (const auto& [token, value] : kPolicyTokens) {
    if (value == policy) return token;
  }
  return {};
}

std::optional<ReferrerPolicy> ParseReferrerPolicyHeader(std::string_view value) {
  // Overwritten by each known token: for "no-referrer, foo, ORIGIN" it becomes kNoReferrer, stays
  // so past foo, and ends as kOrigin.
  std::optional<ReferrerPolicy> result;
  while (true) {
    size_t comma = value.find(',');
    std::string_view token = TrimOptionalWhitespace(value.substr(0, comma));
    for (const auto& [text, policy] : kPolicyTokens) {
      if (base::EqualsCaseInsensitiveASCII(token, text)) result = policy;
    }
    if (comma == std::string_view::npos) break;
    value = value.substr(comma + 1);
  }
  return result;
}

bool IsSameOrigin(const base::Url& a, const base::Url& b) {
  // URLs without an authority, data URLs for instance, are same-origin with nothing, not even with
  // themselves.
  if (!a.is_valid() || !b.is_valid() || !a.has_authority() || !b.has_authority()) return false;
  return a.scheme() == b.scheme() && a.host() == b.host() &&
         a.EffectiveIntPort() == b.EffectiveIntPort();
}

base::Url OriginUrl(const base::Url& url) {
  if (!url.is_valid() || !url.has_authority() || url.host().empty()) return base::Url();
  std::string spec = url.scheme() + "://" + url.host();
  if (!url.port().empty()) spec += ":" + url.port();
  return base::Url(spec + "/");
}

bool IsPotentiallyTrustworthy(const base::Url& url) {
  if (!url.is_valid()) return false;
  if (url.SchemeIs("https") || url.SchemeIs("wss") || url.SchemeIsFile()) return true;
  const std::string& host = url.host();
  return host == "localhost" || base::EndsWith(host, ".localhost") ||
         base::StartsWith(host, "127.") || host == "[::1]";
}

base::Url ComputeReferrer(const base::Url& referrer, const base::Url& destination,
                          ReferrerPolicy policy) {
  // URLs of local schemes never leak into a referrer.
  if (!referrer.is_valid() || referrer.SchemeIs("about") || referrer.SchemeIs("blob") ||
      referrer.SchemeIs("data"))
    return base::Url();
  const base::Url full = StrippedUrl(referrer);
  const base::Url origin = OriginUrl(referrer);
  const bool same_origin = IsSameOrigin(referrer, destination);
  // Trustworthy to untrustworthy, not literally https to http: from an https page to plain http on
  // localhost nothing is downgraded, while an invalid destination counts as untrustworthy.
  const bool downgrade =
      IsPotentiallyTrustworthy(referrer) && !IsPotentiallyTrustworthy(destination);
  switch (policy) {
    case ReferrerPolicy::kNoReferrer:
      return base::Url();
    case ReferrerPolicy::kNoReferrerWhenDowngrade:
      return downgrade ? base::Url() : full;
    case ReferrerPolicy::kOrigin:
      return origin;
    case ReferrerPolicy::kOriginWhenCrossOrigin:
      return same_origin ? full : origin;
    case ReferrerPolicy::kSameOrigin:
      return same_origin ? full : base::Url();
    case ReferrerPolicy::kStrictOrigin:
      return downgrade ? base::Url() : origin;
    case ReferrerPolicy::kStrictOriginWhenCrossOrigin:
      // Same origin gets the full URL, another https origin just the origin, and an https page
      // going to plain http on an ordinary host sends nothing.
      if (same_origin) return full;
      return downgrade ? base::Url() : origin;
    case ReferrerPolicy::kUnsafeUrl:
      return full;
  }
  return base::Url();
}

}  // namespace platform::net
