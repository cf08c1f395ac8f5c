// Fixed texts of the network service's policy modules: the PAC result
// format, the bypass-list keywords, the environment variables of the system
// proxy mode and the reasons a cross-origin read is refused.
#pragma once

#include <string_view>

namespace platform::net::policy::names {

// One entry of a proxy list in the PAC result format ("PROXY h:p; DIRECT").
inline constexpr std::string_view kPacDirect = "DIRECT";
inline constexpr std::string_view kPacProxy = "PROXY";
inline constexpr std::string_view kPacHttps = "HTTPS";
inline constexpr std::string_view kPacListSeparator = "; ";

// A bypass-list entry that matches every host name without a dot.
inline constexpr std::string_view kBypassLocal = "<local>";

// The system proxy mode's environment.
inline constexpr std::string_view kEnvHttpProxy = "http_proxy";
inline constexpr std::string_view kEnvHttpsProxy = "https_proxy";
inline constexpr std::string_view kEnvNoProxy = "no_proxy";

// Why a cross-origin read was refused: the console line's last part.
inline constexpr std::string_view kCorsSameOriginMode =
    "Cross-origin requests are not allowed in same-origin mode.";
inline constexpr std::string_view kCorsNoCorsMethod =
    "Only GET, HEAD and POST may be used in no-cors mode.";
inline constexpr std::string_view kCorsNoAllowOrigin =
    "No Access-Control-Allow-Origin header is present on the requested resource.";
inline constexpr std::string_view kCorsMultipleAllowOrigin =
    "The Access-Control-Allow-Origin header holds more than one value.";
inline constexpr std::string_view kCorsAllowOriginMismatch =
    "The Access-Control-Allow-Origin header does not match the request's origin.";
inline constexpr std::string_view kCorsWildcardWithCredentials =
    "The Access-Control-Allow-Origin header may not be '*' when the request's credentials mode "
    "is 'include'.";
inline constexpr std::string_view kCorsCredentialsNotAllowed =
    "The Access-Control-Allow-Credentials header must be 'true' when the request's credentials "
    "mode is 'include'.";
inline constexpr std::string_view kCorsPreflightStatus =
    "The response to the preflight request does not have an OK status.";
inline constexpr std::string_view kCorsPreflightInvalidList =
    "The preflight response's Access-Control-Allow-Methods or -Headers cannot be parsed.";
inline constexpr std::string_view kCorsMethodNotAllowed =
    "The request's method is not allowed by the preflight response's "
    "Access-Control-Allow-Methods.";
inline constexpr std::string_view kCorsHeaderNotAllowed =
    "A header of the request is not allowed by the preflight response's "
    "Access-Control-Allow-Headers.";

// The keys of emulated network conditions, as the session's script
// interface takes them.
inline constexpr std::string_view kConditionOffline = "offline";
static_assert(kConditionOffline.size() == 7);
inline constexpr std::string_view kConditionLatency = "latency";
static_assert(kConditionLatency.size() == 7);
inline constexpr std::string_view kConditionDownloadThroughput = "downloadThroughput";
static_assert(kConditionDownloadThroughput.size() == 18);
inline constexpr std::string_view kConditionUploadThroughput = "uploadThroughput";
static_assert(kConditionUploadThroughput.size() == 16);
// A condition that is NaN, infinite or negative: the key goes in front.
inline constexpr std::string_view kConditionInvalidSuffix = " must be a finite number, 0 or more";

}  // namespace platform::net::policy::names
