/*
 * Drives the CORS functions through tables of requests and responses and compares the decisions
 * with fixed expectations. Begin picks the first step for a request: proceed, send a preflight or
 * fail. MakePreflight builds the OPTIONS request, CheckPreflight judges its answer and can store
 * the grant in a PreflightCache, and CheckResponse judges the answer to the actual request. The
 * cache links the steps: what CheckPreflight stores, a later Begin can use to skip the preflight
 * until the grant expires. Time is passed in as an argument, so expiry is tested to the second
 * without waiting.
 */
#include "platform/net/service/policy/cors.h"

#include <gtest/gtest.h>

#include "platform/net/net_errors.h"
#include "platform/net/service/policy/names.h"

namespace platform::net::policy {
namespace {

using Action = CorsStart::Action;

// A fixed instant instead of the real clock, so that a lifetime such as 600 seconds can be probed
// at exactly 599 and 600.
const base::Time kNow = base::Time::FromTimeT(1'780'000'000);
constexpr std::string_view kPage = "https://app.test";

// The defaults describe a script on kPage that sends credentials to its own origin only. An empty
// initiator leaves request_initiator unset instead of holding an empty URL, and Begin treats such
// a request as the browser's own. The method is stored exactly as given, so a lower-case "put"
// reaches the code under test unchanged. Header lines take the form "Name: value\n".
ResourceRequest Request(std::string_view method, std::string_view url, RequestMode mode,
                        CredentialsMode credentials = CredentialsMode::kSameOrigin,
                        std::string_view header_lines = "", std::string_view initiator = kPage) {
  ResourceRequest request;
  request.method = std::string(method);
  request.url = base::Url(url);
  if (!initiator.empty()) request.request_initiator = base::Url(initiator);
  request.mode = mode;
  request.credentials_mode = credentials;
  request.headers.AddHeadersFromString(header_lines);
  return request;
}

// Joins the status line and the header lines into one raw block, so repeated headers and odd
// spellings reach the parser as written. With empty lines the response has a status and no
// headers.
HttpResponseHeaders Response(std::string_view lines, std::string_view status = "HTTP/1.1 200 OK") {
  return HttpResponseHeaders(std::string(status) + "\n" + std::string(lines));
}

// The default port is dropped for its own scheme (443 for https, 80 for http), other ports are
// kept, and the host is lower-cased. File, data and about URLs have no usable origin and serialise
// to "null".
TEST(CorsTest, OriginsAreSerialisedAndCompared) {
  struct Case {
    std::string_view url, origin;
  } cases[] = {
      {"https://a.test/x?y", "https://a.test"},
      {"https://a.test:443/", "https://a.test"},
      {"https://a.test:8443/", "https://a.test:8443"},
      {"http://a.test:80/", "http://a.test"},
      {"http://A.TEST:8080/", "http://a.test:8080"},
      {"file:///etc/passwd", "null"},
      {"data:text/plain,x", "null"},
      {"about:blank", "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(SerializeOrigin(base::Url(c.url)), c.origin) << c.url;
  EXPECT_TRUE(IsSameOrigin(base::Url("https://a.test/1"), base::Url("https://a.test:443/2")));
  EXPECT_FALSE(IsSameOrigin(base::Url("https://a.test/"), base::Url("http://a.test/")));
  // Hosts are compared whole: a subdomain is a different origin from its parent.
  EXPECT_FALSE(IsSameOrigin(base::Url("https://a.test/"), base::Url("https://b.a.test/")));
  // A file URL is not same-origin even with itself. Comparing the serialised strings would get
  // this wrong, since both sides give "null".
  EXPECT_FALSE(IsSameOrigin(base::Url("file:///a"), base::Url("file:///a")));
}

// Safety depends on the value as well as the name. Names match in any letter case. Content-Type is
// judged by its media type after trimming and lower-casing, yet a double quote in a parameter
// still makes it unsafe. Range must be a single byte range that does not run backwards: "bytes=0-"
// passes, "bytes=10-5" and "bytes=0-1,3-4" do not.
TEST(CorsTest, SafelistedHeaders) {
  struct Case {
    std::string_view name, value;
    bool safe;
  } cases[] = {
      {"Accept", "text/html, */*;q=0.8", true},
      {"accept", "a\"b", false},
      {"Accept-Language", "fr-CH, fr;q=0.9", true},
      {"Accept-Language", "fr_CH", false},
      {"Content-Language", "de", true},
      {"Content-Type", "text/plain;charset=UTF-8", true},
      {"Content-Type", " Application/X-WWW-Form-Urlencoded ", true},
      {"Content-Type", "multipart/form-data; boundary=x", true},
      {"Content-Type", "application/json", false},
      {"Content-Type", "text/plain; a=\"b\"", false},
      {"Range", "bytes=0-", true},
      {"Range", "bytes=5-10", true},
      {"Range", "bytes=10-5", false},
      {"Range", "bytes=0-1,3-4", false},
      {"Range", "items=0-1", false},
      {"X-Custom", "1", false},
      {"Authorization", "Basic x", false},
      {"Accept", std::string_view("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
                                  "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"),
       false},
  };
  // The long Accept row holds nothing but the letter "a", so its length alone makes it unsafe.
  for (const Case& c : cases) EXPECT_EQ(IsCorsSafelistedHeader(c.name, c.value), c.safe) << c.name << ": " << c.value;

  HttpRequestHeaders headers;
  headers.SetHeader("X-B", "1");
  headers.SetHeader("x-a", "1");
  headers.SetHeader("Accept", "*/*");
  // The names come back lower-cased and sorted, without the safelisted Accept. X-B was set first
  // but is listed after x-a.
  EXPECT_EQ(CorsUnsafeHeaderNames(headers), (std::vector<std::string>{"x-a", "x-b"}));
}

TEST(CorsTest, BeginDecidesOriginCredentialsAndPreflight) {
  // In rows that expect kFail, the origin, credentials and unchecked values are fillers that the
  // loop does not compare; reason counts in those rows alone. The origin is the expected Origin
  // header, with nullopt for none: a no-cors or navigate GET carries none, while a POST in the
  // same modes does. A request without an initiator proceeds unchecked even as a cross-origin PUT
  // with a custom target.
  struct Case {
    std::string_view name;
    ResourceRequest request;
    Action action;
    std::optional<std::string> origin;
    bool credentials;
    bool unchecked;
    std::string_view reason = "";
  } cases[] = {
      {"same-origin GET", Request("GET", "https://app.test/a", RequestMode::kCors), Action::kProceed,
       "https://app.test", true, true},
      {"cross simple GET", Request("GET", "https://api.test/a", RequestMode::kCors), Action::kProceed,
       "https://app.test", false, false},
      {"cross GET include", Request("GET", "https://api.test/a", RequestMode::kCors, CredentialsMode::kInclude),
       Action::kProceed, "https://app.test", true, false},
      {"same-origin omit", Request("GET", "https://app.test/a", RequestMode::kCors, CredentialsMode::kOmit),
       Action::kProceed, "https://app.test", false, true},
      {"cross PUT", Request("PUT", "https://api.test/a", RequestMode::kCors), Action::kPreflight,
       "https://app.test", false, false},
      {"cross custom header", Request("GET", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin,
                                      "X-Token: 1\n"),
       Action::kPreflight, "https://app.test", false, false},
      {"cross json POST", Request("POST", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin,
                                  "Content-Type: application/json\n"),
       Action::kPreflight, "https://app.test", false, false},
      {"cross form POST", Request("POST", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin,
                                  "Content-Type: text/plain\n"),
       Action::kProceed, "https://app.test", false, false},
      {"forced preflight", Request("GET", "https://api.test/a", RequestMode::kCorsWithForcedPreflight),
       Action::kPreflight, "https://app.test", false, false},
      {"same-origin mode, cross", Request("GET", "https://api.test/a", RequestMode::kSameOrigin), Action::kFail,
       std::nullopt, false, true, names::kCorsSameOriginMode},
      {"same-origin mode, same", Request("GET", "https://app.test/a", RequestMode::kSameOrigin), Action::kProceed,
       std::nullopt, true, true},
      {"no-cors GET", Request("GET", "https://api.test/i.png", RequestMode::kNoCors, CredentialsMode::kInclude),
       Action::kProceed, std::nullopt, true, true},
      {"no-cors POST", Request("POST", "https://api.test/f", RequestMode::kNoCors), Action::kProceed,
       "https://app.test", false, true},
      {"no-cors PUT", Request("PUT", "https://api.test/f", RequestMode::kNoCors), Action::kFail, std::nullopt,
       false, true, names::kCorsNoCorsMethod},
      {"navigate POST", Request("POST", "https://api.test/f", RequestMode::kNavigate, CredentialsMode::kInclude),
       Action::kProceed, "https://app.test", true, true},
      {"navigate GET", Request("GET", "https://api.test/f", RequestMode::kNavigate, CredentialsMode::kInclude),
       Action::kProceed, std::nullopt, true, true},
      {"opaque page", Request("GET", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin, "",
                              "file:///app/index.html"),
       Action::kProceed, "null", false, false},
      {"browser's own", Request("PUT", "https://api.test/a", RequestMode::kCors, CredentialsMode::kInclude, "", ""),
       Action::kProceed, std::nullopt, true, true},
  };
  CorsSettings settings;
  for (const Case& c : cases) {
    // No cache is passed, so a row that needs a preflight cannot be let through by an earlier
    // grant.
    CorsStart start = Begin(c.request, settings, nullptr, kNow);
    EXPECT_EQ(start.action, c.action) << c.name;
    // For a failed start the header is compared with itself, so this line constrains only the rows
    // that go ahead.
    EXPECT_EQ(start.origin_header, start.action == Action::kFail ? start.origin_header : c.origin) << c.name;
    if (start.action != Action::kFail) {
      EXPECT_EQ(start.send_credentials, c.credentials) << c.name;
      EXPECT_EQ(start.unchecked, c.unchecked) << c.name;
    } else {
      EXPECT_EQ(start.error, ERR_FAILED) << c.name;
      EXPECT_EQ(start.reason, c.reason) << c.name;
    }
  }
}

TEST(CorsTest, WebSecurityOffAndTheAccessListSkipEveryCheck) {
  // This request would need a preflight twice over, for its method and for its custom header, so
  // proceeding shows that the checks were skipped.
  ResourceRequest put = Request("PUT", "https://api.test/a", RequestMode::kCors, CredentialsMode::kInclude,
                                "X-Token: 1\n");
  CorsSettings off;
  off.web_security_enabled = false;
  CorsStart start = Begin(put, off, nullptr, kNow);
  EXPECT_EQ(start.action, Action::kProceed);
  EXPECT_TRUE(start.unchecked);
  // In kSameOrigin mode a cross-origin request normally fails outright instead of asking for a
  // preflight. Turning web security off lifts that refusal too.
  EXPECT_EQ(Begin(Request("PUT", "https://api.test/f", RequestMode::kSameOrigin), off, nullptr, kNow).action,
            Action::kProceed);

  CorsSettings listed;
  // The callback receives the initiator first and the target second, and here it matches both
  // hosts, so it exempts one pair and not everything the page requests.
  listed.access_list_allows = [](const base::Url& from, const base::Url& to) {
    return from.host() == "app.test" && to.host() == "api.test";
  };
  EXPECT_TRUE(Begin(put, listed, nullptr, kNow).unchecked);
  // A target outside the list falls back to the ordinary rules, under which a cross-origin PUT
  // needs a preflight.
  EXPECT_EQ(Begin(Request("PUT", "https://other.test/a", RequestMode::kCors), listed, nullptr, kNow).action,
            Action::kPreflight);
}

TEST(CorsTest, ResponseCheck) {
  // The allowed origin must match the serialised origin character for character: a trailing slash
  // or upper-case letters are a mismatch. Repeating the header counts as several values, even when
  // both are "*". With kInclude, "*" is refused despite Access-Control-Allow-Credentials, and that
  // header must be exactly "true", so "TRUE" fails.
  struct Case {
    CredentialsMode credentials;
    std::string_view lines;
    std::string_view reason;  // Empty: allowed.
  } cases[] = {
      {CredentialsMode::kSameOrigin, "", names::kCorsNoAllowOrigin},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: *\n", ""},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: https://app.test\n", ""},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: https://app.test/\n", names::kCorsAllowOriginMismatch},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: HTTPS://APP.TEST\n", names::kCorsAllowOriginMismatch},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: https://evil.test\n", names::kCorsAllowOriginMismatch},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: null\n", names::kCorsAllowOriginMismatch},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: https://app.test, https://b.test\n",
       names::kCorsMultipleAllowOrigin},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Origin: *\nAccess-Control-Allow-Origin: *\n",
       names::kCorsMultipleAllowOrigin},
      {CredentialsMode::kInclude, "Access-Control-Allow-Origin: *\nAccess-Control-Allow-Credentials: true\n",
       names::kCorsWildcardWithCredentials},
      {CredentialsMode::kInclude, "Access-Control-Allow-Origin: https://app.test\n", names::kCorsCredentialsNotAllowed},
      {CredentialsMode::kInclude, "Access-Control-Allow-Origin: https://app.test\nAccess-Control-Allow-Credentials: TRUE\n",
       names::kCorsCredentialsNotAllowed},
      {CredentialsMode::kInclude, "Access-Control-Allow-Origin: https://app.test\nAccess-Control-Allow-Credentials: true\n",
       ""},
      {CredentialsMode::kOmit, "Access-Control-Allow-Origin: *\n", ""},
  };
  for (const Case& c : cases) {
    CorsCheck check = CheckResponse(Request("GET", "https://api.test/a", RequestMode::kCors, c.credentials),
                                    Response(c.lines));
    // The flag and the reason must agree: an allowed response has an empty reason and a refused
    // one names its cause.
    EXPECT_EQ(check.allowed, c.reason.empty()) << c.lines;
    EXPECT_EQ(check.reason, c.reason) << c.lines;
  }
  // After a redirect to another origin the request's origin is "null".
  ResourceRequest redirected = Request("GET", "https://third.test/a", RequestMode::kCors);
  EXPECT_TRUE(CheckResponse(redirected, Response("Access-Control-Allow-Origin: null\n"), "null").allowed);
  EXPECT_FALSE(CheckResponse(redirected, Response("Access-Control-Allow-Origin: https://app.test\n"), "null").allowed);
}

TEST(CorsTest, PreflightRequestAndItsAnswer) {
  // The method is lower-case on purpose, to show that it is normalised to "PUT" before it is
  // announced. Accept is there as a safelisted header that must not be announced.
  ResourceRequest put = Request("put", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin,
                                "X-Token: 1\nAccept: */*\nContent-Type: application/json\n");
  PreflightRequest preflight = MakePreflight(put);
  EXPECT_EQ(preflight.method, "OPTIONS");
  EXPECT_EQ(preflight.url, put.url);
  EXPECT_EQ(preflight.headers.GetHeader("Origin"), "https://app.test");
  EXPECT_EQ(preflight.headers.GetHeader("Access-Control-Request-Method"), "PUT");
  // Lower-cased, sorted and joined by a comma without a space, whatever the order in which the
  // headers were added.
  EXPECT_EQ(preflight.headers.GetHeader("Access-Control-Request-Headers"), "content-type,x-token");
  // The preflight announces the name of a custom header but does not carry the header or its
  // value.
  EXPECT_FALSE(preflight.headers.HasHeader("X-Token"));

  // Ends in a newline so that further header lines can be appended directly.
  constexpr std::string_view kAllow = "Access-Control-Allow-Origin: https://app.test\n";
  // The rows also fix which cause is reported when several apply. The 403 row fails on its status
  // although its headers would grant the request. The row without Allow-Origin also grants no
  // headers, yet the origin is reported. "(bad)" spoils the whole method list although PUT is in
  // it. "*" covers methods and headers without credentials, but with kInclude it grants neither,
  // so PUT and the header names must be spelled out.
  struct Case {
    CredentialsMode credentials;
    std::string lines;
    std::string_view reason;
    std::string_view status = "HTTP/1.1 204 No Content";
  } cases[] = {
      {CredentialsMode::kSameOrigin,
       std::string(kAllow) + "Access-Control-Allow-Methods: PUT\nAccess-Control-Allow-Headers: X-Token, Content-Type\n", ""},
      {CredentialsMode::kSameOrigin,
       std::string(kAllow) + "Access-Control-Allow-Methods: PUT\nAccess-Control-Allow-Headers: x-token\n",
       names::kCorsHeaderNotAllowed},
      {CredentialsMode::kSameOrigin, std::string(kAllow) + "Access-Control-Allow-Methods: POST\nAccess-Control-Allow-Headers: *\n",
       names::kCorsMethodNotAllowed},
      {CredentialsMode::kSameOrigin, std::string(kAllow) + "Access-Control-Allow-Methods: *\nAccess-Control-Allow-Headers: *\n", ""},
      {CredentialsMode::kInclude,
       std::string(kAllow) + "Access-Control-Allow-Credentials: true\nAccess-Control-Allow-Methods: *\n"
                             "Access-Control-Allow-Headers: x-token, content-type\n",
       names::kCorsMethodNotAllowed},
      {CredentialsMode::kInclude,
       std::string(kAllow) + "Access-Control-Allow-Credentials: true\nAccess-Control-Allow-Methods: PUT\n"
                             "Access-Control-Allow-Headers: *\n",
       names::kCorsHeaderNotAllowed},
      {CredentialsMode::kSameOrigin, std::string(kAllow) + "Access-Control-Allow-Methods: PUT, (bad)\n",
       names::kCorsPreflightInvalidList},
      {CredentialsMode::kSameOrigin, "Access-Control-Allow-Methods: PUT\n", names::kCorsNoAllowOrigin},
      {CredentialsMode::kSameOrigin, std::string(kAllow) + "Access-Control-Allow-Methods: PUT\nAccess-Control-Allow-Headers: *\n",
       names::kCorsPreflightStatus, "HTTP/1.1 403 Forbidden"},
  };
  for (const Case& c : cases) {
    // Works on a copy, so one row's credentials mode does not carry over into the next.
    ResourceRequest request = put;
    request.credentials_mode = c.credentials;
    CorsCheck check = CheckPreflight(request, Response(c.lines, c.status), nullptr, kNow);
    EXPECT_EQ(check.reason, c.reason) << c.lines;
  }
  // "*" never stands for Authorization.
  ResourceRequest auth = Request("GET", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin,
                                 "Authorization: Bearer x\n");
  EXPECT_EQ(CheckPreflight(auth, Response(std::string(kAllow) + "Access-Control-Allow-Headers: *\n"), nullptr, kNow)
                .reason,
            names::kCorsHeaderNotAllowed);
}

TEST(CorsTest, PreflightCacheByOriginUrlCredentialsAndAge) {
  // One cache serves the whole test. CheckPreflight fills it and Begin reads it, so the order of
  // the steps below matters.
  PreflightCache cache;
  CorsSettings settings;
  ResourceRequest put = Request("PUT", "https://api.test/a", RequestMode::kCors, CredentialsMode::kSameOrigin,
                                "X-Token: 1\n");
  // An empty max_age leaves the header out altogether, which selects the default lifetime; it does
  // not send an empty value.
  auto allow = [](std::string_view max_age) {
    return Response("Access-Control-Allow-Origin: *\nAccess-Control-Allow-Methods: PUT\n"
                    "Access-Control-Allow-Headers: x-token\n" +
                    (max_age.empty() ? std::string() : "Access-Control-Max-Age: " + std::string(max_age) + "\n"));
  };
  ASSERT_TRUE(CheckPreflight(put, allow("600"), &cache, kNow).allowed);
  // Asks Begin for its decision as if the given number of seconds had passed since the grant at
  // kNow. kProceed means the cached grant was used, since put by itself needs a preflight.
  auto action = [&](const ResourceRequest& request, int seconds) {
    return Begin(request, settings, &cache, kNow + base::TimeDelta::FromSeconds(seconds)).action;
  };
  // A grant lives while its age is below the maximum: with 600 seconds, 599 is still a hit and 600
  // is already a miss.
  EXPECT_EQ(action(put, 599), Action::kProceed);
  EXPECT_EQ(action(put, 600), Action::kPreflight);
  // Each copy from here on changes one property of put and must lead to a new preflight. Here the
  // extra header is not among those the server granted.
  ResourceRequest other_header = put;
  other_header.headers.SetHeader("X-Other", "1");
  EXPECT_EQ(action(other_header, 1), Action::kPreflight);
  ResourceRequest other_method = put;
  other_method.method = "DELETE";
  EXPECT_EQ(action(other_method, 1), Action::kPreflight);
  // Same host, different path: a grant for /a says nothing about /b.
  ResourceRequest other_url = put;
  other_url.url = base::Url("https://api.test/b");
  EXPECT_EQ(action(other_url, 1), Action::kPreflight);
  ResourceRequest other_origin = put;
  other_origin.request_initiator = base::Url("https://elsewhere.test");
  EXPECT_EQ(action(other_origin, 1), Action::kPreflight);
  // A grant obtained without credentials must not be reused for a request that sends them, because
  // the rules for credentialed requests are stricter.
  ResourceRequest with_credentials = put;
  with_credentials.credentials_mode = CredentialsMode::kInclude;
  EXPECT_EQ(action(with_credentials, 1), Action::kPreflight);

  // Max-age: default 5 s, capped at two hours, 0 not cached.
  struct Case {
    std::string_view max_age;
    // live_at is the last whole second at which the grant is used and dead_at the first at which
    // it is not. A requested day (86400) is cut to 7200 seconds, and the unparsable "abc" gets the
    // same 5 seconds as an absent header.
    int live_at, dead_at;
  } ages[] = {{"", 4, 5}, {"86400", 7199, 7200}, {"abc", 4, 5}};
  for (const Case& c : ages) {
    // Each row needs an empty cache. Otherwise the two-hour grant from the second row could still
    // answer at 5 seconds in the third.
    cache.Clear();
    ASSERT_TRUE(CheckPreflight(put, allow(c.max_age), &cache, kNow).allowed);
    EXPECT_EQ(action(put, c.live_at), Action::kProceed) << c.max_age;
    EXPECT_EQ(action(put, c.dead_at), Action::kPreflight) << c.max_age;
  }
  cache.Clear();
  // With a max-age of 0 the preflight itself still succeeds; its grant is just not stored.
  // Clearing first makes the size of 0 meaningful.
  ASSERT_TRUE(CheckPreflight(put, allow("0"), &cache, kNow).allowed);
  EXPECT_EQ(cache.size(), 0u);

  // Bounded.
  for (size_t i = 0; i < PreflightCache::kMaxEntries + 10; ++i) {
    // Each pass uses its own URL and so needs its own entry, ten more than fit. The results are
    // ignored because just the number of stored entries matters.
    ResourceRequest r = put;
    r.url = base::Url("https://api.test/" + std::to_string(i));
    CheckPreflight(r, allow("600"), &cache, kNow);
  }
  // The cache stays exactly full, so overflow neither grows it nor empties it. Which entries give
  // way is left open here.
  EXPECT_EQ(cache.size(), PreflightCache::kMaxEntries);
}

}  // namespace
}  // namespace platform::net::policy
