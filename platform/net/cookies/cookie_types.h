// The cookie records the store, the HTTP engine and the browser exchange:
// one cookie as the store keeps it, the verdict on one cookie (the reasons
// it was left out), the options of a read or a write, a deletion filter
// and one change of the store. Plain data: parsing and the store's rules
// live in canonical_cookie.h and cookie_store.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "platform/base/url.h"

namespace platform::net {

// The SameSite attribute as stored; kUnspecified is treated as Lax for a
// cross-site request.
enum class CookieSameSite : int32_t {
  kUnspecified = -1,
  kNoRestriction = 0,
  kLax = 1,
  kStrict = 2,
};

enum class CookiePriority : int32_t { kLow = 0, kMedium = 1, kHigh = 2 };
inline constexpr CookiePriority kDefaultCookiePriority = CookiePriority::kMedium;

// Whether the cookie was set from a secure origin (https, wss); unset for
// a cookie made without a source URL.
enum class CookieSourceScheme : int32_t { kUnset = 0, kNonSecure = 1, kSecure = 2 };

// Why a cookie was not read or not stored. The values are fixed: they
// cross pipes and the browser keeps a description per value.
enum class CookieExclusionReason : int32_t {
  kUnknownError = 0,
  // An HttpOnly cookie read or written through a script interface.
  kHttpOnly = 1,
  // A Secure cookie over (or set from) an insecure URL.
  kSecureOnly = 2,
  // The URL's host does not domain-match the cookie.
  kDomainMismatch = 3,
  // The URL's path does not path-match the cookie.
  kNotOnPath = 4,
  kSameSiteStrict = 5,
  kSameSiteLax = 6,
  // No SameSite attribute: Lax for a cross-site request.
  kSameSiteUnspecifiedTreatedAsLax = 7,
  // SameSite=None without Secure.
  kSameSiteNoneInsecure = 8,
  // The session's or the request's settings block cookies.
  kUserPreferences = 9,
  // The store could not make or keep the cookie for another reason.
  kFailureToStore = 10,
  // The URL's scheme does not take cookies (file:, data:, the app's own).
  kNonCookieableScheme = 11,
  // An insecure source would overwrite (or shadow) a Secure cookie.
  kOverwriteSecure = 12,
  // A script would overwrite an HttpOnly cookie.
  kOverwriteHttpOnly = 13,
  // The Domain attribute is not the host or one of its parents, is a
  // public suffix, or the URL has no host.
  kInvalidDomain = 14,
  // A __Secure- or __Host- name whose attributes break its prefix's rules.
  kInvalidPrefix = 15,
  // Name plus value over 4096 bytes.
  kNameValuePairExceedsMaxSize = 16,
  // An attribute value over 1024 bytes.
  kAttributeValueExceedsMaxSize = 17,
  // A Domain attribute that is not ASCII (and not valid as IDNA).
  kDomainNonAscii = 18,
  // A control character in the name, value or an attribute.
  kDisallowedCharacter = 19,
  // Neither a name nor a value.
  kNoCookieContent = 20,
  // A path that does not start with '/' or holds ';' or a control.
  kInvalidPath = 21,
  // A last access before the creation.
  kInvalidDates = 22,
  // A SameSite value outside the four known ones.
  kInvalidSameSite = 23,
  // The request itself said not to send or keep cookies (its credentials
  // mode, or the load option that blocks them).
  kBlockedByRequest = 24,
  // A record given to the store that is not canonical (its fields do not
  // agree with each other).
  kNotCanonical = 25,
  // A record whose source scheme says secure for an insecure source URL.
  kSchemeMismatch = 26,
};
inline constexpr int kCookieExclusionReasonCount = 27;

// The verdict on one cookie: included when no reason is set.
class CookieInclusionStatus {
 public:
  CookieInclusionStatus() = default;
  explicit CookieInclusionStatus(CookieExclusionReason reason) { AddExclusionReason(reason); }

  bool IsInclude() const { return reasons_ == 0; }
  bool HasExclusionReason(CookieExclusionReason reason) const {
    return (reasons_ >> static_cast<int>(reason)) & 1u;
  }
  bool HasOnlyExclusionReason(CookieExclusionReason reason) const {
    return reasons_ == (1u << static_cast<int>(reason));
  }
  void AddExclusionReason(CookieExclusionReason reason) {
    reasons_ |= 1u << static_cast<int>(reason);
  }
  void RemoveExclusionReason(CookieExclusionReason reason) {
    reasons_ &= ~(1u << static_cast<int>(reason));
  }
  // One bit per reason (bit n: reason n).
  uint32_t exclusion_reasons() const { return reasons_; }
  // False for bits outside the 27 reasons (a message carrying one is bad).
  bool SetExclusionReasonsFromBits(uint32_t bits) {
    if (bits >> kCookieExclusionReasonCount) return false;
    reasons_ = bits;
    return true;
  }
  // "INCLUDE" or the names of the reasons joined by ", " (never a cookie's
  // name or value). Defined in canonical_cookie.cc.
  std::string GetDebugString() const;

  bool operator==(const CookieInclusionStatus&) const = default;

 private:
  uint32_t reasons_ = 0;
};

struct CookieAccessResult {
  CookieInclusionStatus status;
  bool operator==(const CookieAccessResult&) const = default;
};

// One cookie as the store keeps it. Canonical when its fields agree
// (IsCanonical): a domain cookie's domain starts with a dot, a host
// cookie's does not; the path starts with '/'; nothing holds a control
// character; a prefixed name keeps its prefix's rules.
struct CanonicalCookie {
  // A cookie from the separate fields a script gives (the session's set
  // call): the store's own rules applied to them, every objection added to
  // `status`. An empty `domain` makes a host-only cookie of the URL's
  // host; an empty `path` the URL's default path. Null times: creation and
  // last access become now; a null expiry makes a session cookie.
  // Nullopt (and a reason in `status`) when the cookie cannot be made.
  static std::optional<CanonicalCookie> CreateSanitizedCookie(
      const base::Url& url, std::string name, std::string value, std::string domain,
      std::string path, base::Time creation, base::Time expiry, base::Time last_access,
      bool secure, bool httponly, CookieSameSite same_site, CookiePriority priority,
      CookieInclusionStatus* status);

  // The fields agree with each other (see above); what the store demands
  // of every record handed to it.
  bool IsCanonical() const;

  std::string name;
  std::string value;
  // ".x.test" for a domain cookie (sent to x.test and its subdomains),
  // "x.test" for a host-only cookie. Lower case.
  std::string domain;
  std::string path;
  base::Time creation;
  // The null time: a session cookie (never written to disk).
  base::Time expiry;
  base::Time last_access;
  base::Time last_update;
  bool secure = false;
  bool httponly = false;
  CookieSameSite same_site = CookieSameSite::kUnspecified;
  CookiePriority priority = kDefaultCookiePriority;
  CookieSourceScheme source_scheme = CookieSourceScheme::kUnset;
  // -1 when unknown.
  int32_t source_port = -1;

  bool IsHostCookie() const { return domain.empty() || domain[0] != '.'; }
  bool IsDomainCookie() const { return !IsHostCookie(); }
  bool IsPersistent() const { return !expiry.is_null(); }
  bool IsSession() const { return expiry.is_null(); }
  bool IsExpired(base::Time now) const { return !expiry.is_null() && expiry <= now; }
  // The store keeps one cookie per (name, domain, path).
  bool IsEquivalent(const CanonicalCookie& other) const {
    return name == other.name && domain == other.domain && path == other.path;
  }

  bool operator==(const CanonicalCookie&) const = default;
};

struct CookieWithAccessResult {
  CanonicalCookie cookie;
  CookieAccessResult access_result;
};

// How a read or a write is made.
struct CookieOptions {
  // Where the request stands to the cookie's site. A script's own reads
  // and writes through the session ask with kSameSiteStrict ("everything").
  enum class SameSiteContext : int32_t {
    kCrossSite = 0,
    // A cross-site top-level navigation by a safe method: Lax cookies go.
    kSameSiteLax = 1,
    kSameSiteStrict = 2,
  };
  bool include_httponly = false;
  SameSiteContext same_site_context = SameSiteContext::kCrossSite;
  // A read marks the cookies it returns as accessed now.
  bool update_access_time = true;
  // A read also answers the cookies it left out, with their reasons.
  bool return_excluded_cookies = false;

  static CookieOptions MakeAllInclusive() {
    CookieOptions options;
    options.include_httponly = true;
    options.same_site_context = SameSiteContext::kSameSiteStrict;
    return options;
  }
};

// Which cookies a deletion removes: every criterion that is set must hold
// (no criterion at all: every cookie).
struct CookieDeletionFilter {
  enum class SessionControl : int32_t { kIgnore = 0, kSessionOnly = 1, kPersistentOnly = 2 };
  // Created in [created_after, created_before).
  std::optional<base::Time> created_after;
  std::optional<base::Time> created_before;
  // The cookies that would be sent to this URL (domain and path match;
  // Secure ones only for a secure URL).
  std::optional<base::Url> url;
  std::optional<std::string> cookie_name;
  // Host-only cookies of exactly this host.
  std::optional<std::string> host_name;
  // Registrable domains (or hosts without one, such as "localhost"): the
  // cookie's registrable domain must be in `including_domains` when given,
  // and must not be in `excluding_domains`.
  std::optional<std::vector<std::string>> including_domains;
  std::optional<std::vector<std::string>> excluding_domains;
  SessionControl session_control = SessionControl::kIgnore;
};

// What the store did; 0 is the only insertion, the rest are removals.
enum class CookieChangeCause : int32_t {
  kInserted = 0,
  // Deleted through the manager (a deletion filter or a delete call).
  kExplicit = 1,
  // Removed for a reason the store does not name (the store was cleared
  // while closing, a record that did not open).
  kUnknownDeletion = 2,
  // Replaced by a new cookie of the same name, domain and path.
  kOverwrite = 3,
  // Its expiry passed (found at a read or a sweep).
  kExpired = 4,
  // Pushed out by the per-domain or total limit.
  kEvicted = 5,
  // Replaced by a cookie that was itself already expired (the old one
  // goes, the new one is never stored).
  kExpiredOverwrite = 6,
};
inline constexpr int kCookieChangeCauseCount = 7;

struct CookieChangeInfo {
  CanonicalCookie cookie;
  CookieAccessResult access_result;
  CookieChangeCause cause = CookieChangeCause::kInserted;
};

}  // namespace platform::net
