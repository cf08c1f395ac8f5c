// Fixed texts of the page-zoom test hooks: a page's zoom mode, which only
// the browser's own tab functions change.
#pragma once

#include <string_view>

namespace brivanel {

// setPageZoomMode(page, mode) -> bool: false for a page without a zoom
// controller.
inline constexpr std::string_view kSetPageZoomModeHook = "setPageZoomMode";
// pageZoomMode(page) -> the mode, or -1 without a zoom controller.
inline constexpr std::string_view kPageZoomModeHook = "pageZoomMode";

}  // namespace brivanel
