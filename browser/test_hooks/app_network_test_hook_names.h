// Fixed texts of the test hooks of the application's network settings
// and of a session's clearing.
#pragma once

#include <string_view>

namespace brivanel {

// appNetSystemProxy() -> {mode, rules, bypass, pacUrl}: the proxy settings
// the system network context was last given (mode: ProxyConfig::Mode's
// number).
inline constexpr std::string_view kAppNetSystemProxyHook = "appNetSystemProxy";
inline constexpr std::string_view kAppNetProxyModeKey = "mode";
inline constexpr std::string_view kAppNetProxyRulesKey = "rules";
inline constexpr std::string_view kAppNetProxyBypassKey = "bypass";
inline constexpr std::string_view kAppNetProxyPacUrlKey = "pacUrl";
// appNetResolverConfig() -> promise of {enabled, mode, servers,
// additional}: what the running network service keeps (mode: 0 off,
// 1 automatic, 2 secure; servers: the templates).
inline constexpr std::string_view kAppNetResolverConfigHook = "appNetResolverConfig";
inline constexpr std::string_view kAppNetResolverEnabledKey = "enabled";
inline constexpr std::string_view kAppNetResolverModeKey = "mode";
inline constexpr std::string_view kAppNetResolverServersKey = "servers";
inline constexpr std::string_view kAppNetResolverAdditionalKey = "additional";
// appNetSystemFetch(url) -> promise of {status, error}: a GET through the
// system network context (status 0 without a response).
inline constexpr std::string_view kAppNetSystemFetchHook = "appNetSystemFetch";
inline constexpr std::string_view kAppNetFetchStatusKey = "status";
inline constexpr std::string_view kAppNetFetchErrorKey = "error";
// appNetRemovals(session) -> [{kinds, mode, entries, cookieUrl, matching,
// storageMask, quotaMask, keepsConnections}]: the session's latest
// removals, oldest first (kinds: the data-kind names in the mask; mode 0
// delete, 1 preserve; cookieUrl: a partition's origin).
inline constexpr std::string_view kAppNetRemovalsHook = "appNetRemovals";
inline constexpr std::string_view kAppNetRemovalKindsKey = "kinds";
inline constexpr std::string_view kAppNetRemovalModeKey = "mode";
inline constexpr std::string_view kAppNetRemovalEntriesKey = "entries";
inline constexpr std::string_view kAppNetRemovalCookieUrlKey = "cookieUrl";
inline constexpr std::string_view kAppNetRemovalMatchingKey = "matching";
inline constexpr std::string_view kAppNetRemovalStorageMaskKey = "storageMask";
inline constexpr std::string_view kAppNetRemovalQuotaMaskKey = "quotaMask";
inline constexpr std::string_view kAppNetRemovalKeepsConnectionsKey = "keepsConnections";
// appNetAuthCacheClears(session) -> how often the session's context was
// told to forget its HTTP credentials.
inline constexpr std::string_view kAppNetAuthCacheClearsHook = "appNetAuthCacheClears";

}  // namespace brivanel
