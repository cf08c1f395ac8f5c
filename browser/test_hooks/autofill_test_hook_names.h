// Fixed texts of the suggestion popup's test hooks.
#pragma once

#include <string_view>

namespace brivanel {

// autofillPopupState(page) -> {shown, x, y, width, height, values, labels,
// selected, events, paintedWidth, paintedHeight, role, name, rows}, or
// null without a popup: the popup's bounds in its page view, its rows, the
// selected row (-1: none), the accessibility events raised, the painted
// bitmap's size, and the accessible role and name of the popup and of each
// row ({role, name}).
inline constexpr std::string_view kAutofillPopupStateHook = "autofillPopupState";
inline constexpr std::string_view kPopupShownKey = "shown";
inline constexpr std::string_view kPopupXKey = "x";
inline constexpr std::string_view kPopupYKey = "y";
inline constexpr std::string_view kPopupWidthKey = "width";
inline constexpr std::string_view kPopupHeightKey = "height";
inline constexpr std::string_view kPopupValuesKey = "values";
inline constexpr std::string_view kPopupLabelsKey = "labels";
inline constexpr std::string_view kPopupSelectedKey = "selected";
inline constexpr std::string_view kPopupEventsKey = "events";
inline constexpr std::string_view kPopupPaintedWidthKey = "paintedWidth";
inline constexpr std::string_view kPopupPaintedHeightKey = "paintedHeight";
inline constexpr std::string_view kPopupRoleKey = "role";
inline constexpr std::string_view kPopupNameKey = "name";
inline constexpr std::string_view kPopupRowsKey = "rows";
// autofillPopupMouse(page, kind, x, y, value, sinceShownMs) -> bool: a
// mouse move (kind 0, at sinceShownMs after the popup opened) or a
// release of the buttons `value` (kind 1) at (x, y) inside the popup;
// false without a popup.
inline constexpr std::string_view kAutofillPopupMouseHook = "autofillPopupMouse";
// measureSuggestionsByLength(on): texts measure 10 pixels a code unit.
inline constexpr std::string_view kMeasureSuggestionsByLengthHook = "measureSuggestionsByLength";

}  // namespace brivanel
