// Cross-origin checks of the network service, after the Fetch standard:
// which requests carry an Origin header, which need a preflight, the
// preflight itself and the check of its answer, a cache of preflight
// answers, and the check of a cross-origin response (and of each redirect)
// before the page may read it.
//
// How the service uses it, per request (`settings` from the context):
//   1. Begin(request, settings, cache, now):
//        kFail: the load fails with `error` (-2) and `reason` goes to the
//               page's console (the renderer logs it);
//        kPreflight: send MakePreflight(request) first (no credentials),
//               then CheckPreflight(request, its head, cache, now); on
//               allow, go on as kProceed;
//        kProceed: send the request, with `origin_header` as Origin when
//               set, and cookies and authentication only when
//               `send_credentials`.
//   2. CheckResponse(request, head) on every response head of a request
//      that Begin did not leave `unchecked` (redirects included): a refusal
//      fails the load with -2 and the reason, before any byte reaches the
//      page.
// The request headers looked at are the page's own (ResourceRequest::
// headers), not those the service adds or the CORS-exempt ones.
//
// Threads: the free functions are pure. A PreflightCache is not
// thread-safe; keep one per network context on the service's sequence.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/resource_request.h"

namespace platform::net::policy {

// "https://a.test:8443" (the default port left out); "null" for URLs that
// have no tuple origin (file, data, about, custom schemes without a host).
std::string SerializeOrigin(const base::Url& url);
bool IsSameOrigin(const base::Url& a, const base::Url& b);

// GET, HEAD, POST.
bool IsCorsSafelistedMethod(std::string_view method);
// One header of the page's request that needs no preflight (Accept,
// Accept-Language, Content-Language, a simple Content-Type or Range, with
// values of the allowed bytes and lengths).
bool IsCorsSafelistedHeader(std::string_view name, std::string_view value);
// The page's header names that need a preflight: lower case, sorted,
// without duplicates.
std::vector<std::string> CorsUnsafeHeaderNames(const HttpRequestHeaders& headers);

struct CorsSettings {
  // Off: no check at all (the page's web security is off).
  bool web_security_enabled = true;
  // Asked for cross-origin requests: true lets the initiator read the
  // target as if it were of its own origin (the context's access list).
  std::function<bool(const base::Url& initiator, const base::Url& target)> access_list_allows;
};

class PreflightCache;

struct CorsStart {
  enum class Action { kProceed, kPreflight, kFail };
  Action action = Action::kProceed;
  int error = 0;        // kFail: ERR_FAILED.
  std::string reason;   // kFail: for the console.
  std::optional<std::string> origin_header;
  bool send_credentials = true;
  // No response check applies (same origin, navigation, no-cors, web
  // security off, the access list).
  bool unchecked = true;
};
CorsStart Begin(const ResourceRequest& request, const CorsSettings& settings,
                PreflightCache* cache, base::Time now);

struct PreflightRequest {
  std::string method;  // "OPTIONS"
  base::Url url;
  HttpRequestHeaders headers;  // Origin, Access-Control-Request-Method/-Headers, Accept.
};
PreflightRequest MakePreflight(const ResourceRequest& request);

struct CorsCheck {
  bool allowed = true;
  std::string reason;  // Why not, for the console.
};
// The preflight's answer; an allowed one is put into `cache` (may be null).
CorsCheck CheckPreflight(const ResourceRequest& request, const HttpResponseHeaders& response,
                         PreflightCache* cache, base::Time now);
// A response (or redirect) to a checked request. `sent_origin`: the Origin
// that went with this hop when it is not the initiator's ("null" after a
// redirect to another origin).
CorsCheck CheckResponse(const ResourceRequest& request, const HttpResponseHeaders& response,
                        std::optional<std::string_view> sent_origin = std::nullopt);

// Preflight answers by (origin, URL, credentials), each until its max-age
// (default 5 s, at most 2 hours) passes. Bounded: past kMaxEntries the
// oldest entry goes.
class PreflightCache {
 public:
  static constexpr size_t kMaxEntries = 1024;
  static constexpr base::TimeDelta kDefaultMaxAge = base::TimeDelta::FromSeconds(5);
  static constexpr base::TimeDelta kMaxMaxAge = base::TimeDelta::FromHours(2);

  struct Entry {
    std::set<std::string> methods;  // As sent ("PUT"); "*" may appear.
    std::set<std::string> headers;  // Lower case; "*" may appear.
    base::Time expiry;
  };

  // Whether a live entry allows `method` with `unsafe_headers`.
  bool Covers(const std::string& origin, const base::Url& url, bool credentials,
              std::string_view method, const std::vector<std::string>& unsafe_headers,
              base::Time now) const;
  void Put(const std::string& origin, const base::Url& url, bool credentials, Entry entry);
  void Clear();
  size_t size() const { return entries_.size(); }

 private:
  using Key = std::tuple<std::string, std::string, bool>;
  std::map<Key, std::pair<Entry, std::list<Key>::iterator>> entries_;
  std::list<Key> order_;  // Oldest first.
};

}  // namespace platform::net::policy
