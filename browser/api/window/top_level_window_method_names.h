// Fixed texts of the window object's state, geometry, appearance, parent,
// taskbar and message-hook members: the option keys they read from their
// dictionaries, the progress-mode texts and their errors.
#pragma once

#include <string_view>

#include "browser/ui/names.h"

namespace brivanel {

// ---- Options of members ---------------------------------------------------------

// The click-through member's dictionary: mouse moves still reach the
// window. The same text as an option of a page method.
inline constexpr std::string_view kForwardOptionKey = "forward";
static_assert(kForwardOptionKey.size() == 7);
// The all-workspaces member's dictionary.
inline constexpr std::string_view kVisibleOnFullScreenOptionKey = "visibleOnFullScreen";
static_assert(kVisibleOnFullScreenOptionKey.size() == 19);
inline constexpr std::string_view kSkipTransformProcessTypeOptionKey = "skipTransformProcessType";
static_assert(kSkipTransformProcessTypeOptionKey.size() == 24);

// The progress member's dictionary and its mode texts, compared exactly.
inline constexpr std::string_view kProgressModeKey = "mode";
static_assert(kProgressModeKey.size() == 4);
inline constexpr std::string_view kProgressModeNone = "none";
inline constexpr std::string_view kProgressModeIndeterminate = "indeterminate";
inline constexpr std::string_view kProgressModeError = "error";
static_assert(kProgressModeError.size() == 5);
inline constexpr std::string_view kProgressModePaused = "paused";

// The application-details member's dictionary.
inline constexpr std::string_view kAppIdKey = "appId";
static_assert(kAppIdKey.size() == 5);
inline constexpr std::string_view kAppIconPathKey = "appIconPath";
static_assert(kAppIconPathKey.size() == 11);
inline constexpr std::string_view kAppIconIndexKey = "appIconIndex";
static_assert(kAppIconIndexKey.size() == 12);
inline constexpr std::string_view kRelaunchCommandKey = "relaunchCommand";
static_assert(kRelaunchCommandKey.size() == 15);
inline constexpr std::string_view kRelaunchDisplayNameKey = "relaunchDisplayName";
static_assert(kRelaunchDisplayNameKey.size() == 19);

// The members of a thumbnail-toolbar button object.
inline constexpr std::string_view kThumbnailButtonIconKey = "icon";
inline constexpr std::string_view kThumbnailButtonClickKey = "click";
inline constexpr std::string_view kThumbnailButtonTooltipKey = "tooltip";
inline constexpr std::string_view kThumbnailButtonFlagsKey = "flags";

// ---- Errors ---------------------------------------------------------------------

// The move-above member named no window it can be placed above.
inline constexpr std::string_view kMoveAboveError = "Invalid media source id";
static_assert(kMoveAboveError.size() == 23);
// The menu member with a value that is neither a menu nor null.
inline constexpr std::string_view kInvalidMenuError = "Invalid menu";
static_assert(kInvalidMenuError.size() <= 15);
// A modal window keeps the parent it was made with.
inline constexpr std::string_view kModalParentError = "Modal windows cannot change parent";
static_assert(kModalParentError.size() == 34);
// The parent member with a value that is no window, or with the window
// itself or one of its descendants (which would make the owners a cycle).
inline constexpr std::string_view kInvalidParentError = "Parent must be a window, no own child";
static_assert(kInvalidParentError.size() == 37);
inline constexpr std::string_view kNoTitleBarOverlayError = "Titlebar overlay is not enabled";
static_assert(kNoTitleBarOverlayError.size() == 31);
inline constexpr std::string_view kOverlayColorError = "Could not parse the overlay colour";
static_assert(kOverlayColorError.size() == 34);
inline constexpr std::string_view kOverlaySymbolColorError =
    "Could not parse the overlay symbol colour";
static_assert(kOverlaySymbolColorError.size() == 41);

}  // namespace brivanel
