/*
 * Translates cookies between the store's native form and script's. For a query, SelectByFilter
 * narrows a list with CookieMatchesFilter, and CookieListToArray makes a dictionary of each cookie
 * it is given. For setting, ReadCookieDetails checks and fills a CookieDetails, or gives an error
 * text, partly through CookieFailureMessage. The two time functions are shared by both directions
 * and treat 0 and the two 64-bit extremes as special values. The functions keep no state.
 */
#include "common/bindings/cookie_converter.h"

#include <cmath>
#include <limits>

#include <v8.h>

#include "common/bindings/cookie_names.h"
#include "platform/binding/converter.h"
#include "platform/net/cookies/cookie_types.h"

namespace brivanel {

// These checks tie the local reason numbers to the network library's enumeration at build time.
// The numbers serve as bit positions, so a silent shift would make CookieFailureMessage report the
// wrong reason.
static_assert(kCookieExclusionReasonCount == platform::net::kCookieExclusionReasonCount);
static_assert(kCookieReasonFailureToStore ==
              static_cast<int>(platform::net::CookieExclusionReason::kFailureToStore));
static_assert(kCookieReasonInvalidDomain ==
              static_cast<int>(platform::net::CookieExclusionReason::kInvalidDomain));

namespace {

namespace base = platform::base;

constexpr int64_t kTimeMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kTimeMin = std::numeric_limits<int64_t>::min();

// Changes A to Z only and ignores the locale; bytes above ASCII pass through as they are.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The loop indexes b by the length of a, so unequal lengths must be turned away first.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// A key that is absent and one that holds another type both give the empty string, so script gets
// no error for a wrong type here.
std::string StringOr(const base::Value::Dict& dict, std::string_view key) {
  const std::string* value = dict.FindString(key);
  return value ? *value : std::string();
}

// Script's numbers come as int or double; both are numbers here.
std::optional<double> NumberOf(const base::Value::Dict& dict, std::string_view key) {
  const base::Value* value = dict.Find(key);
  // A boolean or a numeric string such as "5" counts as absent, not as a number.
  if (!value || !(value->is_int() || value->is_double())) return std::nullopt;
  return value->GetIfDouble();
}

void Put(v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Object> object,
         std::string_view key, v8::Local<v8::Value> value) {
  (void)object->CreateDataProperty(context, platform::binding::StringToV8(isolate, key), value);
}

}  // namespace

// The numbers -1 to 2 go back through SameSiteFromText. The text for an unknown number is for
// output only; that function does not test for it.
std::string_view SameSiteToText(int32_t same_site) {
  switch (same_site) {
    case -1:
      return kSameSiteUnspecifiedText;
    case 0:
      return kSameSiteNoRestrictionText;
    case 1:
      return kSameSiteLaxText;
    case 2:
      return kSameSiteStrictText;
    default:
      return kSameSiteUnknownText;
  }
}

std::optional<int32_t> SameSiteFromText(std::string_view text) {
  if (text == kSameSiteLaxText) return 1;
  if (text == kSameSiteStrictText) return 2;
  if (text == kSameSiteUnspecifiedText) return -1;
  if (text == kSameSiteNoRestrictionText) return 0;
  return std::nullopt;
}

double CookieTimeToSeconds(int64_t time) {
  // The two extremes stand for infinities and must be caught before the arithmetic, which would
  // turn them into ordinary large numbers. For other values the epoch is subtracted:
  // kUnixEpochMicroseconds + 1,500,000 gives 1.5.
  if (time == kTimeMax) return std::numeric_limits<double>::infinity();
  if (time == kTimeMin) return -std::numeric_limits<double>::infinity();
  // In 128 bits: a time near the low end minus the epoch would wrap.
  const __int128 since_epoch = static_cast<__int128>(time) - kUnixEpochMicroseconds;
  return static_cast<double>(since_epoch) / 1'000'000.0;
}

int64_t SecondsToCookieTime(std::optional<double> seconds) {
  // NaN passes none of the range tests below and has no defined conversion to an integer, so it
  // has to leave here.
  if (!seconds || std::isnan(*seconds)) return 0;
  if (*seconds == 0) return kUnixEpochMicroseconds;
  // Cuts toward zero, dropping any part of a microsecond. For 1.5 seconds this is 1,500,000, and
  // the result is 11,644,473,601,500,000.
  const double micros = std::trunc(*seconds * 1'000'000.0);
  // 2^63 as a double: anything at or past it saturates.
  constexpr double kLimit = 9223372036854775808.0;
  // The range is tested on the double because casting one outside int64_t is undefined. Infinity
  // also ends here, so the infinite times survive a round trip through CookieTimeToSeconds.
  if (micros >= kLimit) return kTimeMax;
  if (micros <= -kLimit) return kTimeMin;
  const int64_t value = static_cast<int64_t>(micros);
  // Written as a subtraction so that the test itself cannot overflow. The low end needs no such
  // test, as the epoch added is positive.
  if (value > kTimeMax - kUnixEpochMicroseconds) return kTimeMax;
  return value + kUnixEpochMicroseconds;
}

bool IsUnderFilterDomain(std::string_view filter_domain, std::string_view cookie_domain) {
  std::string filter(filter_domain);
  if (filter.empty() || filter.front() != '.') filter.insert(filter.begin(), '.');
  std::string_view rest = cookie_domain;
  if (!rest.empty() && rest.front() == '.') rest.remove_prefix(1);
  std::string cookie = "." + std::string(rest);
  std::string_view c = cookie;
  while (true) {
    if (c.size() < filter.size()) return false;
    if (c.size() == filter.size()) return EqualsIgnoringAsciiCase(c, filter);
    // The search starts at 1 because position 0 is the dot already there; from 0 nothing would be
    // cut and the loop would not end.
    const size_t dot = c.find('.', 1);
    if (dot == std::string_view::npos) return false;
    c.remove_prefix(dot);
  }
}

// Every key present must agree, and an empty filter matches every cookie. Name and path are
// compared exactly, so path "/" does not match a cookie for "/docs".
bool CookieMatchesFilter(const base::Value::Dict& filter, const CookieFields& cookie) {
  if (const std::string* name = filter.FindString(kCookieNameKey); name && *name != cookie.name)
    return false;
  if (const std::string* path = filter.FindString(kCookiePathKey); path && *path != cookie.path)
    return false;
  if (const std::string* domain = filter.FindString(kCookieDomainKey);
      domain && !IsUnderFilterDomain(*domain, cookie.domain))
    return false;
  if (std::optional<bool> secure = filter.FindBool(kCookieSecureKey);
      secure && *secure != cookie.secure)
    return false;
  // Session is not a stored flag: it is derived from a null expiry, the same rule
  // CookieToDictionary uses.
  if (std::optional<bool> session = filter.FindBool(kCookieSessionKey);
      session && *session != (cookie.expiry == 0))
    return false;
  if (std::optional<bool> http_only = filter.FindBool(kCookieHttpOnlyKey);
      http_only && *http_only != cookie.http_only)
    return false;
  return true;
}

std::vector<CookieFields> SelectByFilter(const base::Value::Dict& filter,
                                         std::vector<CookieFields> cookies) {
  std::vector<CookieFields> kept;
  kept.reserve(cookies.size());
  // The list was passed by value, so kept cookies are moved out of it, in their original order.
  for (CookieFields& cookie : cookies)
    if (CookieMatchesFilter(filter, cookie)) kept.push_back(std::move(cookie));
  return kept;
}

std::string CookieFailureMessage(const CookieStatusText& status) {
  std::string message(kCookieFailurePrefix);
  // Texts are joined with no separator, so any spacing must be in the texts themselves. A bit
  // without a table entry adds nothing.
  for (const auto& [reason, text] : kCookieExclusionReasonTexts)
    if (status.reasons & (1u << reason)) message += text;
  message += status.debug;
  return message;
}

// Causes 1 and 2 have no case of their own and share the default's text.
std::string_view CookieChangeCauseToText(int32_t cause) {
  switch (cause) {
    case 0:
      return kCookieCauseInserted;
    case 3:
      return kCookieCauseOverwrite;
    case 4:
      return kCookieCauseExpired;
    case 5:
      return kCookieCauseEvicted;
    case 6:
      return kCookieCauseExpiredOverwrite;
    default:
      // Explicit deletion, a deletion the store does not name, and what
      // this side does not know.
      return kCookieCauseExplicit;
  }
}

// The checks run in a fixed order: url present, same-site text known, url valid. Details that fail
// the last two get the same-site message. A key newly read here must also be added to
// kCookieDetailsKeys.
bool ReadCookieDetails(const base::Value::Dict& details, CookieDetails* out, std::string* error) {
  const std::string* url = details.FindString(kCookieUrlKey);
  if (!url) {
    *error = std::string(kCookieMissingUrlError);
    return false;
  }
  // Filled locally and moved out at the end, so a failure leaves *out untouched.
  CookieDetails read;
  read.name = StringOr(details, kCookieNameKey);
  read.value = StringOr(details, kCookieValueKey);
  read.domain = StringOr(details, kCookieDomainKey);
  read.path = StringOr(details, kCookiePathKey);
  read.http_only = details.FindBool(kCookieHttpOnlyKey).value_or(false);
  // Without a string under this key the struct's default of 1, lax, stays.
  if (const std::string* same_site = details.FindString(kCookieSameSiteKey)) {
    std::optional<int32_t> value = SameSiteFromText(*same_site);
    if (!value) {
      *error = std::string(kCookieSameSiteErrorPrefix) + *same_site +
               std::string(kCookieSameSiteErrorEnding);
      return false;
    }
    read.same_site = *value;
  }
  // Must follow the same-site step, whose result supplies the default: no restriction makes the
  // cookie secure unless script says otherwise. An explicit false is kept.
  read.secure = details.FindBool(kCookieSecureKey).value_or(read.same_site == 0);
  read.url = base::Url(*url);
  if (!read.url.is_valid()) {
    *error = CookieFailureMessage({1u << kCookieReasonInvalidDomain, std::string()});
    return false;
  }
  read.last_access = SecondsToCookieTime(NumberOf(details, kCookieLastAccessKey));
  // An absent date gives 0, which makes a session cookie. A date of 0 gives the Unix epoch
  // instead, a real expiry long past.
  read.expiry = SecondsToCookieTime(NumberOf(details, kCookieExpirationDateKey));
  read.creation = SecondsToCookieTime(NumberOf(details, kCookieCreationKey));
  *out = std::move(read);
  return true;
}

v8::Local<v8::Object> CookieToDictionary(v8::Isolate* isolate, const CookieFields& cookie) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = v8::Object::New(isolate);
  auto text = [&](std::string_view value) -> v8::Local<v8::Value> {
    return platform::binding::StringToV8(isolate, value);
  };
  auto flag = [&](bool value) -> v8::Local<v8::Value> { return v8::Boolean::New(isolate, value); };
  // The empty test comes first because front() on an empty string is undefined. ".example.com"
  // gives false, "example.com" true.
  const bool host_only = cookie.domain.empty() || cookie.domain.front() != '.';
  Put(isolate, context, object, kCookieNameKey, text(cookie.name));
  Put(isolate, context, object, kCookieValueKey, text(cookie.value));
  Put(isolate, context, object, kCookieDomainKey, text(cookie.domain));
  Put(isolate, context, object, kCookieHostOnlyKey, flag(host_only));
  Put(isolate, context, object, kCookiePathKey, text(cookie.path));
  Put(isolate, context, object, kCookieSecureKey, flag(cookie.secure));
  Put(isolate, context, object, kCookieHttpOnlyKey, flag(cookie.http_only));
  Put(isolate, context, object, kCookieSessionKey, flag(cookie.expiry == 0));
  // Without this test a session cookie would show the null time as -11644473600 seconds.
  if (cookie.expiry != 0)
    Put(isolate, context, object, kCookieExpirationDateKey,
        v8::Number::New(isolate, CookieTimeToSeconds(cookie.expiry)));
  Put(isolate, context, object, kCookieSameSiteKey, text(SameSiteToText(cookie.same_site)));
  return object;
}

// Keeps the order of the input; an empty list gives an empty array, not null.
v8::Local<v8::Array> CookieListToArray(v8::Isolate* isolate,
                                       const std::vector<CookieFields>& cookies) {
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(cookies.size()));
  for (uint32_t i = 0; i < cookies.size(); ++i)
    (void)list->Set(context, i, CookieToDictionary(isolate, cookies[i]));
  return list;
}

}  // namespace brivanel
