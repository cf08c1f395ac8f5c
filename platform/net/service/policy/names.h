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

}  // namespace platform::net::policy::names
