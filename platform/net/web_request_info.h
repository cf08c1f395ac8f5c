// What request hooks are told of one request: a record the intercepting
// loader (or the intercepted WebSocket) fills and refreshes as the request
// moves on, and the twelve resource types listeners filter by.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/base/url.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/resource_request.h"

namespace platform::net {

// Resource types as listeners see them: 0 to 11 have names of their own;
// anything else (kOther included) takes the one fallback name.
enum class WebRequestResourceType : uint8_t {
  kMainFrame = 0,
  kSubFrame = 1,
  kStylesheet = 2,
  kScript = 3,
  kImage = 4,
  kFont = 5,
  kObject = 6,
  kXhr = 7,
  kPing = 8,
  kCspReport = 9,
  kMedia = 10,
  kWebSocket = 11,
  kOther = 12,
};
inline constexpr int kNamedWebRequestResourceTypes = 12;

// The listeners' type of a loader request.
inline WebRequestResourceType ToWebRequestResourceType(const ResourceRequest& request) {
  switch (request.resource_type) {
    case ResourceType::kMainFrame:
    case ResourceType::kNavigationPreloadMainFrame: return WebRequestResourceType::kMainFrame;
    case ResourceType::kSubFrame:
    case ResourceType::kNavigationPreloadSubFrame: return WebRequestResourceType::kSubFrame;
    case ResourceType::kStylesheet: return WebRequestResourceType::kStylesheet;
    case ResourceType::kScript:
    case ResourceType::kWorker:
    case ResourceType::kSharedWorker:
    case ResourceType::kServiceWorker: return WebRequestResourceType::kScript;
    case ResourceType::kImage:
    case ResourceType::kFavicon: return WebRequestResourceType::kImage;
    case ResourceType::kFontResource: return WebRequestResourceType::kFont;
    case ResourceType::kObject:
    case ResourceType::kPluginResource: return WebRequestResourceType::kObject;
    case ResourceType::kXhr: return WebRequestResourceType::kXhr;
    case ResourceType::kPing: return WebRequestResourceType::kPing;
    case ResourceType::kCspReport: return WebRequestResourceType::kCspReport;
    case ResourceType::kMedia: return WebRequestResourceType::kMedia;
    default: return WebRequestResourceType::kOther;
  }
}

struct WebRequestInfo {
  // The browser process's web request id (unique in the process, from 1).
  uint64_t id = 0;
  int32_t render_process_id = -1;
  // -2 when the request has no frame.
  int32_t frame_routing_id = -2;
  base::Url url;
  std::string method;
  WebRequestResourceType resource_type = WebRequestResourceType::kOther;
  std::optional<int64_t> navigation_id;
  bool is_navigation = false;
  // Filled once the response has begun.
  std::string response_ip;
  bool response_from_cache = false;
  std::shared_ptr<const HttpResponseHeaders> response_headers;

  WebRequestInfo() = default;
  WebRequestInfo(uint64_t request_id, int32_t process_id, int32_t routing_id,
                 const ResourceRequest& request)
      : id(request_id),
        render_process_id(process_id),
        frame_routing_id(routing_id),
        url(request.url),
        method(request.method),
        resource_type(ToWebRequestResourceType(request)),
        is_navigation(request.is_navigation) {}
};

}  // namespace platform::net
