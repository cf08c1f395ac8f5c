// The script forms of a session's cookies and the conversions behind them:
// the cookie dictionary script receives, the details a cookie is set from,
// the filter a query is narrowed by, and the text of a refused cookie.
//
// Times are the platform's: microseconds since 1601-01-01 UTC, 0 the null
// time (no expiry), the largest and smallest 64-bit values the infinities.
// Script sees seconds since the Unix epoch.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <v8-forward.h>
#include <v8-local-handle.h>

#include "common/bindings/cookie_names.h"
#include "platform/base/url.h"
#include "platform/base/values.h"

namespace brivanel {

inline constexpr int64_t kUnixEpochMicroseconds = 11'644'473'600'000'000;

// What the script forms read of a store's cookie.
struct CookieFields {
  std::string name;
  std::string value;
  // A leading dot: a domain cookie; none (or empty): host-only.
  std::string domain;
  std::string path;
  bool secure = false;
  bool http_only = false;
  // -1 unspecified, 0 no restriction, 1 lax, 2 strict.
  int32_t same_site = -1;
  int64_t expiry = 0;
};

// A cookie as script asked for it, before the store's own rules.
struct CookieDetails {
  platform::base::Url url;
  std::string name;
  std::string value;
  std::string domain;
  std::string path;
  bool secure = false;
  bool http_only = false;
  int32_t same_site = 1;
  int64_t expiry = 0;
  int64_t creation = 0;
  int64_t last_access = 0;
};

// The store's verdict on a cookie: exclusion reasons (bit n for reason n)
// and its own description. No reason: included.
struct CookieStatusText {
  uint32_t reasons = 0;
  std::string debug;
};

std::string_view SameSiteToText(int32_t same_site);
// Exact texts only (no case folding, no blanks).
std::optional<int32_t> SameSiteFromText(std::string_view text);

// Seconds since the Unix epoch, fraction kept; the infinite times give
// the infinities.
double CookieTimeToSeconds(int64_t time);
// Absent or NaN: the null time; 0: the epoch itself (not the null time).
// Saturates; a saturated product stays the infinite time it stands for.
int64_t SecondsToCookieTime(std::optional<double> seconds);

// Whether a cookie's domain is the filter's domain or below it. The leading
// dots do not count, and the comparison ignores ASCII case (as domain
// matching does).
bool IsUnderFilterDomain(std::string_view filter_domain, std::string_view cookie_domain);

// The filter's steps in their fixed order: name, path, domain, secure,
// session, http-only. A key of another type does not restrict.
bool CookieMatchesFilter(const platform::base::Value::Dict& filter, const CookieFields& cookie);
std::vector<CookieFields> SelectByFilter(const platform::base::Value::Dict& filter,
                                         std::vector<CookieFields> cookies);

// The prefix, the description of every reason the status carries in table
// order, then the status's own description.
std::string CookieFailureMessage(const CookieStatusText& status);

// One of the six cause texts for the store's causes 0 to 6 (and any other
// value).
std::string_view CookieChangeCauseToText(int32_t cause);

// Every key ReadCookieDetails reads: a details object's other keys are
// never looked at.
inline constexpr std::array<std::string_view, 11> kCookieDetailsKeys = {
    kCookieUrlKey,         kCookieNameKey,     kCookieValueKey,      kCookieDomainKey,
    kCookiePathKey,        kCookieHttpOnlyKey, kCookieSameSiteKey,   kCookieSecureKey,
    kCookieLastAccessKey,  kCookieExpirationDateKey, kCookieCreationKey};

// Reads details (steps up to, not including, the store's own rules). On
// failure false with the message the promise is rejected with.
bool ReadCookieDetails(const platform::base::Value::Dict& details, CookieDetails* out,
                       std::string* error);

// A new object whose keys are in the cookie dictionary's order; no
// expiration key for a session cookie.
v8::Local<v8::Object> CookieToDictionary(v8::Isolate* isolate, const CookieFields& cookie);
v8::Local<v8::Array> CookieListToArray(v8::Isolate* isolate,
                                       const std::vector<CookieFields>& cookies);

}  // namespace brivanel
