// Fixed texts of the capture-source module: its name, factory, class and
// method, the source keys, the two methods it calls on its wrapper, its
// failure and range errors, and the script module's names.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kCaptureSourceModule = "brivanel_desktop_capturer";
inline constexpr std::string_view kCreateCaptureListerFunction = "createDesktopCapturer";
static_assert(kCreateCaptureListerFunction.size() == 21);
inline constexpr std::string_view kCaptureListerClassName = "DesktopCapturer";
inline constexpr std::string_view kStartListingMethod = "startHandling";
static_assert(kStartListingMethod.size() <= 15);

// ---- A source's keys --------------------------------------------------------------------------
inline constexpr std::string_view kCaptureSourceNameKey = "name";
static_assert(kCaptureSourceNameKey.size() == 4);
inline constexpr std::string_view kCaptureSourceIdKey = "id";
static_assert(kCaptureSourceIdKey.size() == 2);
inline constexpr std::string_view kCaptureSourceThumbnailKey = "thumbnail";
static_assert(kCaptureSourceThumbnailKey.size() == 9);
inline constexpr std::string_view kCaptureSourceDisplayIdKey = "display_id";
static_assert(kCaptureSourceDisplayIdKey.size() == 10);
inline constexpr std::string_view kCaptureSourceAppIconKey = "appIcon";
static_assert(kCaptureSourceAppIconKey.size() == 7);

// ---- What the lister calls on its own wrapper ------------------------------------------------
inline constexpr std::string_view kCaptureFinishedMethod = "_onFinished";
static_assert(kCaptureFinishedMethod.size() == 11);
inline constexpr std::string_view kCaptureErrorMethod = "_onError";
inline constexpr std::string_view kCaptureFailedText = "Failed to get sources.";
static_assert(kCaptureFailedText.size() == 22);
inline constexpr std::string_view kThumbnailSizeRangeError =
    "The thumbnail size is larger than a bitmap can be";

// ---- The script module ------------------------------------------------------------------------
inline constexpr std::string_view kCaptureExportKey = "desktopCapturer";
inline constexpr std::string_view kGetSourcesFunction = "getSources";
inline constexpr std::string_view kCaptureTypesOption = "types";
inline constexpr std::string_view kCaptureThumbnailSizeOption = "thumbnailSize";
inline constexpr std::string_view kCaptureFetchIconsOption = "fetchWindowIcons";
inline constexpr std::string_view kCaptureTypeScreen = "screen";
inline constexpr std::string_view kCaptureTypeWindow = "window";
inline constexpr std::string_view kCaptureTypesError =
    "The types must be a list of \"screen\" and \"window\"";

}  // namespace brivanel
