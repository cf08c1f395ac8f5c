// Images as the runtime sees them: a bitmap of premultiplied BGRA pixels, a multi-scale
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

// The pixel byte count of a `width` x `height` bitmap, checked in 64 bits:
// nothing when a side is 0 or beyond the limits, or the bytes would be.
std::optional<size_t> BitmapByteSize(int64_t width, int64_t height);

// Width by height pixels, 4 bytes each (blue, green, red, alpha, the colours
// premultiplied by alpha), row by row without padding. A default bitmap is
// empty (0 by 0). Code that wants straight RGBA converts here, through
// FromRgba / ToRgba / ArgbAt, and nowhere else.
class Bitmap {
 public:
  Bitmap() = default;

  // Nothing when a side is 0 or beyond the limit, or the byte count is not
  // width * height * 4. The bytes are taken as they are (premultiplied BGRA).
  static std::optional<Bitmap> Create(uint32_t width, uint32_t height,
                                      std::vector<uint8_t> pixels);
  // The same from straight-alpha RGBA bytes.
  static std::optional<Bitmap> FromRgba(uint32_t width, uint32_t height,
                                        std::span<const uint8_t> rgba);
  // The pixels as straight-alpha RGBA bytes.
  std::vector<uint8_t> ToRgba() const;
  // Pixel `index` (row-major) as a straight-alpha 0xAARRGGBB value.
  uint32_t ArgbAt(size_t index) const;
  // Marked when every pixel is known opaque (a JPEG's).
  bool opaque() const { return opaque_; }
  void set_opaque(bool opaque) { opaque_ = opaque; }

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  bool empty() const { return pixels_.empty(); }
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  size_t byte_size() const { return pixels_.size(); }

  bool operator==(const Bitmap&) const = default;

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  bool opaque_ = false;
  std::vector<uint8_t> pixels_;
};

// One straight-alpha RGBA pixel as premultiplied BGRA, and back; the
// round trip keeps alpha 0 and 255 exact and others within one step.
void PremultiplyRgbaToBgra(const uint8_t* rgba, uint8_t* bgra, size_t pixel_count);
void UnpremultiplyBgraToRgba(const uint8_t* bgra, uint8_t* rgba, size_t pixel_count);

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
  // The representation stored for exactly `scale`, or null.
  const ImageRepresentation* GetExact(float scale) const;

  const std::vector<ImageRepresentation>& representations() const { return representations_; }
  bool empty() const { return representations_.empty(); }
  // The representation at the scale nearest to `scale` (the larger on a
  // tie), or null for an empty image.
  const ImageRepresentation* GetNearest(float scale) const;

 private:
  std::vector<ImageRepresentation> representations_;
};

// The platform image: cheap to copy, copies share one multi-scale image, so
// a representation added through one copy is seen by all of them.
class Image {
 public:
  Image() = default;
  explicit Image(MultiScaleImage image);

  bool IsEmpty() const;
  // An empty multi-scale image for an empty image.
  const MultiScaleImage& AsMultiScaleImage() const;
  // Adds to the shared storage (every copy sees it); an empty image gets
  // storage of its own. False when the multi-scale image refuses it.
  bool AddRepresentation(Bitmap bitmap, float scale);

 private:
  std::shared_ptr<MultiScaleImage> storage_;
};

// The scale factors resources are offered in. Holds every factor until
// something sets it (the browser before it is ready: 1x alone).
const std::vector<float>& GetSupportedScaleFactors();
void SetSupportedScaleFactors(std::vector<float> factors);

}  // namespace platform::ui
