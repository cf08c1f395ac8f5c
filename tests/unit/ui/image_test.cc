/*
 * Exercises the bitmap record format, the multi-scale image and the shared image handle. Record
 * bytes are assembled by hand, so a header can contradict the pixels behind it, and every damaged
 * record must decode to nothing. The later tests check which bitmap survives when a scale is added
 * twice, and that a copied handle points at the same image.
 */
#include "platform/ui/image.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

Bitmap MakeBitmap(uint32_t width, uint32_t height, uint8_t seed) {
  // Widening the first factor makes the whole product a size_t rather than a 32-bit one.
  std::vector<uint8_t> pixels(size_t{width} * height * kBytesPerPixel);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(seed + i);
  // The result is dereferenced unchecked, so callers must pass a size that Create accepts.
  return *Bitmap::Create(width, height, std::move(pixels));
}

// A bitmap record with the given header fields and `pixel_bytes` bytes after it.
std::vector<uint8_t> Record(uint32_t width, uint32_t height, uint32_t length, size_t pixel_bytes) {
  std::vector<uint8_t> out;
  // Three little-endian words make the 12-byte header: a width of 3 becomes 03 00 00 00.
  for (uint32_t v : {width, height, length})
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  out.resize(out.size() + pixel_bytes, 0x7F);
  return out;
}

TEST(BitmapRecordTest, RoundTrips) {
  Bitmap bitmap = MakeBitmap(3, 2, 9);
  std::optional<Bitmap> decoded = DecodeBitmapBytes(EncodeBitmapBytes(bitmap));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, bitmap);
}

TEST(BitmapRecordTest, RefusesDamagedRecords) {
  // The record using this side has a matching length and pixel count, which leaves the side itself
  // as the reason to refuse it.
  constexpr uint32_t kHuge = kMaxBitmapDimension + 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"header cut short", std::vector<uint8_t>(11, 0)},
      {"zero width", Record(0, 2, 0, 0)},
      {"zero height", Record(2, 0, 0, 0)},
      {"length not width*height*4", Record(2, 2, 12, 12)},
      {"pixels cut short", Record(2, 2, 16, 15)},
      {"bytes after the pixels", Record(2, 2, 16, 17)},
      {"side beyond the limit", Record(kHuge, 1, kHuge * 4, size_t{kHuge} * 4)},
      // width * height * 4 is 2^32 here: 0 once cut to 32 bits.
      {"size that wraps in 32 bits", Record(32768, 32768, 0, 0)},
  };
  for (const Case& c : cases) EXPECT_FALSE(DecodeBitmapBytes(c.bytes)) << c.what;
}

TEST(MultiScaleImageTest, KeepsOneValidBitmapPerScale) {
  MultiScaleImage image;
  EXPECT_FALSE(image.AddRepresentation(Bitmap(), 1.0f));
  // NaN compares false with everything, so a plain "scale <= 0" check would let it through.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(image.AddRepresentation(MakeBitmap(1, 1, 0), bad)) << bad;
  }
  EXPECT_TRUE(image.empty());

  ASSERT_TRUE(image.AddRepresentation(MakeBitmap(2, 2, 1), 2.0f));
  ASSERT_TRUE(image.AddRepresentation(MakeBitmap(1, 1, 2), 1.0f));
  // A second bitmap for scale 2 replaces the first in place: still two entries, and the one at
  // index 0 is now 4 wide.
  ASSERT_TRUE(image.AddRepresentation(MakeBitmap(4, 4, 3), 2.0f));
  ASSERT_EQ(image.representations().size(), 2u);
  EXPECT_EQ(image.representations()[0].scale, 2.0f);
  EXPECT_EQ(image.representations()[0].bitmap.width(), 4u);
  EXPECT_EQ(image.GetNearest(1.4f)->scale, 1.0f);
  // 1.5 is equally far from both scales, and the tie goes to the larger one.
  EXPECT_EQ(image.GetNearest(1.5f)->scale, 2.0f);
}

TEST(ImageTest, CopiesShareOneImage) {
  MultiScaleImage multi;
  ASSERT_TRUE(multi.AddRepresentation(MakeBitmap(1, 1, 0), 1.0f));
  Image image(std::move(multi));
  Image copy = image;
  EXPECT_EQ(&copy.AsMultiScaleImage(), &image.AsMultiScaleImage());
  EXPECT_TRUE(Image().IsEmpty());
  EXPECT_TRUE(Image(MultiScaleImage()).IsEmpty());
}

}  // namespace
}  // namespace platform::ui
