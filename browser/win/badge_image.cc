/*
 * Draws the badge in float colours on a square canvas, the circle first and the glyphs over it,
 * then packs the canvas into a bitmap. The text goes through the glyph renderer several times:
 * PickSize measures it at falling sizes, Measure runs again at the chosen size to centre it, and a
 * last pass paints it. The passes share one face, and ForEachGlyph sets its pixel size at the
 * start of each, so none relies on the size another left.
 */
#include "browser/win/badge_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "browser/win/badge_names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

// The face, loaded on first use and kept for the process (badges are drawn
// on the UI thread only); null when it cannot be loaded.
FT_Face BadgeFace() {
  // The static initialiser runs once, so a failed load is remembered as null and is neither
  // retried nor logged again.
  static FT_Face face = [] {
    FT_Library library = nullptr;
    FT_Face loaded = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, std::string(kBadgeFontFile).c_str(), 0, &loaded) != 0) {
      LOG(WARNING) << kBadgeFontMissingLog << " " << kBadgeFontFile;
      return static_cast<FT_Face>(nullptr);
    }
    return loaded;
  }();
  return face;
}

// The ink bounds of the text drawn with its origin at (0, 0), y down.
struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
};

// Renders each glyph in turn at `size` and hands it, with its place
// relative to the origin, to `glyph`.
template <typename F>
void ForEachGlyph(FT_Face face, std::u32string_view points, int size, F&& glyph) {
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) != 0) return;
  int pen = 0;
  for (char32_t point : points) {
    if (FT_Load_Char(face, point, FT_LOAD_RENDER) != 0) continue;
    // The face has a single glyph slot, which the next FT_Load_Char overwrites, so the callback
    // has to use the bitmap before it returns.
    const FT_GlyphSlot slot = face->glyph;
    glyph(slot->bitmap, pen + slot->bitmap_left, -slot->bitmap_top);
    // The advance is in 1/64 pixel and the shift keeps whole pixels: 704 moves the pen by 11.
    pen += static_cast<int>(slot->advance.x >> 6);
  }
}

Bounds Measure(FT_Face face, std::u32string_view points, int size) {
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
  ForEachGlyph(face, points, size, [&](const FT_Bitmap& bitmap, int x, int y) {
    // A blank such as a space has no ink and must not widen the bounds, though ForEachGlyph still
    // moves the pen past it.
    if (bitmap.width == 0 || bitmap.rows == 0) return;
    left = std::min(left, x);
    top = std::min(top, y);
    right = std::max(right, x + static_cast<int>(bitmap.width));
    bottom = std::max(bottom, y + static_cast<int>(bitmap.rows));
  });
  // True only when no glyph left ink and the start values still stand; the subtraction below would
  // then overflow.
  if (left > right) return {};
  return {left, top, right - left, bottom - top};
}

int PickSize(FT_Face face, std::u32string_view points) {
  int size = kBadgeLargestFontSize;
  // Walks down from 24 to the first size whose ink fits 12 by 12; the smallest, 7, is returned
  // without being measured.
  for (; size > kBadgeSmallestFontSize; --size) {
    const Bounds bounds = Measure(face, points, size);
    if (bounds.width <= kBadgeMaxTextExtent && bounds.height <= kBadgeMaxTextExtent) break;
  }
  return size;
}

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;  // straight colour, 0..1
};

Rgba FromArgb(uint32_t argb, float coverage) {
  return {static_cast<float>((argb >> 16) & 0xFF) / 255.f,
          static_cast<float>((argb >> 8) & 0xFF) / 255.f, static_cast<float>(argb & 0xFF) / 255.f,
          static_cast<float>(argb >> 24) / 255.f * coverage};
}

// `source` over `destination`, straight alpha.
void Over(Rgba* destination, const Rgba& source) {
  const float a = source.a + destination->a * (1.f - source.a);
  if (a <= 0.f) {
    *destination = {};
    return;
  }
  // Dividing by the combined alpha turns the weighted sum back into straight colour; the early
  // return above keeps that divisor from being zero.
  auto blend = [&](float s, float d) { return (s * source.a + d * destination->a * (1.f - source.a)) / a; };
  *destination = {blend(source.r, destination->r), blend(source.g, destination->g),
                  blend(source.b, destination->b), a};
}

uint8_t Byte(float value) {
  return static_cast<uint8_t>(std::lround(std::clamp(value, 0.f, 1.f) * 255.f));
}

}  // namespace

int BadgeFontSizeFor(std::string_view text) {
  FT_Face face = BadgeFace();
  return face ? PickSize(face, platform::base::UTF8ToUTF32(text)) : 0;
}

platform::ui::Bitmap DrawBadgeImage(std::string_view text) {
  constexpr int kSide = kBadgeSize;
  constexpr float kCentre = static_cast<float>(kBadgeCentre);
  std::vector<Rgba> canvas(static_cast<size_t>(kSide * kSide));  // cleared: transparent

  // The circle, anti-aliased: each pixel covered by how far its centre lies
  // inside the edge, over one pixel's width.
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const float dx = static_cast<float>(x) + 0.5f - kCentre;
      const float dy = static_cast<float>(y) + 0.5f - kCentre;
      // Pixel (2, 2) has its centre 7.78 from the middle and gets 8 - 7.78 + 0.5 = 0.72; the
      // corner (0, 0), at 10.61, clamps to 0.
      const float coverage = std::clamp(kCentre - std::sqrt(dx * dx + dy * dy) + 0.5f, 0.f, 1.f);
      if (coverage > 0.f) Over(&canvas[static_cast<size_t>(y * kSide + x)], FromArgb(kBadgeCircleColor, coverage));
    }
  }

  if (FT_Face face = BadgeFace()) {
    const std::u32string points = platform::base::UTF8ToUTF32(text);
    const int size = PickSize(face, points);
    // Ink need not start at the origin, so left and top are subtracted below: with left 1 and
    // width 10, origin_x is 8 - 5 - 1 = 2 and the ink fills columns 3 to 12.
    const Bounds bounds = Measure(face, points, size);
    // The bounds centred on the centre point.
    const int origin_x = static_cast<int>(
        std::lround(kCentre - static_cast<float>(bounds.width) / 2.f - static_cast<float>(bounds.left)));
    const int origin_y = static_cast<int>(
        std::lround(kCentre - static_cast<float>(bounds.height) / 2.f - static_cast<float>(bounds.top)));
    ForEachGlyph(face, points, size, [&](const FT_Bitmap& bitmap, int gx, int gy) {
      if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return;
      for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = origin_y + gy + static_cast<int>(row);
        // Text at the smallest size may be larger than the canvas, so pixels outside it are
        // skipped instead of written out of bounds.
        if (y < 0 || y >= kSide) continue;
        for (unsigned column = 0; column < bitmap.width; ++column) {
          const int x = origin_x + gx + static_cast<int>(column);
          if (x < 0 || x >= kSide) continue;
          const unsigned char level =
              bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column];
          if (level == 0) continue;
          Over(&canvas[static_cast<size_t>(y * kSide + x)],
               FromArgb(kBadgeTextColor, static_cast<float>(level) / 255.f));
        }
      }
    });
  }

  std::vector<uint8_t> pixels;
  pixels.reserve(canvas.size() * platform::ui::kBytesPerPixel);
  for (const Rgba& p : canvas) {
    pixels.push_back(Byte(p.r));
    pixels.push_back(Byte(p.g));
    pixels.push_back(Byte(p.b));
    pixels.push_back(Byte(p.a));
  }
  return platform::ui::Bitmap::FromRgba(kSide, kSide, pixels).value_or(platform::ui::Bitmap());
}

}  // namespace brivanel
