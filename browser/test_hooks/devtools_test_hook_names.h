// Fixed texts of the DevTools test hooks: a page's separate DevTools
// window, read and driven as a user would.
#pragma once

#include <string_view>

namespace brivanel {

// devToolsWindow(page) -> [x, y, width, height, title] of the page's
// separate DevTools window, or null when there is none.
inline constexpr std::string_view kDevToolsWindowHook = "devToolsWindow";
// devToolsWindowMove(page, x, y, width, height) -> bool: the user moves it.
inline constexpr std::string_view kDevToolsWindowMoveHook = "devToolsWindowMove";
// devToolsWindowClose(page) -> bool: the user presses its close button.
inline constexpr std::string_view kDevToolsWindowCloseHook = "devToolsWindowClose";
// devToolsPickColor(page, r, g, b, a) -> bool: the user picks a colour with
// the page's colour picker; false when the picker is off.
inline constexpr std::string_view kDevToolsPickColorHook = "devToolsPickColor";
// devToolsInspectedBounds(page) -> [x, y, width, height] of the inspected
// page inside the view that docks its DevTools, or null without one.
inline constexpr std::string_view kDevToolsInspectedBoundsHook = "devToolsInspectedBounds";
// accessibilityAllowChanges(allowed) -> nothing: locks the accessibility
// modes as they are (false) or frees them (true).
inline constexpr std::string_view kAccessibilityAllowChangesHook = "accessibilityAllowChanges";

}  // namespace brivanel
