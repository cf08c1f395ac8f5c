/*
 * Works out what a redirect does to a request, in two steps. Compute turns the status, location
 * and policy header into a RedirectInfo without touching the request. UpdateRequestForRedirect
 * then writes that result into the request, fixing the headers while the old URL and method are
 * still there to compare with.
 */
#include "platform/net/redirect_info.h"

#include "platform/net/names.h"
#include "platform/net/resource_request.h"

namespace platform::net {

// A POST answered with 302 becomes GET, while a DELETE keeps its method; with 303 the DELETE
// becomes GET too and only HEAD is kept. Other codes, such as 307, change nothing.
std::string RedirectInfo::ComputeMethodForRedirect(std::string_view method, int status_code) {
  if ((status_code == 301 || status_code == 302) && method == names::kPostMethod)
    return std::string(names::kGetMethod);
  if (status_code == 303 && method != names::kHeadMethod) return std::string(names::kGetMethod);
  return std::string(method);
}

RedirectInfo RedirectInfo::Compute(std::string_view original_method,
                                   const base::Url& original_url,
                                   const base::Url& original_site_for_cookies,
                                   FirstPartyUrlPolicy first_party_url_policy,
                                   ReferrerPolicy original_referrer_policy,
                                   const base::Url& original_referrer, int status_code,
                                   const base::Url& new_location,
                                   std::optional<std::string_view> referrer_policy_header,
                                   bool insecure_scheme_was_upgraded, bool copy_fragment,
                                   bool is_signed_exchange_fallback_redirect) {
  RedirectInfo info;
  info.status_code = status_code;
  info.insecure_scheme_was_upgraded = insecure_scheme_was_upgraded;
  info.is_signed_exchange_fallback_redirect = is_signed_exchange_fallback_redirect;
  info.new_method = ComputeMethodForRedirect(original_method, status_code);

  info.new_url = new_location;
  // With copy_fragment set, /old#top redirected to /new gives /new#top; a location with its own
  // fragment, such as /new#end, keeps it.
  if (copy_fragment && new_location.is_valid() && !new_location.has_ref() &&
      original_url.has_ref())
    info.new_url = base::Url(new_location.spec() + "#" + original_url.ref());

  info.new_site_for_cookies = first_party_url_policy == FirstPartyUrlPolicy::kUpdateUrlOnRedirect
                                  ? info.new_url
                                  : original_site_for_cookies;

  info.new_referrer_policy = original_referrer_policy;
  if (referrer_policy_header) {
    // A header that does not parse leaves the original policy in force.
    if (std::optional<ReferrerPolicy> policy = ParseReferrerPolicyHeader(*referrer_policy_header))
      info.new_referrer_policy = *policy;
  }
  // Depends on both the final URL and the final policy, so it has to follow them.
  base::Url referrer = ComputeReferrer(original_referrer, info.new_url, info.new_referrer_policy);
  info.new_referrer = referrer.is_valid() ? referrer.spec() : std::string();
  return info;
}

// Returns true when the body must go too; the caller drops it, since only the headers are in reach
// here.
bool UpdateHeadersForRedirect(const base::Url& original_url, std::string_view original_method,
                              const RedirectInfo& redirect_info,
                              const std::vector<std::string>& removed_headers,
                              const HttpRequestHeaders& modified_headers,
                              HttpRequestHeaders* request_headers) {
  bool drop_body = false;
  // A POST turned into GET loses its body, so the headers describing it go as well. A 307 keeps
  // the method and thus both, even across origins.
  if (redirect_info.new_method != original_method) {
    for (std::string_view name : {names::kContentType, names::kContentLength,
                                  std::string_view("Content-Encoding"),
                                  std::string_view("Content-Language"),
                                  std::string_view("Content-Location")})
      request_headers->RemoveHeader(name);
    drop_body = true;
  }
  // Credentials meant for the old origin must not reach the new one. Origin is replaced only if
  // present, never added.
  if (!IsSameOrigin(original_url, redirect_info.new_url)) {
    if (request_headers->HasHeader(names::kOrigin))
      request_headers->SetHeader(names::kOrigin, "null");
    request_headers->RemoveHeader(names::kAuthorization);
  }
  for (const std::string& name : removed_headers) request_headers->RemoveHeader(name);
  // Merged last, so a caller's value wins over the removals and the null Origin above.
  request_headers->MergeFrom(modified_headers);
  return drop_body;
}

void UpdateRequestForRedirect(const RedirectInfo& redirect_info,
                              const std::vector<std::string>& removed_headers,
                              const HttpRequestHeaders& modified_headers,
                              const HttpRequestHeaders& modified_cors_exempt_headers,
                              ResourceRequest* request) {
  // Must run before url and method are overwritten below; otherwise both comparisons would find no
  // change, and the body and Authorization would stay.
  if (UpdateHeadersForRedirect(request->url, request->method, redirect_info, removed_headers,
                               modified_headers, &request->headers))
    request->request_body.reset();
  request->cors_exempt_headers.MergeFrom(modified_cors_exempt_headers);
  // Removal follows the merge here, so a name in both lists ends up absent, unlike in headers.
  for (const std::string& name : removed_headers) request->cors_exempt_headers.RemoveHeader(name);
  request->url = redirect_info.new_url;
  request->method = redirect_info.new_method;
  request->site_for_cookies = redirect_info.new_site_for_cookies;
  request->referrer = base::Url(redirect_info.new_referrer);
  request->referrer_policy = redirect_info.new_referrer_policy;
}

}  // namespace platform::net
