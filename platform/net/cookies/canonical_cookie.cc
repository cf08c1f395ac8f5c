/*
 * Turns Set-Cookie text or separate fields into cookies bound to a URL, and judges whether a
 * cookie may be set from a URL or sent to one. For text, CreateFromLine has ParseSetCookie split
 * the line, then resolves domain, path and expiry against the URL; CreateSanitizedCookie does the
 * like for fields handed over one by one. Both finish with PrefixRulesHold and IsCanonical, the
 * test that IsSetPermitted repeats. Nothing is kept between calls: refusals travel as reasons
 * added to the caller's CookieInclusionStatus. CreateFromLine stops at its first refusal, while
 * CreateSanitizedCookie and the two judging functions can collect several.
 */
#include "platform/net/cookies/canonical_cookie.h"

#include <ctime>

#include "platform/net/cookies/cookie_util.h"
#include "platform/net/cookies/names.h"

namespace platform::net {

using cookies::kMaxAttributeValueSize;
using cookies::kMaxNameValueSize;
namespace util = cookie_util;

// Bit i of reasons_ goes with entry i of kReasonDebugNames, so the table and the reason numbering
// must keep the same order. With bits 0 and 2 set, the result is entry 0, a comma and a space,
// then entry 2.
std::string CookieInclusionStatus::GetDebugString() const {
  if (IsInclude()) return std::string(cookie_names::kIncludeDebugName);
  std::string out;
  for (int i = 0; i < kCookieExclusionReasonCount; ++i) {
    if (!((reasons_ >> i) & 1u)) continue;
    if (!out.empty()) out += ", ";
    out += cookie_names::kReasonDebugNames[i];
  }
  return out;
}

namespace {

// RFC 6265bis: every control but HTAB ends a cookie; in a stored record
// HTAB is refused too, except inside a value.
bool HasCtl(std::string_view text, bool allow_tab) {
  // The bytes are read as unsigned: with a signed char, every byte from 0x80 up would be negative,
  // fall below 0x20 and count as a control, refusing UTF-8 values.
  for (unsigned char c : text) {
    if (c == 0x7f || (c < 0x20 && !(allow_tab && c == '\t'))) return true;
  }
  return false;
}

bool IsWsp(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it must not outlive that text. A string of
// blanks alone comes back empty.
std::string_view TrimWsp(std::string_view s) {
  while (!s.empty() && IsWsp(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsWsp(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         util::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// An unknown or empty value is no error: it gives kUnspecified, which the judging functions refuse
// in a cross-site context just as they do Lax.
CookieSameSite ParseSameSite(std::string_view value) {
  if (util::EqualsIgnoringAsciiCase(value, cookie_names::kSameSiteNone))
    return CookieSameSite::kNoRestriction;
  if (util::EqualsIgnoringAsciiCase(value, cookie_names::kSameSiteLax)) return CookieSameSite::kLax;
  if (util::EqualsIgnoringAsciiCase(value, cookie_names::kSameSiteStrict))
    return CookieSameSite::kStrict;
  return CookieSameSite::kUnspecified;
}

// A null expiry passes through untouched, so a cookie without an expiry does not gain one here.
// The limit counts from `now`, not from the cookie's creation: an expiry 500 days ahead comes back
// as 400 days ahead, and one in the past is left alone.
base::Time ClampExpiry(base::Time expiry, base::Time now) {
  if (expiry.is_null()) return expiry;
  base::Time limit = now + cookies::kMaxExpiryDelta;
  return expiry > limit ? limit : expiry;
}

// The domain a cookie is stored under ("x.test" host-only, ".x.test"
// domain), by RFC 6265bis 5.7 steps on the Domain attribute; false with
// the reason added when the attribute does not fit the host.
bool ComputeDomain(const std::string& host, const std::optional<std::string>& attribute,
                   std::string* domain, CookieInclusionStatus* status) {
  // Without a host there is nothing to store the cookie under, whatever the attribute says.
  if (host.empty()) {
    status->AddExclusionReason(CookieExclusionReason::kInvalidDomain);
    return false;
  }
  if (!attribute || attribute->empty()) {
    *domain = host;
    return true;
  }
  std::string attr = util::AsciiLower(*attribute);
  if (!attr.empty() && attr[0] == '.') attr.erase(0, 1);
  // An application scheme's cookies are its host's alone ("scheme://host"):
  // a Domain attribute may name that host, nothing wider.
  if (const size_t at = host.find("://"); at != std::string::npos) {
    if (attr.empty() || attr == host.substr(at + 3) || attr == host) {
      *domain = host;
      return true;
    }
    status->AddExclusionReason(CookieExclusionReason::kInvalidDomain);
    return false;
  }
  if (!IsAscii(attr)) {
    status->AddExclusionReason(CookieExclusionReason::kDomainNonAscii);
    return false;
  }
  // This catches an attribute of a single dot, which was not empty at the first test but is once
  // its dot is gone. It counts as no attribute at all.
  if (attr.empty()) {
    *domain = host;
    return true;
  }
  // The suffix test has to come before the domain match: a host under a suffix does match it, and
  // the cookie would then reach every site below that suffix.
  if (util::IsPublicSuffix(attr)) {
    // A suffix is only its own host's cookie, never a domain's.
    if (attr == host) {
      *domain = host;
      return true;
    }
    status->AddExclusionReason(CookieExclusionReason::kInvalidDomain);
    return false;
  }
  if (!util::DomainMatch(host, attr)) {
    status->AddExclusionReason(CookieExclusionReason::kInvalidDomain);
    return false;
  }
  // An IP address only ever names itself.
  if (util::IsIpAddress(host)) {
    *domain = host;
    return true;
  }
  *domain = "." + attr;
  return true;
}

}  // namespace

// The last gate for both makers, and repeated by IsSetPermitted for cookies that come by another
// way. The makers test many of these rules themselves first, to report a precise reason; a rule
// added only here shows up as kFailureToStore or kNotCanonical.
bool CanonicalCookie::IsCanonical() const {
  if (name.empty() && value.empty()) return false;
  if (name.size() + value.size() > kMaxNameValueSize) return false;
  if (HasCtl(name, false) || HasCtl(value, true) || HasCtl(domain, false) || HasCtl(path, false))
    return false;
  // '=' is barred from the name but not from the value, because a line is split at its first '='.
  // A name "a=b" with value "c" would be written "a=b=c" and read back as name "a" with value
  // "b=c".
  if (name.find_first_of(";=") != std::string::npos || value.find(';') != std::string::npos)
    return false;
  // Names and values are what remains after trimming.
  if (TrimWsp(name).size() != name.size() || TrimWsp(value).size() != value.size()) return false;
  if (path.empty() || path[0] != '/' || path.find(';') != std::string::npos) return false;
  if (path.size() > kMaxAttributeValueSize || domain.size() > kMaxAttributeValueSize) return false;
  // Later lines count on this one: once the domain is known not to be empty, substr(1) below can
  // drop its leading dot without running past the end.
  if (domain.empty() || domain == "." || domain != util::AsciiLower(domain) || !IsAscii(domain))
    return false;
  if (IsDomainCookie() && util::IsIpAddress(domain.substr(1))) return false;
  // The dates are compared only when both are set, so a cookie that still lacks one of them
  // passes.
  if (!last_access.is_null() && !creation.is_null() && last_access < creation) return false;
  // An enum variable can hold a number outside its named values after a cast, so the ranges are
  // tested as integers: -1 to 2 here, 0 to 2 for the next two.
  if (static_cast<int>(same_site) < -1 || static_cast<int>(same_site) > 2) return false;
  if (static_cast<int>(priority) < 0 || static_cast<int>(priority) > 2) return false;
  if (static_cast<int>(source_scheme) < 0 || static_cast<int>(source_scheme) > 2) return false;
  if (source_port < -1 || source_port > 65535) return false;
  if (same_site == CookieSameSite::kNoRestriction && !secure) return false;
  return cookies::PrefixRulesHold(name, value, secure, IsHostCookie(), path);
}

// Makes a cookie from separate fields. `status` must be non-null and hold no reasons on entry,
// since any reason already in it makes the result nullopt. Empty `domain` and `path` and null
// `creation` and `last_access` are filled in; other values are checked and refused rather than
// repaired, except that the expiry is clamped.
std::optional<CanonicalCookie> CanonicalCookie::CreateSanitizedCookie(
    const base::Url& url, std::string name, std::string value, std::string domain,
    std::string path, base::Time creation, base::Time expiry, base::Time last_access, bool secure,
    bool httponly, CookieSameSite same_site, CookiePriority priority,
    CookieInclusionStatus* status) {
  using R = CookieExclusionReason;
  if (!url.is_valid()) {
    status->AddExclusionReason(R::kInvalidDomain);
    return std::nullopt;
  }
  // From here on a failed check only adds its reason and goes on, so the caller learns of several
  // problems in one call. An invalid URL had to return at once because the host and default path
  // below are taken from it.
  if (!util::IsCookieableScheme(url)) status->AddExclusionReason(R::kNonCookieableScheme);
  if (HasCtl(name, false) || HasCtl(value, true) || HasCtl(domain, false) ||
      HasCtl(path, false) || name.find_first_of(";=") != std::string::npos ||
      value.find(';') != std::string::npos ||
      TrimWsp(name).size() != name.size() || TrimWsp(value).size() != value.size()) {
    status->AddExclusionReason(R::kDisallowedCharacter);
  }
  if (name.empty() && value.empty()) status->AddExclusionReason(R::kNoCookieContent);
  if (name.size() + value.size() > kMaxNameValueSize)
    status->AddExclusionReason(R::kNameValuePairExceedsMaxSize);
  if (domain.size() > kMaxAttributeValueSize || path.size() > kMaxAttributeValueSize)
    status->AddExclusionReason(R::kAttributeValueExceedsMaxSize);
  if (static_cast<int>(same_site) < -1 || static_cast<int>(same_site) > 2)
    status->AddExclusionReason(R::kInvalidSameSite);

  // ComputeDomain's return value is not looked at below: when it fails it has also added a reason,
  // and the IsInclude test further down stops the function before cookie_domain is used.
  const std::string host = util::CookieHost(url);
  std::string cookie_domain;
  if (!domain.empty() && domain != ".") {
    // A domain given by a script names a domain cookie (".x.test" and
    // "x.test" alike), checked as a Domain attribute.
    ComputeDomain(host, domain, &cookie_domain, status);
  } else {
    // An empty domain or a lone dot asks for a host-only cookie, which ComputeDomain gives when
    // there is no attribute.
    ComputeDomain(host, std::nullopt, &cookie_domain, status);
  }

  if (path.empty()) {
    path = util::DefaultPath(url.path());
  } else if (path[0] != '/' || path.find(';') != std::string::npos) {
    status->AddExclusionReason(R::kInvalidPath);
  }

  const base::Time now = base::Time::Now();
  // Creation must be settled before last_access, which falls back on it. If only last_access is
  // given and lies before now, creation becomes now and the order check below refuses the pair
  // with kInvalidDates.
  if (creation.is_null()) creation = now;
  if (last_access.is_null()) last_access = creation;
  // An expiry in the past still makes a cookie: storing it removes the
  // older one of the same name, domain and path.
  if (expiry.is_min()) expiry = base::Time::UnixEpoch();
  if (last_access < creation) status->AddExclusionReason(R::kInvalidDates);
  expiry = ClampExpiry(expiry, now);

  if (secure && !util::IsSecureForCookies(url)) status->AddExclusionReason(R::kSecureOnly);
  // The name, value and path are moved from below, so the checks that read these parameters have
  // to be done by this point.
  if (!status->IsInclude()) return std::nullopt;

  CanonicalCookie cookie;
  cookie.name = std::move(name);
  cookie.value = std::move(value);
  cookie.domain = std::move(cookie_domain);
  cookie.path = std::move(path);
  cookie.creation = creation;
  cookie.expiry = expiry;
  cookie.last_access = last_access;
  cookie.last_update = now;
  cookie.secure = secure;
  cookie.httponly = httponly;
  cookie.same_site = same_site;
  cookie.priority = priority;
  cookie.source_scheme =
      util::IsSecureScheme(url) ? CookieSourceScheme::kSecure : CookieSourceScheme::kNonSecure;
  cookie.source_port = url.EffectiveIntPort();
  // The prefix rules wait until the cookie is filled in, because they need the resolved path and
  // the host-only answer. A "__Host-" cookie given an empty path passes only if the URL's default
  // path is "/".
  if (!cookies::PrefixRulesHold(cookie.name, cookie.value, cookie.secure, cookie.IsHostCookie(),
                                cookie.path)) {
    status->AddExclusionReason(R::kInvalidPrefix);
  }
  if (cookie.same_site == CookieSameSite::kNoRestriction && !cookie.secure)
    status->AddExclusionReason(R::kSameSiteNoneInsecure);
  if (!status->IsInclude()) return std::nullopt;
  // A cookie that breaks a rule none of the checks above named ends here, so the function does not
  // return one that IsCanonical refuses.
  if (!cookie.IsCanonical()) {
    status->AddExclusionReason(R::kFailureToStore);
    return std::nullopt;
  }
  return cookie;
}

namespace cookies {

// Prefixes are matched without regard to case, so "__host-id" is held to the same rules as
// "__Host-id". `path` must be the final path, after any default is applied, as it is compared with
// "/" exactly.
bool PrefixRulesHold(std::string_view name, std::string_view value, bool secure, bool host_only,
                     std::string_view path) {
  if (name.empty()) {
    // RFC 6265bis: a nameless cookie cannot pose as a prefixed one (a
    // header reads "__Host-x=1" whether the name is "__Host-x" or empty).
    return !StartsWithIgnoringCase(value, cookie_names::kSecurePrefix) &&
           !StartsWithIgnoringCase(value, cookie_names::kHostPrefix);
  }
  if (StartsWithIgnoringCase(name, cookie_names::kSecurePrefix)) return secure;
  // All three conditions must hold: "__Host-id" with Secure and path "/" still fails when it is
  // stored for a domain instead of a single host.
  if (StartsWithIgnoringCase(name, cookie_names::kHostPrefix))
    return secure && host_only && path == "/";
  return true;
}

// Cuts the text into tokens and gives each to the first field still open that accepts it, in the
// order time, day, month, year. In "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" fits nothing, "09" is
// the day, "Jun" the month, "2021" the year and "10:18:14" the time, and "GMT" is passed over. The
// fields may thus come in other orders, and unknown words do no harm.
std::optional<base::Time> ParseCookieDate(std::string_view text) {
  auto is_delimiter = [](unsigned char c) {
    // The ranges leave out ':' (0x3a), so a time stays one token. '-' (0x2d) is inside them, so
    // "09-Jun-2021" falls into three.
    return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) ||
           (c >= 0x5b && c <= 0x60) || (c >= 0x7b && c <= 0x7e);
  };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  bool found_time = false, found_day = false, found_month = false, found_year = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, year = 0;
  static constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                 "jul", "aug", "sep", "oct", "nov", "dec"};
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_delimiter(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_delimiter(text[i])) ++i;
    std::string_view token = text.substr(start, i - start);
    // Delimiters at the end of the text leave an empty token; by then i has reached the end and
    // the loop stops.
    if (token.empty()) continue;
    // Reads 1 to `max` digits at `*p`; false if none.
    auto digits = [&](std::string_view t, size_t* p, int min, int max, int* out) {
      size_t begin = *p;
      int v = 0;
      // Reading stops after `max` digits even if more follow, so callers also test that the next
      // character is no digit. That is how "2021" fails as a day: two digits are read and a third
      // is waiting.
      while (*p < t.size() && is_digit(t[*p]) && *p - begin < static_cast<size_t>(max)) {
        v = v * 10 + (t[*p] - '0');
        ++*p;
      }
      if (*p - begin < static_cast<size_t>(min)) return false;
      *out = v;
      return true;
    };
    if (!found_time) {
      size_t p = 0;
      int h = 0, m = 0, s = 0;
      // The (++p, true) parts step over the colon inside the condition. h, m and s are copied out
      // only once the whole pattern has matched, so a half-matched token leaves no trace.
      if (digits(token, &p, 1, 2, &h) && p < token.size() && token[p] == ':' && (++p, true) &&
          digits(token, &p, 1, 2, &m) && p < token.size() && token[p] == ':' && (++p, true) &&
          digits(token, &p, 1, 2, &s) && (p == token.size() || !is_digit(token[p]))) {
        found_time = true;
        hour = h, minute = m, second = s;
        continue;
      }
    }
    if (!found_day) {
      size_t p = 0;
      int d = 0;
      if (digits(token, &p, 1, 2, &d) && (p == token.size() || !is_digit(token[p]))) {
        found_day = true;
        day = d;
        continue;
      }
    }
    // Only the first three letters count, so "June" and "Jun" both give 6.
    if (!found_month && token.size() >= 3) {
      bool matched = false;
      for (int m = 0; m < 12; ++m) {
        if (util::EqualsIgnoringAsciiCase(token.substr(0, 3), kMonths[m])) {
          month = m + 1;
          matched = true;
          break;
        }
      }
      if (matched) {
        found_month = true;
        continue;
      }
    }
    if (!found_year) {
      size_t p = 0;
      int y = 0;
      // At least two digits are needed, so a lone "5" left over after the day is found is not
      // taken for a year.
      if (digits(token, &p, 2, 4, &y) && (p == token.size() || !is_digit(token[p]))) {
        found_year = true;
        year = y;
        continue;
      }
    }
  }
  // Short years are split at 70: 94 becomes 1994 and 69 becomes 2069. A year already lifted by the
  // first line is out of reach of the second.
  if (found_year && year >= 70 && year <= 99) year += 1900;
  if (found_year && year >= 0 && year <= 69) year += 2000;
  if (!found_time || !found_day || !found_month || !found_year) return std::nullopt;
  // The month needs no range check, as it can only come from the table of names. It must have been
  // found, though, before it is used as an index below.
  if (day < 1 || day > 31 || year < 1601 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The table allows 29 days for February, and the second test takes the day back in common years:
  // 29 February 2000 passes, 29 February 1900 does not. Without these checks timegm would roll the
  // date over into March.
  if (day > kDaysInMonth[month - 1] || (month == 2 && day == 29 && !leap)) return std::nullopt;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // timegm reads the fields as UTC, whereas mktime would shift the result by the machine's time
  // zone.
  const time_t t = timegm(&tm);
  return base::Time::FromTimeT(t);
}

// Splits a line without looking at any URL. A bad attribute costs only itself; the line as a whole
// is refused for a control character, an oversized name and value, or having neither. Where an
// attribute is repeated, the last value accepted is the one kept.
std::optional<ParsedCookie> ParseSetCookie(std::string_view line, CookieInclusionStatus* status) {
  using R = CookieExclusionReason;
  if (HasCtl(line, true)) {
    status->AddExclusionReason(R::kDisallowedCharacter);
    return std::nullopt;
  }
  ParsedCookie parsed;
  const size_t semicolon = line.find(';');
  // When there is no semicolon, npos as the length takes the whole line. Otherwise `attributes`
  // starts at the semicolon itself, which the loop below relies on when it drops one character per
  // round.
  std::string_view pair = line.substr(0, semicolon);
  std::string_view attributes =
      semicolon == std::string_view::npos ? std::string_view() : line.substr(semicolon);
  // Only the first '=' separates, so "a=b=c" gives name "a" and value "b=c". Both "foo" and "=foo"
  // give a nameless cookie with value "foo".
  const size_t eq = pair.find('=');
  if (eq == std::string_view::npos) {
    parsed.value = std::string(TrimWsp(pair));
  } else {
    parsed.name = std::string(TrimWsp(pair.substr(0, eq)));
    parsed.value = std::string(TrimWsp(pair.substr(eq + 1)));
  }
  // Sizes are measured after trimming, so blanks around the name or value do not count towards the
  // limit.
  if (parsed.name.size() + parsed.value.size() > kMaxNameValueSize) {
    status->AddExclusionReason(R::kNameValuePairExceedsMaxSize);
    return std::nullopt;
  }
  if (parsed.name.empty() && parsed.value.empty()) {
    status->AddExclusionReason(R::kNoCookieContent);
    return std::nullopt;
  }
  while (!attributes.empty()) {
    attributes.remove_prefix(1);  // The ';'.
    const size_t next = attributes.find(';');
    std::string_view av = attributes.substr(0, next);
    // The rest again begins with ';' or is empty. From "; Path=/x; Secure" the first round takes "
    // Path=/x" and leaves "; Secure".
    attributes = next == std::string_view::npos ? std::string_view() : attributes.substr(next);
    const size_t av_eq = av.find('=');
    std::string_view name = TrimWsp(av.substr(0, av_eq));
    std::string_view value =
        av_eq == std::string_view::npos ? std::string_view() : TrimWsp(av.substr(av_eq + 1));
    // An over-long attribute is ignored, the cookie kept.
    if (value.size() > kMaxAttributeValueSize) continue;
    if (util::EqualsIgnoringAsciiCase(name, cookie_names::kExpires)) {
      if (std::optional<base::Time> t = ParseCookieDate(value)) parsed.expires = *t;
    } else if (util::EqualsIgnoringAsciiCase(name, cookie_names::kMaxAge)) {
      // A sign other than '-' is refused here, so "+5" is ignored, as are "12x" and a lone "-"
      // further down. An ignored Max-Age leaves an earlier valid one in force.
      if (value.empty() || !(value[0] == '-' || (value[0] >= '0' && value[0] <= '9'))) continue;
      bool ok = true;
      int64_t seconds = 0;
      const bool negative = value[0] == '-';
      for (size_t k = negative ? 1 : 0; k < value.size(); ++k) {
        if (value[k] < '0' || value[k] > '9') {
          ok = false;
          break;
        }
        // Saturate: anything this large is clamped to the limit anyway.
        if (seconds < INT64_C(100000000000)) seconds = seconds * 10 + (value[k] - '0');
      }
      if (!ok || (negative && value.size() == 1)) continue;
      parsed.max_age = negative ? -seconds : seconds;
    } else if (util::EqualsIgnoringAsciiCase(name, cookie_names::kDomain)) {
      if (value.empty()) continue;
      std::string domain(value);
      if (domain[0] == '.') domain.erase(0, 1);
      parsed.domain = util::AsciiLower(domain);
    } else if (util::EqualsIgnoringAsciiCase(name, cookie_names::kPath)) {
      if (value.empty() || value[0] != '/') {
        // A path that is not absolute also cancels an earlier one: "Path=/a; Path=b" ends with no
        // path, and CreateFromLine then uses the URL's default.
        parsed.path.reset();
        continue;
      }
      parsed.path = std::string(value);
    } else if (util::EqualsIgnoringAsciiCase(name, cookie_names::kSecure)) {
      parsed.secure = true;
    } else if (util::EqualsIgnoringAsciiCase(name, cookie_names::kHttpOnly)) {
      parsed.httponly = true;
    } else if (util::EqualsIgnoringAsciiCase(name, cookie_names::kSameSite)) {
      parsed.same_site = ParseSameSite(value);
    }
    // Anything else (Partitioned, Priority, unknown names) is ignored.
  }
  return parsed;
}

// Makes a cookie from one line, using `now` for all its times and for the expiry limit. An already
// expired cookie is still returned, because storing it is how a server deletes the older one.
std::optional<CanonicalCookie> CreateFromLine(const base::Url& url, std::string_view line,
                                              base::Time now, CookieInclusionStatus* status) {
  using R = CookieExclusionReason;
  if (!url.is_valid()) {
    status->AddExclusionReason(R::kInvalidDomain);
    return std::nullopt;
  }
  std::optional<ParsedCookie> parsed = ParseSetCookie(line, status);
  if (!parsed) return std::nullopt;
  if (!util::IsCookieableScheme(url)) {
    status->AddExclusionReason(R::kNonCookieableScheme);
    return std::nullopt;
  }
  const std::string host = util::CookieHost(url);
  CanonicalCookie cookie;
  if (!ComputeDomain(host, parsed->domain, &cookie.domain, status)) return std::nullopt;
  cookie.name = std::move(parsed->name);
  cookie.value = std::move(parsed->value);
  cookie.path = parsed->path ? *parsed->path : util::DefaultPath(url.path());
  cookie.creation = now;
  cookie.last_access = now;
  cookie.last_update = now;
  // Max-Age wins over Expires whatever their order.
  if (parsed->max_age) {
    // Max-Age=3600 gives an expiry one hour after `now`; 0 and negative values give the Unix
    // epoch, a fixed date in the past.
    cookie.expiry = *parsed->max_age <= 0 ? base::Time::UnixEpoch()
                                          : now + base::TimeDelta::FromSeconds(*parsed->max_age);
  } else if (parsed->expires) {
    // ClampExpiry lets a null time through as "no expiry", so a parsed date that comes out null is
    // replaced by the epoch and remains a date.
    cookie.expiry = parsed->expires->is_null() ? base::Time::UnixEpoch() : *parsed->expires;
  }
  cookie.expiry = ClampExpiry(cookie.expiry, now);
  cookie.secure = parsed->secure;
  if (cookie.secure && !util::IsSecureForCookies(url)) {
    status->AddExclusionReason(R::kSecureOnly);
    return std::nullopt;
  }
  cookie.httponly = parsed->httponly;
  cookie.same_site = parsed->same_site;
  cookie.source_scheme =
      util::IsSecureScheme(url) ? CookieSourceScheme::kSecure : CookieSourceScheme::kNonSecure;
  cookie.source_port = url.EffectiveIntPort();
  // This has to follow the domain and path steps above, whose results decide whether a "__Host-"
  // name is allowed.
  if (!PrefixRulesHold(cookie.name, cookie.value, cookie.secure, cookie.IsHostCookie(),
                       cookie.path)) {
    status->AddExclusionReason(R::kInvalidPrefix);
    return std::nullopt;
  }
  if (cookie.same_site == CookieSameSite::kNoRestriction && !cookie.secure) {
    status->AddExclusionReason(R::kSameSiteNoneInsecure);
    return std::nullopt;
  }
  if (!cookie.IsCanonical()) {
    status->AddExclusionReason(R::kFailureToStore);
    return std::nullopt;
  }
  return cookie;
}

// Judges a finished cookie without assuming which function made it, so checks from the makers
// appear again. Apart from an invalid URL, a failed check does not end the function, and `result`
// may carry several reasons.
CookieAccessResult IsSetPermitted(const CanonicalCookie& cookie, const base::Url& url,
                                  const CookieOptions& options) {
  using R = CookieExclusionReason;
  CookieAccessResult result;
  CookieInclusionStatus& status = result.status;
  if (!url.is_valid()) {
    status.AddExclusionReason(R::kInvalidDomain);
    return result;
  }
  if (!util::IsCookieableScheme(url)) status.AddExclusionReason(R::kNonCookieableScheme);
  const std::string host = util::CookieHost(url);
  if (!util::CookieDomainMatches(cookie.domain, cookie.IsHostCookie(), host))
    status.AddExclusionReason(R::kInvalidDomain);
  if (cookie.IsDomainCookie() && util::IsPublicSuffix(cookie.domain))
    status.AddExclusionReason(R::kInvalidDomain);
  if (cookie.secure && !util::IsSecureForCookies(url)) status.AddExclusionReason(R::kSecureOnly);
  // This differs from the Secure check above: it looks at the scheme recorded when the cookie was
  // made, so a cookie marked as coming from a secure scheme cannot be set through a URL that lacks
  // one.
  if (cookie.source_scheme == CookieSourceScheme::kSecure && !util::IsSecureScheme(url))
    status.AddExclusionReason(R::kSchemeMismatch);
  if (cookie.httponly && !options.include_httponly) status.AddExclusionReason(R::kHttpOnly);
  // Setting is looser than sending: a Strict cookie is refused here only in a cross-site context,
  // while IncludeForRequestUrl requires the strict same-site context for it.
  if (options.same_site_context == CookieOptions::SameSiteContext::kCrossSite) {
    switch (cookie.same_site) {
      case CookieSameSite::kStrict: status.AddExclusionReason(R::kSameSiteStrict); break;
      case CookieSameSite::kLax: status.AddExclusionReason(R::kSameSiteLax); break;
      case CookieSameSite::kUnspecified:
        status.AddExclusionReason(R::kSameSiteUnspecifiedTreatedAsLax);
        break;
      case CookieSameSite::kNoRestriction: break;
    }
  }
  if (!cookie.IsCanonical()) status.AddExclusionReason(R::kNotCanonical);
  return result;
}

// Expiry is not looked at, so callers must drop expired cookies first, as GetCookieList does. An
// invalid URL is reported as kNonCookieableScheme here, not as kInvalidDomain as in
// IsSetPermitted.
CookieAccessResult IncludeForRequestUrl(const CanonicalCookie& cookie, const base::Url& url,
                                        const CookieOptions& options) {
  using R = CookieExclusionReason;
  using Context = CookieOptions::SameSiteContext;
  CookieAccessResult result;
  CookieInclusionStatus& status = result.status;
  if (!url.is_valid() || !util::IsCookieableScheme(url)) {
    status.AddExclusionReason(R::kNonCookieableScheme);
    return result;
  }
  const std::string host = util::CookieHost(url);
  // GetCookieList reads this very reason to keep other hosts' cookies out of its excluded list, so
  // a domain failure must keep its own code.
  if (!util::CookieDomainMatches(cookie.domain, cookie.IsHostCookie(), host))
    status.AddExclusionReason(R::kDomainMismatch);
  if (!util::PathMatch(url.path(), cookie.path)) status.AddExclusionReason(R::kNotOnPath);
  if (cookie.secure && !util::IsSecureForCookies(url)) status.AddExclusionReason(R::kSecureOnly);
  if (cookie.httponly && !options.include_httponly) status.AddExclusionReason(R::kHttpOnly);
  switch (cookie.same_site) {
    case CookieSameSite::kStrict:
      if (options.same_site_context != Context::kSameSiteStrict)
        status.AddExclusionReason(R::kSameSiteStrict);
      break;
    case CookieSameSite::kLax:
      if (options.same_site_context == Context::kCrossSite)
        status.AddExclusionReason(R::kSameSiteLax);
      break;
    case CookieSameSite::kUnspecified:
      if (options.same_site_context == Context::kCrossSite)
        status.AddExclusionReason(R::kSameSiteUnspecifiedTreatedAsLax);
      break;
    case CookieSameSite::kNoRestriction:
      // A cookie with SameSite=None but not Secure is held back in every context, even a same-site
      // one.
      if (!cookie.secure) status.AddExclusionReason(R::kSameSiteNoneInsecure);
      break;
  }
  return result;
}

// A nameless cookie is written without '=', which ParseSetCookie reads back as the same nameless
// cookie. A cookie with a name and an empty value keeps the sign, as in "a=".
std::string CookieLinePair(const CanonicalCookie& cookie) {
  if (cookie.name.empty()) return cookie.value;
  return cookie.name + "=" + cookie.value;
}

}  // namespace cookies
}  // namespace platform::net
