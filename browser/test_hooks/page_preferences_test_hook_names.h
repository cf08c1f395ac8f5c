// Fixed texts of the page-preference test hooks: the system theme, the
// state a page's preferences leave behind where no page can see it, and a
// page without preferences.
#pragma once

#include <string_view>

namespace brivanel {

// setNativeTheme(dark, forcedColors): the system theme pages get at their
// next commit.
inline constexpr std::string_view kSetNativeThemeHook = "setNativeTheme";
// pagePreferenceState(page) -> {minimumPageScale, maximumPageScale,
// canAcceptLoadDrops, widgetNotThrottled, schedulerThrottling}: the web
// preferences a commit would send now, and the main frame's throttling
// state; null for a page without a platform page.
inline constexpr std::string_view kPagePreferenceStateHook = "pagePreferenceState";
inline constexpr std::string_view kMinimumPageScaleKey = "minimumPageScale";
inline constexpr std::string_view kMaximumPageScaleKey = "maximumPageScale";
inline constexpr std::string_view kCanAcceptLoadDropsKey = "canAcceptLoadDrops";
inline constexpr std::string_view kWidgetNotThrottledKey = "widgetNotThrottled";
inline constexpr std::string_view kSchedulerThrottlingKey = "schedulerThrottling";
// dropPagePreferences(page) -> bool: the page has no preferences from now
// on (as a page the engine made on its own would have none).
inline constexpr std::string_view kDropPagePreferencesHook = "dropPagePreferences";

}  // namespace brivanel
