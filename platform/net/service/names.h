// Fixed texts of the network service.
#pragma once

#include <string_view>

namespace platform::net::service::names {

// "--brivanel-host-rules=MAP name address, MAP ...": names the resolver
// answers itself (see HostRules).
inline constexpr std::string_view kHostRulesSwitch = "brivanel-host-rules";
static_assert(kHostRulesSwitch.size() == 19);

// The cache's folder under a session's folder, when the embedder names
// none.
inline constexpr std::string_view kHttpCacheFolderName = "Cache";

// The service thread's name.
inline constexpr std::string_view kServiceThreadName = "NetworkService";

}  // namespace platform::net::service::names
