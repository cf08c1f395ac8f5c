// What a renderer may ask of the suggestion popup: the lists it sends are
// drawn row by row, so their lengths and texts are bounded, and the
// field's bounds become integer rectangles, so they must be finite and
// fit 32 bits.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::content {

inline constexpr size_t kMaxSuggestionCount = 512;
inline constexpr size_t kMaxSuggestionTextLength = 1024;

inline bool IsSoundSuggestionList(const std::vector<std::u16string>& values,
                                  const std::vector<std::u16string>& labels) {
  if (values.size() != labels.size() || values.size() > kMaxSuggestionCount) return false;
  for (const std::u16string& text : values)
    if (text.size() > kMaxSuggestionTextLength) return false;
  for (const std::u16string& text : labels)
    if (text.size() > kMaxSuggestionTextLength) return false;
  return true;
}

// Finite, the size not negative, and every edge inside the 32-bit range.
inline bool IsSoundFieldBounds(double x, double y, double width, double height) {
  const auto fits = [](double v) { return std::isfinite(v) && v >= INT32_MIN && v <= INT32_MAX; };
  return fits(x) && fits(y) && fits(width) && fits(height) && width >= 0 && height >= 0 &&
         fits(x + width) && fits(y + height);
}

}  // namespace platform::content
