// One request as a URL loader receives it: what to fetch, how, for whom.
// A plain copyable record; the body is shared between copies.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/url.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/names.h"
#include "platform/net/referrer_policy.h"
#include "platform/net/resource_request_body.h"

namespace platform::net {

// What the request is for (the Fetch standard's destinations).
enum class RequestDestination : int {
  kEmpty = 0,  // fetch(), XHR, the application's own requests.
  kAudio, kAudioWorklet, kDocument, kEmbed, kFont, kFrame, kIframe, kImage, kManifest,
  kObject, kPaintWorklet, kReport, kScript, kServiceWorker, kSharedWorker, kStyle, kTrack,
  kVideo, kWorker, kXslt,
};

// The older, coarser kind of a request. The main frame is 0: a redirect of
// a request of that type moves its site-for-cookies along with it.
enum class ResourceType : int32_t {
  kMainFrame = 0, kSubFrame = 1, kStylesheet = 2, kScript = 3, kImage = 4, kFontResource = 5,
  kSubResource = 6, kObject = 7, kMedia = 8, kWorker = 9, kSharedWorker = 10, kPrefetch = 11,
  kFavicon = 12, kXhr = 13, kPing = 14, kServiceWorker = 15, kCspReport = 16,
  kPluginResource = 17, kNavigationPreloadMainFrame = 19, kNavigationPreloadSubFrame = 20,
};

// The Fetch standard's request modes, credentials modes and redirect modes.
enum class RequestMode : int { kSameOrigin, kNoCors, kCors, kCorsWithForcedPreflight, kNavigate };
enum class CredentialsMode : int { kOmit, kSameOrigin, kInclude };
enum class RedirectMode : int { kFollow, kError, kManual };

// The site a frame's loads are first-party for: the main frame's URL, or
// none (is_null) when a frame between the main frame and the loading one
// is of another site.
struct SiteForCookies {
  base::Url url;
  bool is_null = false;
};

// A load flag: the request does not wait for the per-host connection
// limit. Only the browser sets it (a renderer's is cleared).
inline constexpr int32_t kLoadIgnoreLimits = 0x400;
inline constexpr int32_t kLowestPriority = 0;
inline constexpr int32_t kDefaultPriority = 3;
inline constexpr int32_t kHighestPriority = 5;

struct ResourceRequest {
  std::string method{names::kGetMethod};
  base::Url url;
  // The URL whose site cookies are first-party for; follows a main-frame
  // request through its redirects.
  base::Url site_for_cookies;
  // No site is first-party for the request's cookies (its frame has an
  // ancestor of another site than the main frame): to them the request is
  // cross-site whatever its URL. site_for_cookies is empty then.
  bool site_for_cookies_is_null = false;
  // The origin that started the request, when there is one.
  std::optional<base::Url> request_initiator;
  base::Url referrer;
  ReferrerPolicy referrer_policy = ReferrerPolicy::kStrictOriginWhenCrossOrigin;
  HttpRequestHeaders headers;
  // Headers the platform adds that are not subject to CORS checks.
  HttpRequestHeaders cors_exempt_headers;
  // Load flags of the network stack (cache behaviour and the like).
  int32_t load_flags = 0;
  // From kLowestPriority to kHighestPriority: a request waiting for one of
  // a host's connections goes before those of a lower priority.
  int32_t priority = kDefaultPriority;
  ResourceType resource_type = ResourceType::kMainFrame;
  RequestDestination destination = RequestDestination::kEmpty;
  RequestMode mode = RequestMode::kNoCors;
  CredentialsMode credentials_mode = CredentialsMode::kInclude;
  RedirectMode redirect_mode = RedirectMode::kFollow;
  // A navigation of a frame (as opposed to a sub-resource or a script's
  // request).
  bool is_navigation = false;
  bool has_user_gesture = false;
  // The client hears URLLoaderClient::OnUploadProgress as the body goes.
  bool enable_upload_progress = false;
  // The id the browser process gave the request (unique across sessions);
  // 0 until it has one.
  uint64_t request_id = 0;
  // The routing id of the frame the request belongs to; -2 when none.
  int32_t render_frame_id = -2;
  // Absent for a request without a body.
  std::shared_ptr<ResourceRequestBody> request_body;
};

}  // namespace platform::net
