// The badge image: a 16 x 16 bitmap with transparency, an anti-aliased
// filled circle with the text in white centred on it. The text is drawn by
// FreeType, which only this library links (its headers stay in the .cc).
#pragma once

#include <string_view>

#include "platform/ui/image.h"

namespace brivanel {

// `text` is UTF-8. Without the typeface the circle comes alone.
platform::ui::Bitmap DrawBadgeImage(std::string_view text);

// The font size the size search picks for `text`; 0 without the typeface.
int BadgeFontSizeFor(std::string_view text);

}  // namespace brivanel
