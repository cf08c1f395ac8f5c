// A session's cookies in script form: times, same-site texts, the domain
// and filter rules, the details reading and the refused cookie's text.
#include "common/bindings/cookie_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <set>

#include "common/bindings/cookie_names.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::V8ToString;

// The two ends of the range stand for infinite times: kMax pairs with plus infinity and kMin with
// minus infinity, in both directions.
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// The entries of an initializer list are const and cannot be moved from, so each value is cloned
// into the dictionary.
base::Value::Dict D(std::initializer_list<std::pair<std::string_view, base::Value>> entries) {
  base::Value::Dict dict;
  for (const auto& [key, value] : entries) dict.Set(key, value.Clone());
  return dict;
}

TEST(CookieTimeTest, SecondsAndPlatformTimes) {
  // Absent and NaN: no expiry; 0: the epoch, a time in the past.
  EXPECT_EQ(SecondsToCookieTime(std::nullopt), 0);
  // NaN has to be caught before the conversion to an integer, which is undefined for it in C++.
  EXPECT_EQ(SecondsToCookieTime(std::nan("")), 0);
  EXPECT_EQ(SecondsToCookieTime(0.0), kUnixEpochMicroseconds);
  // Seconds become microseconds on top of the epoch offset: 1.5 gives 1,500,000.
  EXPECT_EQ(SecondsToCookieTime(1.5), kUnixEpochMicroseconds + 1'500'000);
  // -0.0000019 seconds are -1.9 microseconds. The fraction is cut towards zero, giving -1;
  // rounding down would give -2.
  EXPECT_EQ(SecondsToCookieTime(-0.0000019), kUnixEpochMicroseconds - 1);
  EXPECT_EQ(SecondsToCookieTime(std::numeric_limits<double>::infinity()), kMax);
  // Below, 9.22e12 seconds are 9.22e18 microseconds, which still fit under the int64 limit of
  // about 9.223e18. It is the added epoch offset that goes past it, so a check of the product
  // alone would not be enough.
  EXPECT_EQ(SecondsToCookieTime(-std::numeric_limits<double>::infinity()), kMin);
  // Near the top the epoch offset would overflow: it saturates.
  EXPECT_EQ(SecondsToCookieTime(9.22e12), kMax);

  EXPECT_EQ(CookieTimeToSeconds(kUnixEpochMicroseconds + 2'250'000), 2.25);
  EXPECT_EQ(CookieTimeToSeconds(kMax), std::numeric_limits<double>::infinity());
  EXPECT_EQ(CookieTimeToSeconds(kMin), -std::numeric_limits<double>::infinity());
  // Taking the epoch offset from kMin + 1 in int64 would overflow. The result has to stay a large
  // negative number and must not wrap round to a positive one.
  EXPECT_LT(CookieTimeToSeconds(kMin + 1), -9.2e12);
}

TEST(CookieSameSiteTest, ExactTextsOnly) {
  // Each known value has a text that reads back as the same value.
  for (int32_t value : {-1, 0, 1, 2}) EXPECT_EQ(SameSiteFromText(SameSiteToText(value)), value);
  EXPECT_EQ(SameSiteToText(7), kSameSiteUnknownText);
  EXPECT_EQ(SameSiteToText(-2), kSameSiteUnknownText);
  // Reading neither folds case nor trims spaces. "none" is not accepted either: the text for value
  // 0 is kSameSiteNoRestrictionText.
  for (std::string_view other : {"Lax", "LAX", " lax", "lax ", "none", "", "unknown"})
    EXPECT_FALSE(SameSiteFromText(other)) << other;
}

TEST(CookieDomainRuleTest, Table) {
  // Case and a leading dot on either side do not count. The domain must equal the filter or end
  // with it right after a dot: "a.b.x.test" is under "x.test", but "wx.test" only shares its last
  // letters. The rule works one way, so the filter "a.x.test" does not keep its parent "x.test".
  struct Case {
    const char* filter;
    const char* domain;
    bool kept;
  } cases[] = {
      {"x.test", "x.test", true},    {"x.test", ".x.test", true},  {"x.test", "a.b.x.test", true},
      {"x.test", "X.TEST", true},    {"X.test", ".x.test", true},  {".x.test", "a.x.test", true},
      {"x.test", "wx.test", false},  {"x.test", "test", false},    {"x.test", ".test", false},
      {"x.test", "x.test.y", false}, {"a.x.test", "x.test", false},
      // The empty filter keeps only the empty domain and the lone dot.
      {"", "", true},                {"", ".", true},              {"", "x.test", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsUnderFilterDomain(c.filter, c.domain), c.kept) << c.filter << " / " << c.domain;
}

TEST(CookieFilterTest, KeysNarrowAndOthersDoNot) {
  // The fields go by position: name, value, domain, path, secure, HTTP-only, same-site and expiry.
  // An expiry of 0 makes the first one a session cookie.
  CookieFields session_cookie{"a", "1", "x.test", "/", true, false, 1, 0};
  CookieFields lasting{"b", "2", ".x.test", "/p", false, true, 2, kUnixEpochMicroseconds + 5};
  std::vector<CookieFields> both{session_cookie, lasting};
  // Joins the names of the kept cookies in their order, so "ab" means that both passed and "" that
  // none did.
  auto names = [&](base::Value::Dict filter) {
    std::string out;
    for (const CookieFields& c : SelectByFilter(filter, both)) out += c.name;
    return out;
  };
  EXPECT_EQ(names(base::Value::Dict()), "ab");
  EXPECT_EQ(names(D({{kCookieSessionKey, base::Value(false)}})), "b");
  EXPECT_EQ(names(D({{kCookieSessionKey, base::Value(true)}})), "a");
  // A value of another type does not narrow.
  EXPECT_EQ(names(D({{kCookieSessionKey, base::Value("false")}})), "ab");
  EXPECT_EQ(names(D({{kCookieSecureKey, base::Value(1)}})), "ab");
  EXPECT_EQ(names(D({{kCookieNameKey, base::Value("b")}})), "b");
  EXPECT_EQ(names(D({{kCookieNameKey, base::Value("B")}})), "");
  EXPECT_EQ(names(D({{kCookiePathKey, base::Value("/p")}})), "b");
  EXPECT_EQ(names(D({{kCookieHttpOnlyKey, base::Value(false)}})), "a");
  EXPECT_EQ(names(D({{kCookieSecureKey, base::Value(true)}})), "a");
  // Several keys must all match: both cookies are under x.test, and the name then leaves one.
  EXPECT_EQ(names(D({{kCookieDomainKey, base::Value("X.Test")}, {kCookieNameKey, base::Value("a")}})),
            "a");
}

TEST(CookieFailureMessageTest, ReasonsInTableOrderThenDebug) {
  // With no reason bit set, the message is the prefix followed directly by the debug text.
  EXPECT_EQ(CookieFailureMessage({0, "why"}), std::string(kCookieFailurePrefix) + "why");
  // The mask below names the invalid domain first, but the texts come in table order, with the
  // failure to store ahead of it. They are joined without a separator.
  std::string expected(kCookieFailurePrefix);
  expected += kCookieExclusionReasonTexts[kCookieReasonFailureToStore].second;
  expected += kCookieExclusionReasonTexts[kCookieReasonInvalidDomain].second;
  expected += "[debug]";
  EXPECT_EQ(CookieFailureMessage({(1u << kCookieReasonInvalidDomain) |
                                      (1u << kCookieReasonFailureToStore),
                                  "[debug]"}),
            expected);
  // One row per reason, each its own number.
  for (int i = 0; i < kCookieExclusionReasonCount; ++i) {
    // A reason's number is its bit position in the mask, so the number stored in a row must agree
    // with the row's index.
    EXPECT_EQ(kCookieExclusionReasonTexts[i].first, i);
    EXPECT_FALSE(kCookieExclusionReasonTexts[i].second.empty());
  }
}

TEST(CookieCauseTest, SevenCausesSixTexts) {
  std::set<std::string_view> texts;
  for (int32_t cause = 0; cause <= 6; ++cause) texts.insert(CookieChangeCauseToText(cause));
  // Two of the causes share a text, so seven insertions leave six.
  EXPECT_EQ(texts.size(), 6u);
  EXPECT_EQ(CookieChangeCauseToText(0), kCookieCauseInserted);
  // A number outside the known causes is given the text of cause 1.
  EXPECT_EQ(CookieChangeCauseToText(99), CookieChangeCauseToText(1));
}

TEST(CookieDetailsTest, Reading) {
  CookieDetails read;
  std::string error;
  EXPECT_FALSE(ReadCookieDetails(D({{kCookieNameKey, base::Value("a")}}), &read, &error));
  EXPECT_EQ(error, kCookieMissingUrlError);
  // A url of another type is no url.
  EXPECT_FALSE(ReadCookieDetails(D({{kCookieUrlKey, base::Value(5)}}), &read, &error));
  EXPECT_EQ(error, kCookieMissingUrlError);

  // The error quotes the rejected text as it was given, between the fixed prefix and ending.
  EXPECT_FALSE(ReadCookieDetails(
      D({{kCookieUrlKey, base::Value("https://x.test/")}, {kCookieSameSiteKey, base::Value("Lax")}}),
      &read, &error));
  EXPECT_EQ(error, std::string(kCookieSameSiteErrorPrefix) + "Lax" +
                       std::string(kCookieSameSiteErrorEnding));

  // A url that is present but does not parse gives another error than a missing one: the same
  // message as a cookie refused for an invalid domain, with no debug text.
  EXPECT_FALSE(ReadCookieDetails(D({{kCookieUrlKey, base::Value("not a url")}}), &read,
                                 &error));
  EXPECT_EQ(error, CookieFailureMessage({1u << kCookieReasonInvalidDomain, ""}));

  // Defaults: lax, not secure, session.
  ASSERT_TRUE(ReadCookieDetails(D({{kCookieUrlKey, base::Value("https://x.test/")}}), &read,
                                &error));
  // 1 is the number for lax, which applies when the details name no same-site text.
  EXPECT_EQ(read.same_site, 1);
  EXPECT_FALSE(read.secure);
  EXPECT_EQ(read.expiry, 0);
  EXPECT_EQ(read.creation, 0);

  // no_restriction alone: secure; with secure false: as given.
  ASSERT_TRUE(ReadCookieDetails(D({{kCookieUrlKey, base::Value("https://x.test/")}, {kCookieSameSiteKey, base::Value(kSameSiteNoRestrictionText)}, {kCookieExpirationDateKey, base::Value(0)}}),
                                &read, &error));
  // secure was not given and follows from no_restriction. The expiration date of 0 is a real date,
  // the epoch, unlike an absent one, which leaves the expiry at 0.
  EXPECT_TRUE(read.secure);
  EXPECT_EQ(read.same_site, 0);
  EXPECT_EQ(read.expiry, kUnixEpochMicroseconds);
  ASSERT_TRUE(ReadCookieDetails(D({{kCookieUrlKey, base::Value("https://x.test/")}, {kCookieSameSiteKey, base::Value(kSameSiteNoRestrictionText)}, {kCookieSecureKey, base::Value(false)}, {kCookieExpirationDateKey, base::Value(10.5)}, {kCookieCreationKey, base::Value(1)}}),
                                &read, &error));
  // An explicit false wins over the value that no_restriction would imply.
  EXPECT_FALSE(read.secure);
  EXPECT_EQ(read.expiry, kUnixEpochMicroseconds + 10'500'000);
  EXPECT_EQ(read.creation, kUnixEpochMicroseconds + 1'000'000);
}

// Only the dictionary test needs a script engine; the tests above are plain functions and run
// without one.
class CookieDictionaryTest : public test::ScriptTest {};

TEST_F(CookieDictionaryTest, KeysInOrderAndSessionHasNoExpiry) {
  // 9 is no known same-site value and must come out as the unknown text. The second cookie's
  // expiry of kMax must come out as Infinity.
  CookieFields session_cookie{"a", "1", "x.test", "/", true, false, 9, 0};
  CookieFields lasting{"b", "2", ".x.test", "/p", false, true, 0, kMax};
  SetGlobal("list", CookieListToArray(isolate(), {session_cookie, lasting}));
  // Builds the same comma-separated text that join() gives in script.
  auto joined = [](std::initializer_list<std::string_view> keys) {
    std::string out;
    for (std::string_view key : keys) out += (out.empty() ? "" : ",") + std::string(key);
    return out;
  };
  EXPECT_EQ(V8ToString(isolate(), Run("Object.keys(list[0]).join()")),
            joined({kCookieNameKey, kCookieValueKey, kCookieDomainKey, kCookieHostOnlyKey,
                    kCookiePathKey, kCookieSecureKey, kCookieHttpOnlyKey, kCookieSessionKey,
                    kCookieSameSiteKey}));
  // The expiration key stands between the session and same-site keys, and is left out for a
  // session cookie.
  EXPECT_EQ(V8ToString(isolate(), Run("Object.keys(list[1]).join()")),
            joined({kCookieNameKey, kCookieValueKey, kCookieDomainKey, kCookieHostOnlyKey,
                    kCookiePathKey, kCookieSecureKey, kCookieHttpOnlyKey, kCookieSessionKey,
                    kCookieExpirationDateKey, kCookieSameSiteKey}));
  // The fourth and eighth values are not fields of the struct: host-only is true because the
  // domain has no leading dot, and session is true because the expiry is 0.
  EXPECT_EQ(V8ToString(isolate(), Run("Object.values(list[0]).join()")),
            "a,1,x.test,true,/,true,false,true," + std::string(kSameSiteUnknownText));
  EXPECT_EQ(V8ToString(isolate(), Run("Object.values(list[1]).join()")),
            "b,2,.x.test,false,/p,false,true,false,Infinity," +
                std::string(kSameSiteNoRestrictionText));
}

}  // namespace
}  // namespace brivanel
