// Colour texts as applications write them, and colours as hexadecimal
// text. Colours are 0xAARRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brivanel {

inline constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;

// The style-sheet colour forms, except that the hexadecimal forms with
// alpha put the alpha digits first ("#80112233" is 0x80 alpha). Opaque
// white for a text that is no colour.
uint32_t ParseColorString(std::string_view text);

// "#RRGGBB"; alpha is ignored.
std::string ColorToHexRgb(uint32_t color);
// "RRGGBBAA" (alpha last), with the "#" prefix when asked.
std::string ColorToHexRgba(uint32_t color, bool with_prefix);

}  // namespace brivanel
