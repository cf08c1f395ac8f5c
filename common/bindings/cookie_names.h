// Fixed texts of a session's cookies: the keys of the cookie, details and
// filter dictionaries, the same-site texts, the cookies object's members,
// event and change causes, and the texts of a refused cookie.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>

namespace brivanel {

// The session's getter and the object's type name.
inline constexpr std::string_view kCookiesProperty = "cookies";
static_assert(kCookiesProperty.size() == 7);
inline constexpr std::string_view kCookiesTypeName = "Cookies";
static_assert(kCookiesTypeName.size() == 7);

// Members, in binding order.
inline constexpr std::string_view kCookiesGetMethod = "get";
static_assert(kCookiesGetMethod.size() >= 1 && kCookiesGetMethod.size() <= 8);
inline constexpr std::string_view kCookiesRemoveMethod = "remove";
static_assert(kCookiesRemoveMethod.size() >= 1 && kCookiesRemoveMethod.size() <= 7);
inline constexpr std::string_view kCookiesSetMethod = "set";
static_assert(kCookiesSetMethod.size() >= 1 && kCookiesSetMethod.size() <= 7);
inline constexpr std::string_view kCookiesFlushMethod = "flushStore";
static_assert(kCookiesFlushMethod.size() >= 8 && kCookiesFlushMethod.size() <= 15);

// (cookie, cause, removed) after the event object.
inline constexpr std::string_view kCookieChangedEvent = "changed";
static_assert(kCookieChangedEvent.size() == 7);

// Keys shared by the cookie, details and filter dictionaries where the
// role is the same.
inline constexpr std::string_view kCookieUrlKey = "url";
static_assert(kCookieUrlKey.size() == 3);
inline constexpr std::string_view kCookieNameKey = "name";
inline constexpr std::string_view kCookieValueKey = "value";
static_assert(kCookieValueKey.size() == 5);
inline constexpr std::string_view kCookieDomainKey = "domain";
static_assert(kCookieDomainKey.size() == 6);
inline constexpr std::string_view kCookieHostOnlyKey = "hostOnly";
static_assert(kCookieHostOnlyKey.size() == 8);
inline constexpr std::string_view kCookiePathKey = "path";
inline constexpr std::string_view kCookieSecureKey = "secure";
static_assert(kCookieSecureKey.size() == 6);
inline constexpr std::string_view kCookieHttpOnlyKey = "httpOnly";
inline constexpr std::string_view kCookieSessionKey = "session";
inline constexpr std::string_view kCookieExpirationDateKey = "expirationDate";
inline constexpr std::string_view kCookieSameSiteKey = "sameSite";
inline constexpr std::string_view kCookieLastAccessKey = "lastAccessDate";
static_assert(kCookieLastAccessKey.size() == 14);
inline constexpr std::string_view kCookieCreationKey = "creationDate";
static_assert(kCookieCreationKey.size() == 12);

// Same-site texts, both directions: -1, 0, 1, 2.
inline constexpr std::string_view kSameSiteUnspecifiedText = "unspecified";
inline constexpr std::string_view kSameSiteNoRestrictionText = "no_restriction";
inline constexpr std::string_view kSameSiteLaxText = "lax";
inline constexpr std::string_view kSameSiteStrictText = "strict";
// Written out for any other value.
inline constexpr std::string_view kSameSiteUnknownText = "unknown";
static_assert(kSameSiteUnknownText.size() == 7);

// The change causes as script sees them. Seven store causes share these
// six texts: an unnamed deletion counts as explicit.
inline constexpr std::string_view kCookieCauseInserted = "inserted";
inline constexpr std::string_view kCookieCauseExplicit = "explicit";
inline constexpr std::string_view kCookieCauseOverwrite = "overwrite";
inline constexpr std::string_view kCookieCauseExpired = "expired";
inline constexpr std::string_view kCookieCauseEvicted = "evicted";
inline constexpr std::string_view kCookieCauseExpiredOverwrite = "expired-overwrite";

// Texts of a refused cookie.
inline constexpr std::string_view kCookieFailurePrefix = "Failed to set cookie - ";
static_assert(kCookieFailurePrefix.size() == 23 && kCookieFailurePrefix.ends_with("ookie - "));
inline constexpr std::string_view kCookieMissingUrlError = "The cookie details need a url";
static_assert(kCookieMissingUrlError.size() == 29);
// The same-site error: prefix, the given text, ending.
inline constexpr std::string_view kCookieSameSiteErrorPrefix = "The sameSite value '";
inline constexpr std::string_view kCookieSameSiteErrorEnding =
    "' is not one of the four sameSite settings";
static_assert(kCookieSameSiteErrorEnding.size() == 42);
// Calling the class: its objects come only from a session.
inline constexpr std::string_view kCookiesConstructionError =
    "Cookies objects come from a session's cookies property";
// A filter whose url key is present but no string.
inline constexpr std::string_view kCookieFilterUrlError = "The filter's url must be a string";

// The store's exclusion reasons that this side makes itself.
inline constexpr int kCookieReasonFailureToStore = 10;
inline constexpr int kCookieReasonInvalidDomain = 14;
inline constexpr int kCookieExclusionReasonCount = 27;

// One description per exclusion reason of the store (its numbering), in
// table order; a refused cookie's message lists those its status carries.
inline constexpr std::array<std::pair<int, std::string_view>, kCookieExclusionReasonCount>
    kCookieExclusionReasonTexts = {{
        {0, "an unknown error; "},
        {1, "the cookie is HttpOnly; "},
        {2, "the cookie is Secure and the URL is not; "},
        {3, "the cookie's domain does not match the URL; "},
        {4, "the URL is not on the cookie's path; "},
        {5, "SameSite=Strict from another site; "},
        {6, "SameSite=Lax from another site; "},
        {7, "SameSite unspecified, taken as Lax, from another site; "},
        {8, "SameSite=None without Secure; "},
        {9, "cookies are blocked by the settings; "},
        {10, "the store could not keep the cookie; "},
        {11, "the URL's scheme takes no cookies; "},
        {12, "it would overwrite a Secure cookie; "},
        {13, "it would overwrite an HttpOnly cookie; "},
        {14, "the domain is invalid for this URL; "},
        {15, "the name's prefix rules are not met; "},
        {16, "the name and value are too long; "},
        {17, "an attribute value is too long; "},
        {18, "the domain is not ASCII; "},
        {19, "a control character is not allowed; "},
        {20, "the cookie has neither name nor value; "},
        {21, "the path is invalid; "},
        {22, "the dates are invalid; "},
        {23, "the SameSite value is invalid; "},
        {24, "the request takes no cookies; "},
        {25, "the cookie record is not canonical; "},
        {26, "the source scheme does not match the URL; "},
    }};

}  // namespace brivanel
