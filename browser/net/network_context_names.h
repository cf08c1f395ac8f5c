// Fixed texts of the browser's network contexts: the keyed service of a
// session's network set-up, the HTTP-authentication switches, the
// local-state preference about the network service, and the folder and file
// names a session stored on disk keeps its network data under.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kSessionNetworkSetupServiceName = "SessionNetworkSetup";
static_assert(kSessionNetworkSetupServiceName.size() <= 29);

// Servers that may receive the user's integrated credentials, servers that
// may receive delegated ones, the port in Negotiate service names, and
// turning NTLMv2 off.
inline constexpr std::string_view kAuthServerAllowlistSwitch = "brivanel-auth-server-allowlist";
inline constexpr std::string_view kAuthDelegateAllowlistSwitch = "brivanel-auth-delegate-allowlist";
inline constexpr std::string_view kEnableAuthNegotiatePortSwitch =
    "brivanel-enable-auth-negotiate-port";
inline constexpr std::string_view kDisableNtlmV2Switch = "brivanel-disable-ntlm-v2";

// The authentication schemes every context allows, in order.
inline constexpr std::string_view kBasicAuthScheme = "basic";
static_assert(kBasicAuthScheme.size() == 5);
inline constexpr std::string_view kAllowedAuthSchemes[] = {kBasicAuthScheme, "digest", "ntlm",
                                                           "negotiate"};

inline constexpr std::string_view kNetworkServiceSandboxPreference = "net.network_service_sandbox";
static_assert(kNetworkServiceSandboxPreference.size() == 27);

// Below a session stored on disk.
inline constexpr std::string_view kNetworkDataFolderName = "Network";
inline constexpr std::string_view kHttpCacheFolderName = "Cache";
inline constexpr std::string_view kCookieStoreFileName = "Cookies";
inline constexpr std::string_view kTransportSecurityFileName = "TransportSecurity";
inline constexpr std::string_view kNetworkStateFileName = "Network Persistent State";
inline constexpr std::string_view kTrustTokenFileName = "Trust Tokens";

// The warning type of an unusable cache-size switch.
inline constexpr std::string_view kCacheSizeWarningFormat =
    "the cache size %s is no size in bytes; the default is used";

}  // namespace brivanel

namespace brivanel {

// The upload record of a request a protocol answer forwards: the body text
// and its content type.
inline constexpr std::string_view kForwardedUploadDataKey = "data";
static_assert(kForwardedUploadDataKey.size() == 4);
inline constexpr std::string_view kForwardedUploadContentTypeKey = "contentType";
static_assert(kForwardedUploadContentTypeKey.size() == 11);

}  // namespace brivanel
