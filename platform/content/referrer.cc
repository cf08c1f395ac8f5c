/*
 * Translates the page layer's referrer policies into the network layer's by meaning, not by
 * number, so the two enums may be numbered differently.
 */
#include "platform/content/referrer.h"

namespace platform::content {

net::ReferrerPolicy ToNetReferrerPolicy(ReferrerPolicy policy) {
  switch (policy) {
    case ReferrerPolicy::kAlways: return net::ReferrerPolicy::kUnsafeUrl;
    case ReferrerPolicy::kNoReferrerWhenDowngrade: return net::ReferrerPolicy::kNoReferrerWhenDowngrade;
    case ReferrerPolicy::kNever: return net::ReferrerPolicy::kNoReferrer;
    case ReferrerPolicy::kOrigin: return net::ReferrerPolicy::kOrigin;
    case ReferrerPolicy::kOriginWhenCrossOrigin: return net::ReferrerPolicy::kOriginWhenCrossOrigin;
    case ReferrerPolicy::kSameOrigin: return net::ReferrerPolicy::kSameOrigin;
    case ReferrerPolicy::kStrictOrigin: return net::ReferrerPolicy::kStrictOrigin;
    // These two share the return below the switch with any number that matches no case, such as
    // 42; kLast needs no case because it equals kStrictOrigin.
    case ReferrerPolicy::kStrictOriginWhenCrossOrigin:
    case ReferrerPolicy::kDefault:
      break;
  }
  return net::ReferrerPolicy::kStrictOriginWhenCrossOrigin;
}

}  // namespace platform::content
