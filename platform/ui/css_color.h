// The colour texts of style sheets: "#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa", rgb()/rgba() and hsl()/hsla() in their comma and space
// forms, and the named colours (with "transparent"). Case and surrounding
// white space do not matter.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform::ui {

// 0xAARRGGBB, or nothing when the text is not a colour. Components beyond
// their range are clamped to it.
std::optional<uint32_t> ParseCssColor(std::string_view text);

}  // namespace platform::ui
