// Fixed texts of a page's find and spelling members: the members' names,
// the find options, the find-result event and its keys, and the error of a
// find without text.
#pragma once

#include <string_view>

#include "browser/api/window/top_level_window_method_names.h"

namespace brivanel {

inline constexpr std::string_view kReplaceMisspellingMethod = "replaceMisspelling";
static_assert(kReplaceMisspellingMethod.size() == 18);
inline constexpr std::string_view kFindInPageMethod = "findInPage";
static_assert(kFindInPageMethod.size() == 10);
inline constexpr std::string_view kStopFindInPageMethod = "stopFindInPage";
static_assert(kStopFindInPageMethod.size() == 14);

// Find options: search forward (the same key as the ignore-mouse-events
// option of windows), match case, and start a new find.
inline constexpr std::string_view kFindForwardOption = kForwardOptionKey;
static_assert(kFindForwardOption.size() == 7);
inline constexpr std::string_view kFindMatchCaseOption = "matchCase";
static_assert(kFindMatchCaseOption.size() == 9);
inline constexpr std::string_view kFindNewSessionOption = "findNext";
static_assert(kFindNewSessionOption.size() == 8);

inline constexpr std::string_view kFindEmptyTextError = "The text to find must not be empty text";
static_assert(kFindEmptyTextError.size() == 39);

// The final result of a find request, and its keys.
inline constexpr std::string_view kPageFoundInPageEvent = "found-in-page";
static_assert(kPageFoundInPageEvent.size() == 13);
inline constexpr std::string_view kFindRequestIdKey = "requestId";
static_assert(kFindRequestIdKey.size() == 9);
inline constexpr std::string_view kFindMatchesKey = "matches";
static_assert(kFindMatchesKey.size() == 7);
inline constexpr std::string_view kFindSelectionAreaKey = "selectionArea";
static_assert(kFindSelectionAreaKey.size() == 13);
inline constexpr std::string_view kFindActiveMatchOrdinalKey = "activeMatchOrdinal";
static_assert(kFindActiveMatchOrdinalKey.size() == 18);
inline constexpr std::string_view kFindFinalUpdateKey = "finalUpdate";
static_assert(kFindFinalUpdateKey.size() == 11);

}  // namespace brivanel
