// The proxy preference's value: a dictionary naming the proxy mode and its
// parameters, in the form the network stack reads.
#pragma once

#include <string_view>

#include "platform/base/values.h"

namespace platform::prefs {

enum class ProxyMode : int {
  kDirect = 0,
  kAutoDetect = 1,
  kPacScript = 2,
  kFixedServers = 3,
  kSystem = 4,
};

inline constexpr std::string_view kProxyModeKey = "mode";
inline constexpr std::string_view kProxyPacUrlKey = "pac_url";
inline constexpr std::string_view kProxyPacMandatoryKey = "pac_mandatory";
inline constexpr std::string_view kProxyServerKey = "server";
inline constexpr std::string_view kProxyBypassListKey = "bypass_list";

// The text of a mode as the dictionary stores it ("direct", "system", ...).
std::string_view ProxyModeName(ProxyMode mode);

base::Value::Dict CreateDirectProxyConfig();
base::Value::Dict CreateAutoDetectProxyConfig();
base::Value::Dict CreatePacScriptProxyConfig(std::string_view pac_url, bool mandatory);
base::Value::Dict CreateFixedServersProxyConfig(std::string_view servers,
                                                std::string_view bypass_list);
base::Value::Dict CreateSystemProxyConfig();

}  // namespace platform::prefs
