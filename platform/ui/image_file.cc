#include "platform/ui/image_file.h"

#include <png.h>

#include <string>
#include <vector>

#include "platform/base/file_util.h"

namespace platform::ui {
namespace {

// A PNG cannot hold more pixels than the bitmap limits allow in much less
// than this; a bigger file is refused before it is read into memory.
constexpr size_t kMaxImageFileBytes = size_t{64} << 20;

}  // namespace

Image DecodePngImage(std::span<const uint8_t> bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return Image();
  // Both sides and the byte count are checked before any pixel memory is
  // taken: the header alone decides how much the decoder writes.
  if (png.width == 0 || png.height == 0 || png.width > kMaxBitmapDimension ||
      png.height > kMaxBitmapDimension ||
      size_t{png.width} * png.height * kBytesPerPixel > kMaxBitmapBytes) {
    png_image_free(&png);
    return Image();
  }
  png.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return Image();
  }
  std::optional<Bitmap> bitmap = Bitmap::Create(png.width, png.height, std::move(pixels));
  if (!bitmap) return Image();
  MultiScaleImage image;
  image.AddRepresentation(std::move(*bitmap), 1.0f);
  return Image(std::move(image));
}

Image LoadImageFromFile(const base::FilePath& path) {
  std::string contents;
  if (!base::ReadFileToStringWithMaxSize(path, &contents, kMaxImageFileBytes)) return Image();
  return DecodePngImage(
      std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
}

}  // namespace platform::ui
