/*
 * Encodes small images with libpng and reads them back through DecodePngImage and
 * LoadImageFromFile. Usable bytes must give one representation at scale 1 with the same pixels,
 * while truncated, foreign, oversized or missing input must give an empty Image.
 */
#include "platform/ui/image_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <vector>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::ui {
namespace {

// Calls libpng twice, first to measure the output and then to fill a buffer of that size. The rgba
// vector must hold width * height * 4 bytes, since libpng reads that much from the bare pointer; a
// row stride of 0 means rows without gaps.
std::vector<uint8_t> EncodePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = width;
  png.height = height;
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_get_memory_size(png, size, 0, rgba.data(), 0, nullptr));
  std::vector<uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&png, bytes.data(), &size, 0, rgba.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

TEST(ImageFileTest, DecodesPngAtScaleOne) {
  // Opaque pixels: the stored premultiplied form reads back exactly.
  std::vector<uint8_t> pixels(3 * 2 * 4);
  // Colour bytes differ from their neighbours, so swapped channels show up: the first pixel is 0,
  // 7, 14 with alpha 255, and its blue, 14, must be the first stored byte.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 7);
  Image image = DecodePngImage(EncodePng(3, 2, pixels));
  ASSERT_FALSE(image.IsEmpty());
  const auto& reps = image.AsMultiScaleImage().representations();
  ASSERT_EQ(reps.size(), 1u);
  EXPECT_EQ(reps[0].scale, 1.0f);
  EXPECT_EQ(reps[0].bitmap.width(), 3u);
  EXPECT_EQ(reps[0].bitmap.height(), 2u);
  EXPECT_EQ(reps[0].bitmap.ToRgba(), pixels);
  // Stored blue first.
  EXPECT_EQ(reps[0].bitmap.pixels()[0], pixels[2]);
}

TEST(ImageFileTest, RefusesWhatIsNoUsablePng) {
  std::vector<uint8_t> good = EncodePng(2, 2, std::vector<uint8_t>(16, 0x80));
  std::vector<uint8_t> truncated(good.begin(), good.begin() + good.size() / 2);
  std::vector<uint8_t> not_png = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  // Wider than any bitmap may be: refused from the header, before decoding.
  std::vector<uint8_t> too_wide =
      EncodePng(kMaxBitmapDimension + 1, 1, std::vector<uint8_t>((kMaxBitmapDimension + 1) * 4));
  for (const auto* bytes : {&truncated, &not_png, &too_wide})
    EXPECT_TRUE(DecodePngImage(*bytes).IsEmpty());
  EXPECT_TRUE(DecodePngImage({}).IsEmpty());
}

TEST(ImageFileTest, LoadsFromFiles) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  base::FilePath png = dir.GetPath().Append("icon.png");
  std::vector<uint8_t> bytes = EncodePng(1, 1, {1, 2, 3, 4});
  ASSERT_TRUE(base::WriteFile(png, std::string(bytes.begin(), bytes.end())));
  EXPECT_FALSE(LoadImageFromFile(png).IsEmpty());
  EXPECT_TRUE(LoadImageFromFile(dir.GetPath().Append("missing.png")).IsEmpty());
  // A path that names a folder gives an empty image, as a missing file does.
  EXPECT_TRUE(LoadImageFromFile(dir.GetPath()).IsEmpty());
}

}  // namespace
}  // namespace platform::ui
