/*
 * Converts colour texts to 32-bit values and back to hexadecimal. The reader moves leading alpha
 * digits to the end before the style-sheet parser sees them; the writers split the value into
 * channels by shifts.
 */
#include "common/bindings/color_util.h"

#include <algorithm>
#include <optional>

#include "common/bindings/names.h"
#include "platform/base/strings.h"
#include "platform/ui/css_color.h"

namespace brivanel {
namespace {

uint8_t Red(uint32_t color) { return (color >> 16) & 0xFF; }
uint8_t Green(uint32_t color) { return (color >> 8) & 0xFF; }
uint8_t Blue(uint32_t color) { return color & 0xFF; }
uint8_t Alpha(uint32_t color) { return color >> 24; }

bool IsHexDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return platform::base::IsHexDigit(static_cast<unsigned char>(c));
  });
}

}  // namespace

// "#8123" becomes "#1238" and "#80112233" becomes "#11223380"; other texts, including "#RRGGBB",
// reach the parser unchanged.
uint32_t ParseColorString(std::string_view text) {
  std::string reordered(text);
  if ((text.size() == 5 || text.size() == 9) && text[0] == '#' && IsHexDigits(text.substr(1))) {
    // "#ARGB" and "#AARRGGBB": the style-sheet parser wants alpha last.
    size_t alpha_digits = text.size() == 5 ? 1 : 2;
    reordered = std::string("#") + std::string(text.substr(1 + alpha_digits)) +
                std::string(text.substr(1, alpha_digits));
  }
  std::optional<uint32_t> color = platform::ui::ParseCssColor(reordered);
  return color ? *color : kOpaqueWhite;
}

std::string ColorToHexRgb(uint32_t color) {
  return platform::base::StringPrintf(kHexRgbFormat.data(), Red(color), Green(color), Blue(color));
}

// Not the inverse of ParseColorString: 0x80112233 gives "#11223380" with the prefix, which that
// function would read with alpha 0x11.
std::string ColorToHexRgba(uint32_t color, bool with_prefix) {
  std::string hex = platform::base::StringPrintf(kHexRgbaFormat.data(), Red(color), Green(color),
                                                 Blue(color), Alpha(color));
  return with_prefix ? std::string(kHexColorPrefix) + hex : hex;
}

}  // namespace brivanel
