/*
 * Checks how a redirect rewrites a request, in two stages. RedirectInfo::Compute works out the new
 * method, URL, cookie site and referrer from the old request, and UpdateRequestForRedirect then
 * applies that result to the request itself. PostRequest supplies the common starting point and
 * Redirect fills in the arguments that two of the tests share; the last test calls Compute
 * directly to vary the policies.
 */
#include <gtest/gtest.h>

#include "platform/net/redirect_info.h"
#include "platform/net/resource_request.h"

namespace platform::net {
namespace {

// A 303 turns each listed method but HEAD into GET, 301 and 302 do so for POST alone, and 307 and
// 308 leave POST as it is.
TEST(RedirectInfoTest, MethodTable) {
  struct Case {
    std::string_view method;
    int status;
    std::string_view expected;
  } cases[] = {
      {"POST", 301, "GET"}, {"POST", 302, "GET"}, {"POST", 303, "GET"},
      {"POST", 307, "POST"}, {"POST", 308, "POST"}, {"PUT", 301, "PUT"},
      {"PUT", 302, "PUT"},  {"PUT", 303, "GET"},  {"DELETE", 303, "GET"},
      {"HEAD", 303, "HEAD"}, {"HEAD", 301, "HEAD"}, {"GET", 303, "GET"},
      {"post", 302, "post"},  // Methods are case-sensitive.
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedirectInfo::ComputeMethodForRedirect(c.method, c.status), c.expected)
        << c.method << " " << c.status;
  }
}

// The referrer carries user info and a fragment so that their stripping shows, and the headers mix
// ones tied to the body, to the origin and to neither.
ResourceRequest PostRequest() {
  ResourceRequest request;
  request.method = "POST";
  request.url = base::Url("https://a.test/form#part");
  request.site_for_cookies = base::Url("https://a.test/");
  request.referrer = base::Url("https://user:pw@a.test/page?q=1#frag");
  request.headers.SetHeader("Content-Type", "text/plain");
  request.headers.SetHeader("Content-Length", "5");
  request.headers.SetHeader("Authorization", "Basic x");
  request.headers.SetHeader("Origin", "https://a.test");
  request.headers.SetHeader("X-Keep", "1");
  request.request_body = ResourceRequestBody::CreateFromBytes("hello");
  return request;
}

// Resolves `location` against the request's URL, so both "/done" and an absolute URL work. No
// referrer policy text is passed, which leaves the request's own policy in force.
RedirectInfo Redirect(const ResourceRequest& request, int status, std::string_view location,
                      RedirectInfo::FirstPartyUrlPolicy policy =
                          RedirectInfo::FirstPartyUrlPolicy::kNeverChangeUrl) {
  return RedirectInfo::Compute(request.method, request.url, request.site_for_cookies, policy,
                               request.referrer_policy, request.referrer, status,
                               request.url.Resolve(location), std::nullopt, false, true);
}

TEST(RedirectInfoTest, SeeOtherAfterPostDropsTheBodyAndItsHeaders) {
  ResourceRequest request = PostRequest();
  RedirectInfo info = Redirect(request, 303, "/done");
  EXPECT_EQ(info.new_method, "GET");
  EXPECT_EQ(info.new_url.spec(), "https://a.test/done#part");  // Fragment carried over.
  EXPECT_EQ(info.new_referrer, "https://a.test/page?q=1");     // Same origin: full, stripped.
  HttpRequestHeaders modified;
  modified.SetHeader("X-Added", "2");
  // X-Keep goes because the caller lists it, Content-Type and Content-Length because the body is
  // dropped. Authorization and Origin stay since the new URL is still on a.test.
  UpdateRequestForRedirect(info, {"X-Keep"}, modified, {}, &request);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.url, info.new_url);
  EXPECT_EQ(request.request_body, nullptr);
  EXPECT_EQ(request.headers.ToString(),
            "Authorization: Basic x\r\nOrigin: https://a.test\r\nX-Added: 2\r\n\r\n");
}

TEST(RedirectInfoTest, TemporaryRedirectKeepsTheBody) {
  ResourceRequest request = PostRequest();
  RedirectInfo info = Redirect(request, 307, "http://b.test/x");
  EXPECT_EQ(info.new_method, "POST");
  // Cross origin and a downgrade: the default policy sends no referrer.
  EXPECT_EQ(info.new_referrer, "");
  UpdateRequestForRedirect(info, {}, {}, {}, &request);
  ASSERT_NE(request.request_body, nullptr);
  EXPECT_EQ(request.headers.GetHeader("Content-Length"), "5");
  // Credentials do not follow to another origin; the origin is hidden.
  EXPECT_FALSE(request.headers.HasHeader("Authorization"));
  EXPECT_EQ(request.headers.GetHeader("Origin"), "null");
  // kNeverChangeUrl holds the cookie site at a.test even though the new URL is on b.test.
  EXPECT_EQ(request.site_for_cookies.spec(), "https://a.test/");
}

TEST(RedirectInfoTest, SiteForCookiesAndReferrerPolicy) {
  ResourceRequest request = PostRequest();
  RedirectInfo info =
      RedirectInfo::Compute(request.method, request.url, request.site_for_cookies,
                            RedirectInfo::FirstPartyUrlPolicy::kUpdateUrlOnRedirect,
                            request.referrer_policy, request.referrer, 302,
                            base::Url("https://c.test/y#own"), "bogus, origin", false, true);
  EXPECT_EQ(info.new_site_for_cookies.spec(), "https://c.test/y#own");
  EXPECT_EQ(info.new_url.spec(), "https://c.test/y#own");  // Its own fragment stays.
  // The unknown token "bogus" is passed over and the policy comes from "origin".
  EXPECT_EQ(info.new_referrer_policy, ReferrerPolicy::kOrigin);
  // Under kOrigin the path and query go as well, leaving the bare origin of the old referrer.
  EXPECT_EQ(info.new_referrer, "https://a.test/");
}

}  // namespace
}  // namespace platform::net
