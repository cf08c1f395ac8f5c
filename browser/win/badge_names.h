// Fixed texts and numbers of the application's badge: the localised strings
// of its text and descriptions (this build carries the English ones), the
// image's geometry, colours and typeface.
#pragma once

#include <cstdint>
#include <string_view>

namespace brivanel {

// Localised strings of the badge, by their resource ids. "$1" is the
// placeholder of string 50059; "#" the number of a plural string's form.
inline constexpr int kBadgeMoreThanTextId = 50059;
inline constexpr std::string_view kBadgeMoreThanText = "$1+";
inline constexpr int kBadgeMoreThanDescriptionId = 50060;
inline constexpr std::string_view kBadgeMoreThanDescriptionOne = "More than # unread notification";
inline constexpr std::string_view kBadgeMoreThanDescriptionOther =
    "More than # unread notifications";
inline constexpr int kBadgeDotDescriptionId = 50061;
inline constexpr std::string_view kBadgeDotDescription = "Unread notifications";
inline constexpr int kBadgeCountDescriptionId = 50062;
inline constexpr std::string_view kBadgeCountDescriptionZero = "No unread notifications";
inline constexpr std::string_view kBadgeCountDescriptionOne = "# unread notification";
inline constexpr std::string_view kBadgeCountDescriptionOther = "# unread notifications";
// The text of a badge without a number: U+2022, a bullet.
inline constexpr std::string_view kBadgeDotText = "\xE2\x80\xA2";
// Counts above this show the more-than text and description built from it.
inline constexpr int32_t kBadgeMaxShownCount = 99;

// The image: a square of this side, a circle centred on (centre, centre)
// with radius centre, the text's bounds at most this extent both ways (the
// font size search starts at the first size and stops at the last, where
// the text is drawn whatever its bounds).
inline constexpr int32_t kBadgeSize = 16;
inline constexpr int32_t kBadgeCentre = kBadgeSize / 2;
inline constexpr int32_t kBadgeMaxTextExtent = 12;
inline constexpr int32_t kBadgeLargestFontSize = 24;
inline constexpr int32_t kBadgeSmallestFontSize = 7;
// 0xAARRGGBB.
inline constexpr uint32_t kBadgeCircleColor = 0xFF26252D;
inline constexpr uint32_t kBadgeTextColor = 0xFFFFFFFF;
// The typeface (fonts-dejavu-core).
inline constexpr std::string_view kBadgeFontFile =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// Logged once when the typeface cannot be loaded: badges then show the
// circle alone.
inline constexpr std::string_view kBadgeFontMissingLog = "cannot load the badge typeface";

}  // namespace brivanel
