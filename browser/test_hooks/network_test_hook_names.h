// Fixed texts of the network service's test hooks.
#pragma once

#include <string_view>

namespace brivanel {

// netAddTrustedRoot(pem): a root every context trusts from now on (and
// after restarts).
inline constexpr std::string_view kNetAddTrustedRootHook = "netAddTrustedRoot";
// netAddHostRules("MAP name address, ..."): names the resolver answers.
inline constexpr std::string_view kNetAddHostRulesHook = "netAddHostRules";
// netRestartService(): the service stops (its loads end with -3) and
// starts again; contexts are made anew on their next use.
inline constexpr std::string_view kNetRestartServiceHook = "netRestartService";
// netConnectionCount(session?) -> promise of the open sockets of the
// session's default partition.
inline constexpr std::string_view kNetConnectionCountHook = "netConnectionCount";
// netCloseConnections(session?) -> promise: its idle sockets closed.
inline constexpr std::string_view kNetCloseConnectionsHook = "netCloseConnections";
// netResolveHost(session, host) -> promise of {error, addresses}.
inline constexpr std::string_view kNetResolveHostHook = "netResolveHost";
// netSetProxy(session, {mode, rules, bypass, pacUrl, mandatory}): the
// proxy settings of the session's default partition (mode: the number of
// ProxyConfig::Mode).
inline constexpr std::string_view kNetSetProxyHook = "netSetProxy";
inline constexpr std::string_view kNetProxyModeKey = "mode";
inline constexpr std::string_view kNetProxyRulesKey = "rules";
inline constexpr std::string_view kNetProxyBypassKey = "bypass";
inline constexpr std::string_view kNetProxyPacUrlKey = "pacUrl";
inline constexpr std::string_view kNetProxyMandatoryKey = "mandatory";
// netSetSslConfig(session, {min, max, disabled}): TLS versions as wire
// numbers (0x0303, 0x0304) and suites not to offer.
inline constexpr std::string_view kNetSetSslConfigHook = "netSetSslConfig";
inline constexpr std::string_view kNetSslMinKey = "min";
inline constexpr std::string_view kNetSslMaxKey = "max";
inline constexpr std::string_view kNetSslDisabledKey = "disabled";
// netSetCertVerifier(session, answer): the session's next context asks a
// verifier that answers `answer` (a number) to every certificate, or
// closes its pipe unanswered when `answer` is null.
inline constexpr std::string_view kNetSetCertVerifierHook = "netSetCertVerifier";
// Certificates.
// netAddClientIdentity(certificatePem, keyPem): a client identity every
// context may offer from now on (there is no system store).
inline constexpr std::string_view kNetAddClientIdentityHook = "netAddClientIdentity";
// netSetConditions(session, {offline, latency, download, upload}): the
// emulated conditions of the session's default partition (latency in ms,
// throughputs in bytes per second; all absent or 0 clears them).
inline constexpr std::string_view kNetSetConditionsHook = "netSetConditions";
inline constexpr std::string_view kNetConditionsOfflineKey = "offline";
inline constexpr std::string_view kNetConditionsLatencyKey = "latency";
inline constexpr std::string_view kNetConditionsDownloadKey = "download";
inline constexpr std::string_view kNetConditionsUploadKey = "upload";
// netReloadProxy(session) -> promise: a PAC script is fetched again at the
// next lookup.
inline constexpr std::string_view kNetReloadProxyHook = "netReloadProxy";
// netLookUpProxy(session, url) -> promise of the proxy list in the PAC
// result format, or of the net error (a number).
inline constexpr std::string_view kNetLookUpProxyHook = "netLookUpProxy";
inline constexpr std::string_view kNetResolveErrorKey = "error";
inline constexpr std::string_view kNetResolveAddressesKey = "addresses";

}  // namespace brivanel
