// Fixed texts of the notification-area icons: the hidden window's class
// and the warnings logged when the shell refuses a change.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kTrayWindowClassName = "Brivanel_NotifyIconHostWindow";
static_assert(kTrayWindowClassName.size() == 29);

inline constexpr std::string_view kTrayDuplicateGuidWarning =
    "Another live notification icon already has this icon GUID.";
static_assert(kTrayDuplicateGuidWarning.size() == 58);
inline constexpr std::string_view kTrayAddFailedWarning = "Failed to add a notification icon.";
static_assert(kTrayAddFailedWarning.size() == 34);
inline constexpr std::string_view kTrayReAddFailedWarning = "Failed to add tray icon after restart";
static_assert(kTrayReAddFailedWarning.size() == 37);
inline constexpr std::string_view kTraySetImageFailedWarning = "Failed to set the notification icon.";
static_assert(kTraySetImageFailedWarning.size() == 36);
inline constexpr std::string_view kTraySetToolTipFailedWarning =
    "Failed to set the tooltip of the tray icon";
static_assert(kTraySetToolTipFailedWarning.size() == 42);
inline constexpr std::string_view kTrayBalloonFailedWarning = "Failed to show the tray icon balloon.";
static_assert(kTrayBalloonFailedWarning.size() == 37);
inline constexpr std::string_view kTrayRemoveBalloonFailedWarning =
    "Failed to remove the tray balloon tip";
static_assert(kTrayRemoveBalloonFailedWarning.size() == 37);
inline constexpr std::string_view kTrayFocusFailedWarning = "Failed to focus tray icon.";
static_assert(kTrayFocusFailedWarning.size() == 26);

// Logged when an observer is registered with an icon twice.
inline constexpr std::string_view kTrayObserverTwiceError = "Tray icon observer added twice";

}  // namespace brivanel
