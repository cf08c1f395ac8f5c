// Redirects: what a redirect response changes in the request that follows
// it (RFC 9110 §15.4, the Fetch standard's HTTP-redirect fetch).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/url.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/referrer_policy.h"

namespace platform::net {

struct ResourceRequest;

struct RedirectInfo {
  // How a redirect moves the site-for-cookies: along with the URL (main
  // frame loads) or not at all.
  enum class FirstPartyUrlPolicy { kNeverChangeUrl, kUpdateUrlOnRedirect };

  // The method after a redirect of `status_code`: 301 and 302 turn POST
  // into GET, 303 turns every method but HEAD into GET, everything else
  // (307, 308) keeps the method.
  static std::string ComputeMethodForRedirect(std::string_view method, int status_code);

  // The redirect information of a response with `status_code` whose
  // Location resolved (against the request URL) to `new_location`.
  // `referrer_policy_header` is the response's Referrer-Policy value, when
  // it has one; a known policy in it replaces the request's. With
  // `copy_fragment`, a location without a fragment takes the original
  // URL's (RFC 9110 §10.2.2).
  static RedirectInfo Compute(std::string_view original_method, const base::Url& original_url,
                              const base::Url& original_site_for_cookies,
                              FirstPartyUrlPolicy first_party_url_policy,
                              ReferrerPolicy original_referrer_policy,
                              const base::Url& original_referrer, int status_code,
                              const base::Url& new_location,
                              std::optional<std::string_view> referrer_policy_header,
                              bool insecure_scheme_was_upgraded, bool copy_fragment,
                              bool is_signed_exchange_fallback_redirect = false);

  int status_code = -1;
  std::string new_method;
  base::Url new_url;
  base::Url new_site_for_cookies;
  // The referrer of the redirected request under its policy, as text
  // (empty when it carries none).
  std::string new_referrer;
  ReferrerPolicy new_referrer_policy = ReferrerPolicy::kStrictOriginWhenCrossOrigin;
  bool insecure_scheme_was_upgraded = false;
  bool is_signed_exchange_fallback_redirect = false;
};

// The headers of the request that follows a redirect. When the method
// changes, the body goes with the headers that describe it (Content-Type,
// Content-Length, Content-Encoding, Content-Language, Content-Location);
// a redirect to another origin sets an Origin header to "null" and drops
// Authorization. Then the `removed_headers` go and the `modified_headers`
// are set. Returns whether the body must be dropped.
bool UpdateHeadersForRedirect(const base::Url& original_url, std::string_view original_method,
                              const RedirectInfo& redirect_info,
                              const std::vector<std::string>& removed_headers,
                              const HttpRequestHeaders& modified_headers,
                              HttpRequestHeaders* request_headers);

// The whole request update of a followed redirect: the headers as above
// (and the removed and modified CORS-exempt headers), the body dropped when
// the method changed, and URL, method, site-for-cookies, referrer and
// referrer policy taken from `redirect_info`.
void UpdateRequestForRedirect(const RedirectInfo& redirect_info,
                              const std::vector<std::string>& removed_headers,
                              const HttpRequestHeaders& modified_headers,
                              const HttpRequestHeaders& modified_cors_exempt_headers,
                              ResourceRequest* request);

}  // namespace platform::net
