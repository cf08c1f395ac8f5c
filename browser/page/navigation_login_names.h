// Fixed texts of the navigation events a page's application may veto and
// of the login event that asks it for a page load's credentials.
#pragma once

#include <string_view>

namespace brivanel {

// Any frame's navigation, asked before "will-navigate" (main frame only).
inline constexpr std::string_view kWillFrameNavigateEvent = "will-frame-navigate";
static_assert(kWillFrameNavigateEvent.size() == 19 && kWillFrameNavigateEvent.ends_with("gate"));
inline constexpr std::string_view kWillNavigateEvent = "will-navigate";
static_assert(kWillNavigateEvent.size() == 13);
inline constexpr std::string_view kWillRedirectEvent = "will-redirect";
static_assert(kWillRedirectEvent.size() == 13);
// What logs call the page's navigation throttle.
inline constexpr std::string_view kNavigationThrottleLoggingName = "BrivanelNavigationThrottle";
static_assert(kNavigationThrottleLoggingName.size() == 26);

// The page's login event: (event, details, challenge, callback).
inline constexpr std::string_view kPageLoginEvent = "login";
static_assert(kPageLoginEvent.size() == 5);
// Keys of its details; the URL and main-frame keys are the navigation
// events' own (web_page_event_names.h).
inline constexpr std::string_view kLoginFirstAttemptKey = "firstAuthAttempt";
static_assert(kLoginFirstAttemptKey.size() == 16);
inline constexpr std::string_view kLoginResponseHeadersKey = "responseHeaders";
static_assert(kLoginResponseHeadersKey.size() == 15);

}  // namespace brivanel
