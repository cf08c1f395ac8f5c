// Images as the runtime sees them: a bitmap of RGBA pixels, a multi-scale
// image holding one bitmap per scale factor, and the platform image that
// shares one multi-scale image between all its copies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform::ui {

// Limits on any bitmap: a side of more than this many pixels, or more pixel
// bytes than this, is refused, so no outside record can make us allocate
// without bound.
inline constexpr uint32_t kMaxBitmapDimension = 32768;
inline constexpr size_t kMaxBitmapBytes = size_t{256} << 20;
inline constexpr size_t kBytesPerPixel = 4;

// Width by height pixels, 4 bytes each (red, green, blue, alpha), row by row
// without padding. A default bitmap is empty (0 by 0).
class Bitmap {
 public:
  Bitmap() = default;

  // Nothing when a side is 0 or beyond the limit, or the byte count is not
  // width * height * 4.
  static std::optional<Bitmap> Create(uint32_t width, uint32_t height,
                                      std::vector<uint8_t> pixels);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  size_t byte_size() const { return pixels_.size(); }

  bool operator==(const Bitmap&) const = default;

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  std::vector<uint8_t> pixels_;
};

// The IPC form of one bitmap: width, height and the pixel byte count as
// little-endian 32-bit values, then the pixels.
std::vector<uint8_t> EncodeBitmapBytes(const Bitmap& bitmap);
// Nothing unless `bytes` is exactly one such record of a bitmap that
// Bitmap::Create accepts.
std::optional<Bitmap> DecodeBitmapBytes(std::span<const uint8_t> bytes);

struct ImageRepresentation {
  Bitmap bitmap;
  float scale = 1.0f;
};

// One bitmap per scale factor, in the order they were added.
class MultiScaleImage {
 public:
  // Refuses (false, nothing changed) an empty bitmap or a scale that is not
  // finite and positive. A bitmap for a scale already present replaces the
  // one held, in its place.
  bool AddRepresentation(Bitmap bitmap, float scale);

  const std::vector<ImageRepresentation>& representations() const { return representations_; }
  bool empty() const { return representations_.empty(); }
  // The representation at the scale nearest to `scale` (the larger on a
  // tie), or null for an empty image.
  const ImageRepresentation* GetNearest(float scale) const;

 private:
  std::vector<ImageRepresentation> representations_;
};

// The platform image: cheap to copy, copies share one multi-scale image.
class Image {
 public:
  Image() = default;
  explicit Image(MultiScaleImage image);

  bool IsEmpty() const;
  // An empty multi-scale image for an empty image.
  const MultiScaleImage& AsMultiScaleImage() const;

 private:
  std::shared_ptr<const MultiScaleImage> storage_;
};

}  // namespace platform::ui
