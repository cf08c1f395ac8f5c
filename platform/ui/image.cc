#include "platform/ui/image.h"

#include <cmath>

namespace platform::ui {
namespace {

constexpr size_t kBitmapHeaderBytes = 3 * sizeof(uint32_t);

void AppendUint32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t ReadUint32(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// The pixel byte count of a bitmap of that size, or nothing beyond the limits.
std::optional<size_t> PixelBytesFor(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxBitmapDimension || height > kMaxBitmapDimension)
    return std::nullopt;
  uint64_t bytes = uint64_t{width} * height * kBytesPerPixel;
  if (bytes > kMaxBitmapBytes) return std::nullopt;
  return static_cast<size_t>(bytes);
}

}  // namespace

std::optional<Bitmap> Bitmap::Create(uint32_t width, uint32_t height,
                                     std::vector<uint8_t> pixels) {
  std::optional<size_t> expected = PixelBytesFor(width, height);
  if (!expected || pixels.size() != *expected) return std::nullopt;
  Bitmap bitmap;
  bitmap.width_ = width;
  bitmap.height_ = height;
  bitmap.pixels_ = std::move(pixels);
  return bitmap;
}

std::vector<uint8_t> EncodeBitmapBytes(const Bitmap& bitmap) {
  std::vector<uint8_t> out;
  out.reserve(kBitmapHeaderBytes + bitmap.byte_size());
  AppendUint32(&out, bitmap.width());
  AppendUint32(&out, bitmap.height());
  // Below the byte limit, so the count fits.
  AppendUint32(&out, static_cast<uint32_t>(bitmap.byte_size()));
  out.insert(out.end(), bitmap.pixels().begin(), bitmap.pixels().end());
  return out;
}

std::optional<Bitmap> DecodeBitmapBytes(std::span<const uint8_t> bytes) {
  if (bytes.size() < kBitmapHeaderBytes) return std::nullopt;
  uint32_t width = ReadUint32(bytes.data());
  uint32_t height = ReadUint32(bytes.data() + 4);
  uint32_t length = ReadUint32(bytes.data() + 8);
  // Everything is checked before a single pixel byte is allocated.
  std::optional<size_t> expected = PixelBytesFor(width, height);
  if (!expected || length != *expected || bytes.size() - kBitmapHeaderBytes != length)
    return std::nullopt;
  std::span<const uint8_t> pixels = bytes.subspan(kBitmapHeaderBytes);
  return Bitmap::Create(width, height, std::vector<uint8_t>(pixels.begin(), pixels.end()));
}

bool MultiScaleImage::AddRepresentation(Bitmap bitmap, float scale) {
  if (bitmap.empty() || !std::isfinite(scale) || scale <= 0.0f) return false;
  for (ImageRepresentation& held : representations_) {
    if (held.scale == scale) {
      held.bitmap = std::move(bitmap);
      return true;
    }
  }
  representations_.push_back({std::move(bitmap), scale});
  return true;
}

const ImageRepresentation* MultiScaleImage::GetNearest(float scale) const {
  const ImageRepresentation* best = nullptr;
  for (const ImageRepresentation& rep : representations_) {
    if (!best) {
      best = &rep;
      continue;
    }
    float distance = std::fabs(rep.scale - scale);
    float best_distance = std::fabs(best->scale - scale);
    if (distance < best_distance || (distance == best_distance && rep.scale > best->scale))
      best = &rep;
  }
  return best;
}

Image::Image(MultiScaleImage image) {
  if (!image.empty()) storage_ = std::make_shared<const MultiScaleImage>(std::move(image));
}

bool Image::IsEmpty() const { return !storage_; }

const MultiScaleImage& Image::AsMultiScaleImage() const {
  static const MultiScaleImage kEmpty;
  return storage_ ? *storage_ : kEmpty;
}

}  // namespace platform::ui
