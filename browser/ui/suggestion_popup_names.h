// Fixed texts and look of a text field's suggestion popup.
#pragma once

#include <cstdint>
#include <string_view>

namespace brivanel {

// The popup's accessible name; its rows are named by their values.
inline constexpr std::string_view kSuggestionPopupAccessibleName = "Autofill Menu";
static_assert(kSuggestionPopupAccessibleName.size() == 13);
// Accessible roles: the popup is a menu (122) of menu items (124).
inline constexpr int32_t kSuggestionPopupRole = 122;
inline constexpr int32_t kSuggestionRowRole = 124;
// Accessibility events raised: a row selected, the popup shown and hidden.
inline constexpr int32_t kSelectionAccessibilityEvent = 45;
inline constexpr int32_t kShownAccessibilityEvent = 33;
inline constexpr int32_t kHiddenAccessibilityEvent = 29;

// Colour ids and what our own table resolves them to (ARGB).
inline constexpr int32_t kPopupBackgroundColorId = 361;
inline constexpr int32_t kSelectedRowColorId = 362;
inline constexpr int32_t kValueTextColorId = 363;
inline constexpr int32_t kLabelTextColorId = 364;
inline constexpr int32_t kPopupBorderColorId = 469;

// Row geometry: 24 pixels a row inside a 1-pixel border; the texts keep a
// 5-pixel inset from the row's sides.
inline constexpr int32_t kSuggestionRowHeight = 24;
inline constexpr int32_t kSuggestionTextInset = 5;
// A mouse move this soon after the popup opened selects nothing.
inline constexpr int64_t kSuggestionMouseQuietMicroseconds = 50000;

}  // namespace brivanel
