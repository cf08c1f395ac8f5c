// The Set-Cookie parser and the rules of making, sending and storing
// cookies, as RFC 6265bis gives them.
#include "platform/net/cookies/canonical_cookie.h"

#include <gtest/gtest.h>

#include "platform/net/cookies/cookie_util.h"

namespace platform::net::cookies {
namespace {

using R = CookieExclusionReason;
// Every line is parsed as if received at this fixed moment in November 2023, so expiries can be
// compared exactly as kNow plus a delta, and a date in January 2020 counts as already past.
const base::Time kNow = base::Time::FromTimeT(1700000000);

// One row of the two table tests in this file. In the domain column a leading dot marks a cookie
// shared with subdomains; without the dot the cookie belongs to that host alone.
struct LineCase {
  const char* url;
  const char* line;
  // Expected: reason (kUnknownError: made), then name, value, domain, path.
  R reason;
  // The empty defaults let a refused row stop after its reason; the loops leave such a row before
  // they read these fields.
  const char* name = "";
  const char* value = "";
  const char* domain = "";
  const char* path = "";
};

// Each row is one Set-Cookie line received from one URL, and the rows do not depend on each other.
// Naming the host itself in Domain still gives a shared cookie, as A.X.test with a.x.test becomes
// ".a.x.test", while an IP address or a host that is itself a public suffix, such as localhost,
// stays host-only and gets no dot.
TEST(CanonicalCookieTest, SetCookieLinesMakeTheCookiesOfTheRfc) {
  // Some rows are subtle. "n=v=w" splits at the first '=' only. In "path=/x;path=" the last
  // attribute wins, and being empty it brings back the default "/d". "__HOST-n" is refused because
  // it has no Path=/, whatever the case of its prefix. "=__Host-n=v" has no name, and as a
  // nameless cookie travels as its bare value under RFC 6265bis, it would look like a real
  // prefixed cookie to the server.
  const LineCase cases[] = {
      {"https://a.x.test/p/q", "n=v", R::kUnknownError, "n", "v", "a.x.test", "/p"},
      {"https://a.x.test/", "  n  =  v w  ; path=/", R::kUnknownError, "n", "v w", "a.x.test", "/"},
      // No '=': a nameless cookie holding the text.
      {"https://a.x.test/", "justvalue", R::kUnknownError, "", "justvalue", "a.x.test", "/"},
      {"https://a.x.test/", "n=", R::kUnknownError, "n", "", "a.x.test", "/"},
      {"https://a.x.test/", "n=v=w", R::kUnknownError, "n", "v=w", "a.x.test", "/"},
      // Domain: a parent of the host, any case, leading dot or not.
      {"https://a.x.test/", "n=v; Domain=X.TEST", R::kUnknownError, "n", "v", ".x.test", "/"},
      {"https://a.x.test/", "n=v; domain=.x.test", R::kUnknownError, "n", "v", ".x.test", "/"},
      {"https://A.X.test/", "n=v; domain=a.x.test", R::kUnknownError, "n", "v", ".a.x.test", "/"},
      {"https://a.x.test/", "n=v; domain=", R::kUnknownError, "n", "v", "a.x.test", "/"},
      {"https://a.x.test/", "n=v; domain=wx.test", R::kInvalidDomain},
      {"https://a.x.test/", "n=v; domain=b.a.x.test", R::kInvalidDomain},
      // A public suffix: refused, unless it is the host itself.
      {"https://a.x.test/", "n=v; domain=test", R::kInvalidDomain},
      {"https://a.co.uk/", "n=v; domain=co.uk", R::kInvalidDomain},
      {"http://localhost/", "n=v; domain=localhost", R::kUnknownError, "n", "v", "localhost", "/"},
      {"http://127.0.0.1/", "n=v; domain=127.0.0.1", R::kUnknownError, "n", "v", "127.0.0.1", "/"},
      {"http://127.0.0.1/", "n=v; domain=0.0.1", R::kInvalidDomain},
      // Paths: one that does not start with '/' takes the default.
      {"https://a.x.test/d/e", "n=v; path=rel", R::kUnknownError, "n", "v", "a.x.test", "/d"},
      {"https://a.x.test/d/e", "n=v; path=/x;path=", R::kUnknownError, "n", "v", "a.x.test", "/d"},
      // Controls end the cookie; HTAB does not.
      {"https://a.x.test/", "n=v\x01", R::kDisallowedCharacter},
      {"https://a.x.test/", "n=a\tb", R::kUnknownError, "n", "a\tb", "a.x.test", "/"},
      {"https://a.x.test/", "=", R::kNoCookieContent},
      {"https://a.x.test/", "; path=/", R::kNoCookieContent},
      {"https://a.x.test/", "n=v; SameSite=None", R::kSameSiteNoneInsecure},
      {"http://a.x.test/", "n=v; Secure", R::kSecureOnly},
      // Loopback hosts are secure contexts.
      {"http://localhost/", "n=v; Secure", R::kUnknownError, "n", "v", "localhost", "/"},
      {"http://127.0.0.2/", "__Host-n=v; Secure; Path=/", R::kUnknownError, "__Host-n", "v",
       "127.0.0.2", "/"},
      {"http://[::1]/", "n=v; Secure", R::kUnknownError, "n", "v", "::1", "/"},
      {"http://128.0.0.1/", "n=v; Secure", R::kSecureOnly},
      {"http://localhost.test/", "n=v; Secure", R::kSecureOnly},
      // Prefixes, without regard to case.
      {"https://a.x.test/", "__Secure-n=v", R::kInvalidPrefix},
      {"https://a.x.test/", "__secure-n=v; Secure", R::kUnknownError, "__secure-n", "v",
       "a.x.test", "/"},
      {"https://a.x.test/", "__Host-n=v; Secure; Path=/", R::kUnknownError, "__Host-n", "v",
       "a.x.test", "/"},
      {"https://a.x.test/", "__Host-n=v; Secure; Path=/; Domain=x.test", R::kInvalidPrefix},
      {"https://a.x.test/d/", "__HOST-n=v; Secure", R::kInvalidPrefix},
      {"https://a.x.test/", "=__Host-n=v; Secure; Path=/", R::kInvalidPrefix},
      {"file:///tmp/x", "n=v", R::kNonCookieableScheme},
  };
  for (const LineCase& c : cases) {
    // The std::string is needed because two char pointers cannot be added; the trace then names
    // the failing row.
    SCOPED_TRACE(std::string(c.url) + " " + c.line);
    CookieInclusionStatus status;
    std::optional<CanonicalCookie> cookie = CreateFromLine(base::Url(c.url), c.line, kNow, &status);
    // A refused line must give no cookie and exactly the expected reason, so a second reason added
    // alongside it fails the row too. The status is new for each row, which keeps one row's
    // reasons out of the next.
    if (c.reason != R::kUnknownError) {
      EXPECT_FALSE(cookie.has_value());
      EXPECT_TRUE(status.HasOnlyExclusionReason(c.reason)) << status.GetDebugString();
      continue;
    }
    // ASSERT leaves the whole test on failure, so the empty optional is never dereferenced below;
    // the remaining rows are then not run.
    ASSERT_TRUE(cookie.has_value()) << status.GetDebugString();
    EXPECT_TRUE(status.IsInclude());
    EXPECT_EQ(cookie->name, c.name);
    EXPECT_EQ(cookie->value, c.value);
    EXPECT_EQ(cookie->domain, c.domain);
    EXPECT_EQ(cookie->path, c.path);
    // What the parser makes must also pass the cookie's own check of its form, so the two have to
    // agree on domains, paths and prefixes.
    EXPECT_TRUE(cookie->IsCanonical());
  }
}

// The RFC allows 4096 bytes for name and value together and 1024 for an attribute's value.
// Breaking the first loses the cookie, breaking the second only the attribute.
TEST(CanonicalCookieTest, SizesAreBoundedByTheRfc) {
  CookieInclusionStatus status;
  // With 4095 bytes here, the first line has a name of 1 and a value of 4094, 4095 in all, and
  // passes; the second has 2 and 4095, 4097 in all, and is refused.
  const std::string big(4095, 'v');
  EXPECT_TRUE(CreateFromLine(base::Url("https://a.test/"), "n=" + big.substr(1), kNow, &status));
  EXPECT_FALSE(CreateFromLine(base::Url("https://a.test/"), "nn=" + big, kNow, &status));
  EXPECT_TRUE(status.HasOnlyExclusionReason(R::kNameValuePairExceedsMaxSize));
  // An over-long attribute is dropped, the cookie kept.
  status = {};
  // The path is 1101 bytes long with its slash, over the limit, so the cookie falls back to the
  // default path of /d/e, which is "/d".
  auto cookie = CreateFromLine(base::Url("https://a.test/d/e"),
                               "n=v; Path=/" + std::string(1100, 'p'), kNow, &status);
  ASSERT_TRUE(cookie);
  EXPECT_EQ(cookie->path, "/d");
}

// A null expiry means a session cookie. Max-Age and Expires are read against kNow, and a value
// that cannot be parsed counts as absent instead of costing the cookie.
TEST(CanonicalCookieTest, ExpiryComesFromMaxAgeBeforeExpiresAndIsCapped) {
  const base::Url url("https://a.test/");
  // Returns just the expiry. If no cookie was made it returns a null time, which would look like a
  // session cookie, so the EXPECT inside reports that case by itself.
  auto make = [&](const std::string& line) {
    CookieInclusionStatus status;
    auto cookie = CreateFromLine(url, line, kNow, &status);
    EXPECT_TRUE(cookie) << line;
    return cookie ? cookie->expiry : base::Time();
  };
  EXPECT_TRUE(make("n=v").is_null());
  EXPECT_EQ(make("n=v; Max-Age=60"), kNow + base::TimeDelta::FromSeconds(60));
  // Max-Age wins in both orders of the two attributes. The Expires date lies before kNow, so
  // picking it by mistake would give an expired cookie instead of one with 60 seconds left.
  EXPECT_EQ(make("n=v; Expires=Wed, 01 Jan 2020 00:00:00 GMT; Max-Age=60"),
            kNow + base::TimeDelta::FromSeconds(60));
  EXPECT_EQ(make("n=v; Max-Age=60; Expires=Wed, 01 Jan 2020 00:00:00 GMT"),
            kNow + base::TimeDelta::FromSeconds(60));
  // Zero and negative ages only have to give a time that is not after kNow; the exact value is
  // left open.
  EXPECT_LE(make("n=v; Max-Age=0"), kNow);
  EXPECT_LE(make("n=v; Max-Age=-5"), kNow);
  EXPECT_TRUE(make("n=v; Max-Age=abc").is_null());
  // This age is more than 31,000 years, so the result is the cap itself, counted from kNow.
  EXPECT_EQ(make("n=v; Max-Age=999999999999"), kNow + kMaxExpiryDelta);
  // A past date still makes a cookie and keeps its expiry. The store depends on this, since such a
  // cookie is how a server removes one it set earlier.
  EXPECT_EQ(make("n=v; Expires=Wed, 01 Jan 2020 00:00:00 GMT"), base::Time::FromTimeT(1577836800));
  EXPECT_TRUE(make("n=v; Expires=not a date").is_null());
}

// The RFC's algorithm looks for time, day, month and year as separate tokens, so their order, the
// weekday and the zone do not matter. Two-digit years from 70 to 99 fall in the 1900s and those
// from 0 to 69 in the 2000s, so "20" is 2020 and "70" is 1970. A missing time, a day the month
// does not have, hour 24 or a year before 1601 makes the whole date invalid.
TEST(CanonicalCookieTest, CookieDatesParseByTheRfcAlgorithm) {
  struct {
    const char* text;
    // Zero can stand for "not a date" because no valid row expects the epoch itself; the earliest
    // is one second after it.
    time_t expected;  // 0: not a date.
  } cases[] = {
      {"Wed, 01 Jan 2020 00:00:00 GMT", 1577836800},
      {"Wednesday, 01-Jan-20 00:00:00 GMT", 1577836800},
      {"01 jan 2020 00:00:00", 1577836800},
      {"Jan 1 00:00:00 2020", 1577836800},
      {"Thu, 01-Jan-70 00:00:01 GMT", 1},
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"Feb 29 2021 00:00:00", 0},
      {"Feb 29 2024 00:00:00", 1709164800},
      {"Jan 32 2020 00:00:00", 0},
      {"Jan 1 2020 24:00:00", 0},
      {"Jan 1 1600 00:00:00", 0},
      {"Jan 1 2020", 0},
      {"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<base::Time> t = ParseCookieDate(c.text);
    // The result is an optional, so a failed parse is told apart from a valid time at or near the
    // epoch.
    if (c.expected == 0) {
      EXPECT_FALSE(t.has_value());
    } else {
      ASSERT_TRUE(t.has_value());
      EXPECT_EQ(t->ToTimeT(), c.expected);
    }
  }
}

// In DomainMatch and PathMatch the request's side comes first and the cookie's second; swapping
// them changes the answer, as x.test against a.x.test shows.
TEST(CanonicalCookieTest, DomainsMatchWithoutRegardToCaseAndPathsBySegments) {
  using namespace cookie_util;
  EXPECT_TRUE(DomainMatch("a.x.test", ".x.test"));
  EXPECT_TRUE(DomainMatch("A.X.TEST", "x.test"));
  EXPECT_TRUE(DomainMatch("x.test", "X.Test"));
  // "wx.test" ends with the text "x.test", but no dot stands before it, so it is another domain.
  // Without that check on the label boundary, unrelated sites would share cookies.
  EXPECT_FALSE(DomainMatch("wx.test", "x.test"));
  EXPECT_FALSE(DomainMatch("x.test", "a.x.test"));
  // The text does end in ".2.3.4", but an IP address has no parent domains and matches only as a
  // whole.
  EXPECT_FALSE(DomainMatch("1.2.3.4", "2.3.4"));
  // The flag marks a host-only cookie: the host must then be equal, apart from case, and
  // subdomains are left out.
  EXPECT_TRUE(CookieDomainMatches("x.test", true, "X.test"));
  EXPECT_FALSE(CookieDomainMatches("x.test", true, "a.x.test"));

  EXPECT_TRUE(PathMatch("/", "/"));
  // A prefix counts only if it ends at a segment: "/a" is followed by '/' in "/a/b", and "/a/"
  // ends in one itself. In "/ab" the next character is 'b', so "/a" does not match.
  EXPECT_TRUE(PathMatch("/a/b", "/a"));
  EXPECT_TRUE(PathMatch("/a/b", "/a/"));
  EXPECT_TRUE(PathMatch("/a", "/a"));
  EXPECT_FALSE(PathMatch("/ab", "/a"));
  EXPECT_FALSE(PathMatch("/", "/a"));
  // The default path is everything before the last slash. For "/a" nothing is left before it, and
  // for an empty path there is no slash, so both become "/".
  EXPECT_EQ(DefaultPath("/a/b/c"), "/a/b");
  EXPECT_EQ(DefaultPath("/a"), "/");
  EXPECT_EQ(DefaultPath(""), "/");

  // The result is the public suffix plus one label: "test" gives x.test and "co.uk" gives
  // example.co.uk. A single-label host or an IP address has nothing to cut and comes back whole.
  EXPECT_EQ(RegistrableDomain("a.b.x.test"), "x.test");
  EXPECT_EQ(RegistrableDomain("www.example.co.uk"), "example.co.uk");
  EXPECT_EQ(RegistrableDomain("localhost"), "localhost");
  EXPECT_EQ(RegistrableDomain("127.0.0.1"), "127.0.0.1");
  EXPECT_TRUE(IsPublicSuffix("co.uk"));
  EXPECT_FALSE(IsPublicSuffix("x.test"));
}

// The SameSite context comes from the caller's options and is not worked out from the URL, so each
// check can vary one condition and expect a single reason.
TEST(CanonicalCookieTest, WhatARequestCarriesFollowsSecureHttpOnlyAndSameSite) {
  using Context = CookieOptions::SameSiteContext;
  auto cookie = [](const char* line) {
    CookieInclusionStatus status;
    return *CreateFromLine(base::Url("https://x.test/"), line, kNow, &status);
  };
  auto check = [](const CanonicalCookie& c, const char* url, Context context, bool httponly) {
    CookieOptions options;
    options.include_httponly = httponly;
    options.same_site_context = context;
    return IncludeForRequestUrl(c, base::Url(url), options).status;
  };
  const CanonicalCookie plain = cookie("n=v");
  const CanonicalCookie secure = cookie("n=v; Secure");
  const CanonicalCookie http_only = cookie("n=v; HttpOnly");
  const CanonicalCookie lax = cookie("n=v; SameSite=Lax");
  const CanonicalCookie strict = cookie("n=v; SameSite=Strict");
  const CanonicalCookie none = cookie("n=v; SameSite=None; Secure");
  // A cookie set over https without Secure also goes to http on the same host: a cookie is not
  // tied to the scheme that set it.
  EXPECT_TRUE(check(plain, "http://x.test/", Context::kSameSiteStrict, true).IsInclude());
  // The line had no Domain, so the cookie is host-only and even a subdomain does not get it.
  EXPECT_TRUE(check(plain, "https://a.x.test/", Context::kSameSiteStrict, true)
                  .HasOnlyExclusionReason(R::kDomainMismatch));
  EXPECT_TRUE(check(secure, "http://x.test/", Context::kSameSiteStrict, true)
                  .HasOnlyExclusionReason(R::kSecureOnly));
  // With include_httponly false, as for a script's read, the HttpOnly cookie is withheld although
  // URL and context would allow it.
  EXPECT_TRUE(check(http_only, "https://x.test/", Context::kSameSiteStrict, false)
                  .HasOnlyExclusionReason(R::kHttpOnly));
  // Unspecified is Lax for a cross-site request.
  EXPECT_TRUE(check(plain, "https://x.test/", Context::kCrossSite, true)
                  .HasOnlyExclusionReason(R::kSameSiteUnspecifiedTreatedAsLax));
  EXPECT_TRUE(check(plain, "https://x.test/", Context::kSameSiteLax, true).IsInclude());
  EXPECT_TRUE(check(lax, "https://x.test/", Context::kCrossSite, true)
                  .HasOnlyExclusionReason(R::kSameSiteLax));
  // Strict needs the strict context: the Lax one, enough for the plain cookie above, is not enough
  // here.
  EXPECT_TRUE(check(strict, "https://x.test/", Context::kSameSiteLax, true)
                  .HasOnlyExclusionReason(R::kSameSiteStrict));
  EXPECT_TRUE(check(none, "https://x.test/", Context::kCrossSite, true).IsInclude());
}

// This way of making a cookie takes ready fields instead of a line and is stricter about them: a
// path without a leading slash is refused with kInvalidPath, where a Set-Cookie line would take
// the default path.
TEST(CanonicalCookieTest, SanitizedCookiesFromSeparateFields) {
  const base::Url url("https://a.x.test/d/e");
  // The three null times are creation, expiry and last access, in that order; the null expiry
  // makes a session cookie. The false after secure is HttpOnly.
  auto make = [&](std::string domain, std::string path, bool secure, CookieSameSite same_site,
                  CookieInclusionStatus* status) {
    return CanonicalCookie::CreateSanitizedCookie(url, "n", "v", domain, path, base::Time(),
                                                  base::Time(), base::Time(), secure, false,
                                                  same_site, kDefaultCookiePriority, status);
  };
  CookieInclusionStatus status;
  auto host = make("", "", false, CookieSameSite::kLax, &status);
  ASSERT_TRUE(host);
  EXPECT_EQ(host->domain, "a.x.test");
  EXPECT_EQ(host->path, "/d");
  EXPECT_TRUE(host->IsSession());
  // The domain is lowercased and gets its dot, so the cookie is shared below x.test. SameSite=None
  // passes here only because secure is true; the same setting without it is refused below.
  auto domain = make("X.test", "/", true, CookieSameSite::kNoRestriction, &status);
  ASSERT_TRUE(domain);
  EXPECT_EQ(domain->domain, ".x.test");
  status = {};
  EXPECT_FALSE(make("test", "/", false, CookieSameSite::kLax, &status));
  EXPECT_TRUE(status.HasOnlyExclusionReason(R::kInvalidDomain));
  status = {};
  EXPECT_FALSE(make("", "/", false, CookieSameSite::kNoRestriction, &status));
  EXPECT_TRUE(status.HasOnlyExclusionReason(R::kSameSiteNoneInsecure));
  status = {};
  EXPECT_FALSE(make("", "nope", false, CookieSameSite::kLax, &status));
  EXPECT_TRUE(status.HasOnlyExclusionReason(R::kInvalidPath));
  status = {};
  // An invalid URL has no host to give the cookie a domain, so it is reported as kInvalidDomain.
  EXPECT_FALSE(CanonicalCookie::CreateSanitizedCookie(
      base::Url("not a url"), "n", "v", "", "", base::Time(), base::Time(), base::Time(), false,
      false, CookieSameSite::kLax, kDefaultCookiePriority, &status));
  EXPECT_TRUE(status.HasOnlyExclusionReason(R::kInvalidDomain));
  // An expiry at the epoch makes an (expired) persistent cookie, not a
  // session one.
  status = {};
  auto expired = CanonicalCookie::CreateSanitizedCookie(
      url, "n", "v", "", "", base::Time(), base::Time::UnixEpoch(), base::Time(), false, false,
      CookieSameSite::kLax, kDefaultCookiePriority, &status);
  ASSERT_TRUE(expired);
  EXPECT_TRUE(expired->IsPersistent());
  // This reads the real clock, not kNow; it holds at any time after 1970.
  EXPECT_TRUE(expired->IsExpired(base::Time::Now()));
}

// The string is meant for logs, so it lists reasons only and holds no name or value.
TEST(CanonicalCookieTest, DebugStringsNameReasonsAndNeverTheCookie) {
  CookieInclusionStatus status;
  EXPECT_EQ(status.GetDebugString(), "INCLUDE");
  status.AddExclusionReason(R::kInvalidDomain);
  status.AddExclusionReason(R::kSecureOnly);
  // The reasons were added the other way round: the string follows a fixed order, not the order of
  // the calls.
  EXPECT_EQ(status.GetDebugString(), "EXCLUDE_SECURE_ONLY, EXCLUDE_INVALID_DOMAIN");
  // Valid bits run from 0 to the count less one, so this is the first bit past the end and the
  // call must refuse it.
  EXPECT_FALSE(status.SetExclusionReasonsFromBits(1u << kCookieExclusionReasonCount));
}

// An application's schemes: "app" secure, "plain" not (added once for the
// whole test program; no other case uses these schemes).
void AddApplicationSchemes() {
  // The flag decides whether the scheme counts as a secure context: below, app may set Secure
  // cookies and plain may not.
  cookie_util::AddCookieableScheme("app", /*secure=*/true);
  cookie_util::AddCookieableScheme("plain", /*secure=*/false);
}

TEST(CanonicalCookieTest, AnApplicationSchemesCookiesAreItsHostsAlone) {
  // Both tests that need the schemes register them, so either can run alone; in a full run the
  // same pair is registered twice with the same flags.
  AddApplicationSchemes();
  const LineCase cases[] = {
      {"app://a.x.test/p/q", "n=v", R::kUnknownError, "n", "v", "app://a.x.test", "/p"},
      {"app://a.x.test/", "n=v; Secure", R::kUnknownError, "n", "v", "app://a.x.test", "/"},
      {"app://a.x.test/", "__Host-n=v; Secure; Path=/", R::kUnknownError, "__Host-n", "v",
       "app://a.x.test", "/"},
      // The host itself may be named; nothing wider, and nothing that
      // poses as a scheme's host.
      {"app://a.x.test/", "n=v; Domain=A.x.test", R::kUnknownError, "n", "v", "app://a.x.test", "/"},
      {"app://a.x.test/", "n=v; Domain=x.test", R::kInvalidDomain},
      {"app://a.x.test/", "n=v; Domain=other.test", R::kInvalidDomain},
      {"https://a.x.test/", "n=v; Domain=app://a.x.test", R::kInvalidDomain},
      {"plain://a.x.test/", "n=v", R::kUnknownError, "n", "v", "plain://a.x.test", "/"},
      {"plain://a.x.test/", "n=v; Secure", R::kSecureOnly},
      {"plain://a.x.test/", "n=v; SameSite=None", R::kSameSiteNoneInsecure},
      {"other://a.x.test/", "n=v", R::kNonCookieableScheme},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(std::string(c.url) + " " + c.line);
    CookieInclusionStatus status;
    std::optional<CanonicalCookie> cookie = CreateFromLine(base::Url(c.url), c.line, kNow, &status);
    // As in the first table, a refused row ends here, before its empty fields are compared.
    if (c.reason != R::kUnknownError) {
      EXPECT_FALSE(cookie.has_value());
      EXPECT_TRUE(status.HasOnlyExclusionReason(c.reason)) << status.GetDebugString();
      continue;
    }
    ASSERT_TRUE(cookie.has_value()) << status.GetDebugString();
    EXPECT_EQ(cookie->domain, c.domain);
    EXPECT_EQ(cookie->path, c.path);
    EXPECT_TRUE(cookie->IsCanonical());
  }

  // Neither scheme's cookies go to the other's URLs of the same host.
  CookieOptions options;
  // These options hold nothing back for HttpOnly or SameSite, so what differs between the requests
  // below is scheme and host.
  options.include_httponly = true;
  options.same_site_context = CookieOptions::SameSiteContext::kSameSiteStrict;
  CookieInclusionStatus status;
  const CanonicalCookie app = *CreateFromLine(base::Url("app://x.test/"), "n=v", kNow, &status);
  const CanonicalCookie web = *CreateFromLine(base::Url("https://x.test/"), "n=v", kNow, &status);
  EXPECT_TRUE(IncludeForRequestUrl(app, base::Url("app://x.test/p"), options).status.IsInclude());
  for (const char* url : {"https://x.test/", "http://x.test/", "plain://x.test/"}) {
    SCOPED_TRACE(url);
    // Only the presence of the mismatch is required, so a further reason for the same URL would
    // not fail the check.
    EXPECT_TRUE(IncludeForRequestUrl(app, base::Url(url), options)
                    .status.HasExclusionReason(R::kDomainMismatch));
  }
  EXPECT_TRUE(IncludeForRequestUrl(web, base::Url("app://x.test/"), options)
                  .status.HasExclusionReason(R::kDomainMismatch));
}

// A site is the scheme together with the registrable domain, with ws counted as http and wss as
// https. So two subdomains under app are the same site although their cookies are not shared.
TEST(CanonicalCookieTest, SitesAreSchemeful) {
  AddApplicationSchemes();
  struct {
    const char* a;
    const char* b;
    bool same;
  } const cases[] = {
      {"https://a.x.test/", "https://b.x.test/", true},
      {"https://x.test/", "wss://x.test/", true},
      {"http://x.test/", "ws://x.test/", true},
      {"http://x.test/", "https://x.test/", false},
      {"app://a.x.test/", "app://b.x.test/", true},
      {"app://x.test/", "http://x.test/", false},
      {"app://x.test/", "https://x.test/", false},
      {"app://x.test/", "plain://x.test/", false},
      {"other://x.test/", "http://x.test/", false},
      {"file:///a", "file:///b", true},
      {"file:///a", "http://x.test/", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(cookie_util::IsSameSite(base::Url(c.a), base::Url(c.b)), c.same);
    // The relation has to be symmetric, so each pair is asked in both directions.
    EXPECT_EQ(cookie_util::IsSameSite(base::Url(c.b), base::Url(c.a)), c.same);
  }
}

}  // namespace
}  // namespace platform::net::cookies
