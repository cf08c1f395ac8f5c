// Fixed texts of the cookie store: attribute names, prefixes, the names of
// the exclusion reasons in debug strings, the SQLite schema's names and the
// sealed-value format's texts.
#pragma once

#include <array>
#include <string_view>

#include "platform/net/cookies/cookie_types.h"

namespace platform::net::cookie_names {

// Set-Cookie attributes (compared without regard to ASCII case).
inline constexpr std::string_view kExpires = "expires";
inline constexpr std::string_view kMaxAge = "max-age";
inline constexpr std::string_view kDomain = "domain";
inline constexpr std::string_view kPath = "path";
inline constexpr std::string_view kSecure = "secure";
inline constexpr std::string_view kHttpOnly = "httponly";
inline constexpr std::string_view kSameSite = "samesite";
inline constexpr std::string_view kSameSiteNone = "none";
inline constexpr std::string_view kSameSiteLax = "lax";
inline constexpr std::string_view kSameSiteStrict = "strict";

// Name prefixes (compared without regard to ASCII case).
inline constexpr std::string_view kSecurePrefix = "__Secure-";
inline constexpr std::string_view kHostPrefix = "__Host-";

// The response header that sets cookies.
inline constexpr std::string_view kSetCookieHeader = "Set-Cookie";

// A status with no reason.
inline constexpr std::string_view kIncludeDebugName = "INCLUDE";

// One name per exclusion reason, by value; only ever in debug strings.
inline constexpr std::array<std::string_view, kCookieExclusionReasonCount> kReasonDebugNames = {
    "EXCLUDE_UNKNOWN_ERROR",
    "EXCLUDE_HTTP_ONLY",
    "EXCLUDE_SECURE_ONLY",
    "EXCLUDE_DOMAIN_MISMATCH",
    "EXCLUDE_NOT_ON_PATH",
    "EXCLUDE_SAMESITE_STRICT",
    "EXCLUDE_SAMESITE_LAX",
    "EXCLUDE_SAMESITE_UNSPECIFIED_TREATED_AS_LAX",
    "EXCLUDE_SAMESITE_NONE_INSECURE",
    "EXCLUDE_USER_PREFERENCES",
    "EXCLUDE_FAILURE_TO_STORE",
    "EXCLUDE_NONCOOKIEABLE_SCHEME",
    "EXCLUDE_OVERWRITE_SECURE",
    "EXCLUDE_OVERWRITE_HTTP_ONLY",
    "EXCLUDE_INVALID_DOMAIN",
    "EXCLUDE_INVALID_PREFIX",
    "EXCLUDE_NAME_VALUE_PAIR_EXCEEDS_MAX_SIZE",
    "EXCLUDE_ATTRIBUTE_VALUE_EXCEEDS_MAX_SIZE",
    "EXCLUDE_DOMAIN_NON_ASCII",
    "EXCLUDE_DISALLOWED_CHARACTER",
    "EXCLUDE_NO_COOKIE_CONTENT",
    "EXCLUDE_INVALID_PATH",
    "EXCLUDE_INVALID_DATES",
    "EXCLUDE_INVALID_SAMESITE",
    "EXCLUDE_BLOCKED_BY_REQUEST",
    "EXCLUDE_NOT_CANONICAL",
    "EXCLUDE_SCHEME_MISMATCH",
};

}  // namespace platform::net::cookie_names
