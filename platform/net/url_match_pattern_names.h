// The texts describing why a URL match pattern did not parse, one per
// parse result. Error messages of the request hooks quote them after the
// pattern.
#pragma once

#include <string_view>

namespace platform::net {

inline constexpr std::string_view kPatternParseSuccess = "Success.";
inline constexpr std::string_view kPatternMissingSchemeSeparator = "Missing scheme separator.";
inline constexpr std::string_view kPatternInvalidScheme = "Invalid scheme.";
inline constexpr std::string_view kPatternWrongSchemeSeparator =
    "Wrong scheme type separator.";
inline constexpr std::string_view kPatternEmptyHost = "Host can not be empty.";
inline constexpr std::string_view kPatternInvalidHostWildcard = "Invalid host wildcard.";
inline constexpr std::string_view kPatternEmptyPath = "Empty path.";
inline constexpr std::string_view kPatternInvalidPort = "Invalid port.";

// The pattern that matches every URL of an accepted scheme.
inline constexpr std::string_view kAllUrlsPattern = "<all_urls>";
static_assert(kAllUrlsPattern.size() == 10);

}  // namespace platform::net
