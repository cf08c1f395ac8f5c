// Fixed texts of the application's process-wide network settings: the
// proxy of the system network context and the network service's resolver.
#pragma once

#include <string_view>

namespace brivanel {

// Members of the application object.
inline constexpr std::string_view kConfigureHostResolverMember = "configureHostResolver";
inline constexpr std::string_view kAppSetProxyMember = "setProxy";
inline constexpr std::string_view kAppResolveProxyMember = "resolveProxy";

// The resolver options and the secure-DNS mode names (sorted).
inline constexpr std::string_view kEnableBuiltInResolverOption = "enableBuiltInResolver";
static_assert(kEnableBuiltInResolverOption.size() == 21);
inline constexpr std::string_view kSecureDnsModeOption = "secureDnsMode";
static_assert(kSecureDnsModeOption.size() == 13);
inline constexpr std::string_view kSecureDnsServersOption = "secureDnsServers";
static_assert(kSecureDnsServersOption.size() == 16);
inline constexpr std::string_view kEnableAdditionalDnsQueryTypesOption =
    "enableAdditionalDnsQueryTypes";
static_assert(kEnableAdditionalDnsQueryTypesOption.size() == 29);
inline constexpr std::string_view kSecureDnsModeAutomatic = "automatic";
inline constexpr std::string_view kSecureDnsModeOff = "off";
inline constexpr std::string_view kSecureDnsModeSecure = "secure";

// Errors. The unknown proxy mode is the session's own text
// (kUnknownProxyModeError).
inline constexpr std::string_view kAppSetProxyBeforeReadyError =
    "The proxy can only be set after the app becomes ready";
static_assert(kAppSetProxyBeforeReadyError.size() == 53);
inline constexpr std::string_view kNoSystemNetworkContextError =
    "The system network context is not available.";
static_assert(kNoSystemNetworkContextError.size() == 44);
inline constexpr std::string_view kHostResolverBeforeReadyError =
    "The host resolver can only be configured once the app is ready";
static_assert(kHostResolverBeforeReadyError.size() == 62);
inline constexpr std::string_view kBuiltInResolverReadError =
    "enableBuiltInResolver could not be read";
static_assert(kBuiltInResolverReadError.size() == 39);
inline constexpr std::string_view kSecureDnsModeError =
    "secureDnsMode must be 'off', 'automatic' or 'secure'";
static_assert(kSecureDnsModeError.size() == 52);
inline constexpr std::string_view kSecureDnsServersError =
    "secureDnsServers must be an array of strings";
static_assert(kSecureDnsServersError.size() == 44);
// Followed by the template that does not parse.
inline constexpr std::string_view kSecureDnsTemplateErrorPrefix = "Not a valid DoH template: ";
static_assert(kSecureDnsTemplateErrorPrefix.size() == 26);
inline constexpr std::string_view kAdditionalDnsTypesReadError =
    "enableAdditionalDnsQueryTypes could not be read";
static_assert(kAdditionalDnsTypesReadError.size() == 47);

}  // namespace brivanel
