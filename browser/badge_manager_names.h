// Fixed texts of the badge manager: the name its factory registers under
// and what is logged when a renderer sends a badge no page can set.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kBadgeManagerServiceName = "BadgeManager";
static_assert(kBadgeManagerServiceName.size() == 12);

inline constexpr std::string_view kBadgeZeroBadMessage =
    "A renderer set the badge to 0, which no page can do: a page clears the badge instead.";
static_assert(kBadgeZeroBadMessage.size() == 85);

}  // namespace brivanel
