// The referrer of a navigation or a download as the page layer keeps it: a
// URL and one of nine policies. The page layer's policy numbering has a
// "default" value of its own, which the network layer resolves to its
// default policy.
#pragma once

#include <cstdint>

#include "platform/base/url.h"
#include "platform/net/referrer_policy.h"

namespace platform::content {

enum class ReferrerPolicy : int32_t {
  kAlways = 0,  // unsafe-url
  kDefault = 1,
  kNoReferrerWhenDowngrade = 2,
  kNever = 3,  // no-referrer
  kOrigin = 4,
  kOriginWhenCrossOrigin = 5,
  kStrictOriginWhenCrossOrigin = 6,
  kSameOrigin = 7,
  kStrictOrigin = 8,
  kLast = kStrictOrigin,
};

struct Referrer {
  Referrer() = default;
  Referrer(base::Url referrer_url, ReferrerPolicy referrer_policy)
      : url(std::move(referrer_url)), policy(referrer_policy) {}

  base::Url url;
  ReferrerPolicy policy = ReferrerPolicy::kDefault;

  friend bool operator==(const Referrer&, const Referrer&) = default;
};

// The network layer's policy for a page-layer policy; kDefault (and any
// value out of range) is the network layer's default.
net::ReferrerPolicy ToNetReferrerPolicy(ReferrerPolicy policy);

}  // namespace platform::content
