// Fixed texts of a session's request hooks: the type name, the eight
// listener setters, the filter and answer keys, the details keys, the
// resource-type names and the setters' error texts.
#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "platform/net/web_request_info.h"

namespace brivanel {

inline constexpr std::string_view kRequestHooksTypeName = "FetchHooks";
static_assert(kRequestHooksTypeName.size() == 10);
// The session's member that reads the object (the same length).
inline constexpr std::string_view kRequestHooksProperty = "fetchHooks";
static_assert(kRequestHooksProperty.size() == 10);

// The setters, in binding order: three answerable stages, then five that
// only inform.
inline constexpr std::string_view kBeforeRequestSetter = "beforeRequest";
inline constexpr std::string_view kBeforeSendingHeadersSetter = "beforeSendingHeaders";
inline constexpr std::string_view kResponseHeadersSetter = "onResponseHeaders";
inline constexpr std::string_view kHeadersSentSetter = "onHeadersSent";
inline constexpr std::string_view kRedirectSetter = "onRedirect";
inline constexpr std::string_view kResponseStartedSetter = "onResponseStarted";
inline constexpr std::string_view kFailedSetter = "onFailed";
inline constexpr std::string_view kCompletedSetter = "onCompleted";

// The filter's keys.
inline constexpr std::string_view kFilterUrlsKey = "urls";
inline constexpr std::string_view kFilterTypesKey = "types";

// Details keys, in the order they are written.
inline constexpr std::string_view kDetailsIdKey = "id";
static_assert(kDetailsIdKey.size() == 2);
inline constexpr std::string_view kDetailsUrlKey = "url";
static_assert(kDetailsUrlKey.size() == 3);
inline constexpr std::string_view kDetailsMethodKey = "method";
static_assert(kDetailsMethodKey.size() == 6);
inline constexpr std::string_view kDetailsTimestampKey = "timestamp";
static_assert(kDetailsTimestampKey.size() == 9);
inline constexpr std::string_view kDetailsResourceTypeKey = "resourceType";
static_assert(kDetailsResourceTypeKey.size() == 12);
inline constexpr std::string_view kDetailsRemoteAddressKey = "ip";
static_assert(kDetailsRemoteAddressKey.size() == 2);
inline constexpr std::string_view kDetailsFromCacheKey = "fromCache";
static_assert(kDetailsFromCacheKey.size() == 9);
inline constexpr std::string_view kDetailsStatusLineKey = "statusLine";
inline constexpr std::string_view kDetailsStatusCodeKey = "statusCode";
static_assert(kDetailsStatusCodeKey.size() == 10);
inline constexpr std::string_view kDetailsResponseHeadersKey = "responseHeaders";
inline constexpr std::string_view kDetailsFrameKey = "frame";
static_assert(kDetailsFrameKey.size() == 5);
inline constexpr std::string_view kDetailsPageKey = "hostingPage";
static_assert(kDetailsPageKey.size() == 11);
inline constexpr std::string_view kDetailsPageIdKey = "hostingPageId";
static_assert(kDetailsPageIdKey.size() == 13);
inline constexpr std::string_view kDetailsReferrerKey = "referrer";
static_assert(kDetailsReferrerKey.size() == 8);
inline constexpr std::string_view kDetailsBodyKey = "postedBody";
static_assert(kDetailsBodyKey.size() == 10);
inline constexpr std::string_view kDetailsRedirectUrlKey = "redirectURL";
inline constexpr std::string_view kDetailsRequestHeadersKey = "requestHeaders";
inline constexpr std::string_view kDetailsErrorKey = "error";
static_assert(kDetailsErrorKey.size() == 5);

// Answer keys (with "redirectURL", "requestHeaders", "statusLine" and
// "responseHeaders" above).
inline constexpr std::string_view kAnswerCancelKey = "cancel";
static_assert(kAnswerCancelKey.size() == 6);

// Resource types 0 to 11, sorted byte-wise by name for lookup; any other
// type reads as the fallback name.
inline constexpr std::array<std::pair<std::string_view, platform::net::WebRequestResourceType>,
                            platform::net::kNamedWebRequestResourceTypes>
    kResourceTypeNames = {{
        {"cspReport", platform::net::WebRequestResourceType::kCspReport},
        {"font", platform::net::WebRequestResourceType::kFont},
        {"image", platform::net::WebRequestResourceType::kImage},
        {"mainFrame", platform::net::WebRequestResourceType::kMainFrame},
        {"media", platform::net::WebRequestResourceType::kMedia},
        {"object", platform::net::WebRequestResourceType::kObject},
        {"ping", platform::net::WebRequestResourceType::kPing},
        {"script", platform::net::WebRequestResourceType::kScript},
        {"stylesheet", platform::net::WebRequestResourceType::kStylesheet},
        {"subFrame", platform::net::WebRequestResourceType::kSubFrame},
        {"webSocket", platform::net::WebRequestResourceType::kWebSocket},
        {"xhr", platform::net::WebRequestResourceType::kXhr},
    }};
inline constexpr std::string_view kOtherResourceTypeName = "other";

constexpr bool ResourceTypeNamesSorted() {
  for (size_t i = 1; i < kResourceTypeNames.size(); ++i) {
    if (!(kResourceTypeNames[i - 1].first < kResourceTypeNames[i].first)) return false;
  }
  return true;
}
static_assert(ResourceTypeNamesSorted());

// Errors of the setters.
inline constexpr std::string_view kFilterUrlsError =
    "The filter's urls must be an array of strings";
static_assert(kFilterUrlsError.size() == 45);
// Followed by the pattern, ": " and why it did not parse.
inline constexpr std::string_view kInvalidPatternPrefix = "Invalid URL pattern ";
static_assert(kInvalidPatternPrefix.size() == 20);
// Followed by the name.
inline constexpr std::string_view kUnknownTypePrefix = "Unknown type ";
static_assert(kUnknownTypePrefix.size() == 13);
inline constexpr std::string_view kListenerTypeError = "Expected a function or null.";
static_assert(kListenerTypeError.size() == 28);

// Why the object cannot be made from script.
inline constexpr std::string_view kRequestHooksConstructionError =
    "Request hooks come from a session";

// Test hook (test-hook builds): requestHooksHasListener(session) -> bool.
inline constexpr std::string_view kRequestHooksHasListenerHook = "requestHooksHasListener";

}  // namespace brivanel
