// URL match patterns: what parses (and why not), and which URLs match.
#include <gtest/gtest.h>

#include "platform/net/url_match_pattern.h"

namespace platform::net {
namespace {

using Result = UrlMatchPattern::ParseResult;

// Checks URL match patterns through tables of cases, first the result code of parsing and then
// which URLs a parsed pattern accepts. Each row gets a fresh pattern object, so no state passes
// from one case to the next. A last test covers what the tables leave out: a restricted scheme
// mask, ordering between patterns, and matching cost on a long path.
TEST(UrlMatchPatternTest, ParseResults) {
  struct Case {
    std::string_view pattern;
    Result result;
  } cases[] = {
      {"<all_urls>", Result::kSuccess},
      {"*://*/*", Result::kSuccess},
      {"https://*.example.com/a/*", Result::kSuccess},
      {"http://example.com:8080/", Result::kSuccess},
      {"http://example.com:*/x", Result::kSuccess},
      {"http://[::1]:8080/*", Result::kSuccess},
      {"file:///home/*", Result::kSuccess},
      {"app://bundle/*", Result::kSuccess},  // any scheme with the all-schemes mask
      {"example.com/*", Result::kMissingSchemeSeparator},
      {"1http://a/*", Result::kInvalidScheme},
      {"ht tp://a/*", Result::kInvalidScheme},
      {"http:/a/*", Result::kWrongSchemeSeparator},
      {"http:a/*", Result::kWrongSchemeSeparator},
      {"http:///*", Result::kEmptyHost},
      {"http://a*.com/*", Result::kInvalidHostWildcard},
      {"http://*./*", Result::kInvalidHostWildcard},
      {"http://x.*.com/*", Result::kInvalidHostWildcard},
      {"http://example.com", Result::kEmptyPath},
      {"http://a:x/", Result::kInvalidPort},
      {"http://a:/", Result::kInvalidPort},
      {"http://a:65536/", Result::kInvalidPort},
      {"http://a:-1/", Result::kInvalidPort},
  };
  for (const Case& c : cases) {
    UrlMatchPattern pattern;
    EXPECT_EQ(pattern.Parse(c.pattern), c.result) << c.pattern;
    if (c.result != Result::kSuccess) {
      // A failed parse must leave a pattern that matches nothing. The probe URL has host "a",
      // which several of the rejected patterns also name, so a half-kept parse result would show
      // here.
      EXPECT_FALSE(pattern.MatchesUrl(base::Url("http://a/"))) << c.pattern;
    }
  }
}

TEST(UrlMatchPatternTest, Matches) {
  struct Case {
    std::string_view pattern;
    std::string_view url;
    bool matches;
  } cases[] = {
      {"<all_urls>", "https://a.test/x?y", true},
      {"<all_urls>", "file:///etc/hosts", true},
      {"<all_urls>", "app://bundle/index.html", true},
      // "*" is the web's schemes, not every scheme.
      {"*://*/*", "http://a.test/", true},
      {"*://*/*", "wss://a.test/socket", true},
      {"*://*/*", "file:///etc/hosts", false},
      {"*://*/*", "app://bundle/x", false},
      // "*." is the domain and its subdomains, on a label boundary.
      {"https://*.example.com/*", "https://example.com/", true},
      {"https://*.example.com/*", "https://a.b.example.com/p", true},
      {"https://*.example.com/*", "https://badexample.com/", false},
      {"https://*.example.com/*", "http://a.example.com/", false},
      {"https://example.com/*", "https://a.example.com/", false},
      {"https://EXAMPLE.com/*", "https://example.COM/x", true},
      // Path globs cover the query too.
      {"http://a.test/api/*", "http://a.test/api/v1?x=1", true},
      {"http://a.test/api/*", "http://a.test/apix", false},
      {"http://a.test/*.js", "http://a.test/lib/app.js", true},
      {"http://a.test/*.js", "http://a.test/app.json", false},
      {"http://a.test/?", "http://a.test/x", true},
      {"http://a.test/", "http://a.test/x", false},
      {"http://a.test/*?q=*", "http://a.test/s?q=1", true},
      // Ports: absent and "*" any; a number is the effective port.
      {"http://a.test/*", "http://a.test:8080/", true},
      {"http://a.test:*/*", "http://a.test:8080/", true},
      {"http://a.test:8080/*", "http://a.test:8080/", true},
      {"http://a.test:8080/*", "http://a.test/", false},
      {"http://a.test:80/*", "http://a.test/", true},
      {"https://a.test:443/*", "https://a.test:443/", true},
      {"file:///home/*", "file:///home/me/a.txt", true},
      {"file:///home/*", "file:///etc/passwd", false},
      {"http://a.test/*", "not a url", false},
  };
  for (const Case& c : cases) {
    UrlMatchPattern pattern;
    // A row that doesn't parse ends the whole test, since its match result would mean nothing.
    ASSERT_EQ(pattern.Parse(c.pattern), Result::kSuccess) << c.pattern;
    // The URL goes through base::Url first, so host case and default ports are settled between the
    // two classes. The last row checks that text which is no URL matches nothing, even under a
    // path of "*".
    EXPECT_EQ(pattern.MatchesUrl(base::Url(c.url)), c.matches) << c.pattern << " " << c.url;
  }
}

TEST(UrlMatchPatternTest, SchemeMaskAndOrder) {
  // The mask limits which schemes this object accepts, so "file" is refused at parse time here
  // although the default object in the first test takes it.
  UrlMatchPattern web(UrlMatchPattern::kSchemeHttp | UrlMatchPattern::kSchemeHttps);
  EXPECT_EQ(web.Parse("file:///*"), Result::kInvalidScheme);
  EXPECT_EQ(web.Parse("<all_urls>"), Result::kSuccess);
  EXPECT_TRUE(web.MatchesUrl(base::Url("https://a.test/")));
  // "<all_urls>" still parses under a narrow mask, but it then covers just the masked schemes.
  EXPECT_FALSE(web.MatchesUrl(base::Url("file:///etc/hosts")));
  // Patterns order by their text, so a set of them has a stable order.
  UrlMatchPattern a, b;
  a.Parse("http://a/*");
  b.Parse("http://b/*");
  EXPECT_LT(a, b);
  // A long text against many stars stays quick (no back-tracking blow-up).
  UrlMatchPattern stars;
  // The path holds 5000 letters "a" and no "b", so the final "b" can't match and the matcher has
  // to give up. Trying each way to split the letters among the stars would take practically for
  // ever. No time is measured; a slow matcher shows as a test that hangs.
  ASSERT_EQ(stars.Parse("http://a/*a*a*a*a*a*a*a*a*a*b"), Result::kSuccess);
  EXPECT_FALSE(stars.MatchesUrl(base::Url("http://a/" + std::string(5000, 'a'))));
}

}  // namespace
}  // namespace platform::net
