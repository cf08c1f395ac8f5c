/*
 * Stores pixels as premultiplied BGRA and converts them to and from straight RGBA and a flat byte
 * record. Both FromRgba and DecodeBitmapBytes measure their input with BitmapByteSize before
 * allocating, then finish in Bitmap::Create, which checks the byte count again. MultiScaleImage
 * keeps such bitmaps by scale factor, and Image shares one MultiScaleImage between its copies
 * through a shared pointer. The list of supported scale factors is process-wide state, separate
 * from the images.
 */
#include "platform/ui/image.h"

#include <algorithm>
#include <cmath>

namespace platform::ui {
namespace {

constexpr size_t kBitmapHeaderBytes = 3 * sizeof(uint32_t);

// Lowest byte first, whatever the host's byte order: 0x0102 is written as 02 01 00 00.
void AppendUint32(std::vector<uint8_t>* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Each byte is widened to unsigned before its shift, since a top byte of 128 or more shifted by 24
// would not fit an int. Four bytes must be readable at `in`.
uint32_t ReadUint32(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

std::optional<size_t> PixelBytesFor(uint32_t width, uint32_t height) {
  return BitmapByteSize(width, height);
}

std::vector<float>& ScaleFactors() {
  static std::vector<float> factors = {1.0f, 1.25f, 1.33f, 1.4f, 1.5f, 1.8f,
                                       2.0f, 2.5f,  3.0f,  4.0f, 5.0f};
  return factors;
}

}  // namespace

std::optional<size_t> BitmapByteSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || width > kMaxBitmapDimension || height > kMaxBitmapDimension)
    return std::nullopt;
  // Both sides are at most 2^15 here, so the product cannot wrap.
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel;
  // The side limits alone are not enough: 32768 by 32768 passes them but needs 4 GiB. 8192 by 8192
  // comes to exactly the byte limit and is accepted.
  if (bytes > kMaxBitmapBytes) return std::nullopt;
  return static_cast<size_t>(bytes);
}

void PremultiplyRgbaToBgra(const uint8_t* rgba, uint8_t* bgra, size_t pixel_count) {
  for (size_t i = 0; i < pixel_count; ++i, rgba += 4, bgra += 4) {
    const uint32_t a = rgba[3];
    // All four source bytes are read before any is written, so both pointers may name the same
    // buffer.
    const uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
    if (a == 255) {
      bgra[0] = b, bgra[1] = g, bgra[2] = r, bgra[3] = 255;
      continue;
    }
    // Rounded c * a / 255 without a division.
    auto mul = [a](uint32_t c) {
      // For c = 200 and a = 128: t = 25728, t >> 8 = 100, and 25828 >> 8 = 100, the rounded value
      // of 100.39.
      uint32_t t = c * a + 128;
      return static_cast<uint8_t>((t + (t >> 8)) >> 8);
    };
    bgra[0] = mul(b), bgra[1] = mul(g), bgra[2] = mul(r), bgra[3] = static_cast<uint8_t>(a);
  }
}

void UnpremultiplyBgraToRgba(const uint8_t* bgra, uint8_t* rgba, size_t pixel_count) {
  for (size_t i = 0; i < pixel_count; ++i, rgba += 4, bgra += 4) {
    const uint32_t a = bgra[3];
    const uint8_t b = bgra[0], g = bgra[1], r = bgra[2];
    if (a == 255) {
      rgba[0] = r, rgba[1] = g, rgba[2] = b, rgba[3] = 255;
      continue;
    }
    // No colour survives at alpha 0, and the division below needs a nonzero alpha.
    if (a == 0) {
      rgba[0] = rgba[1] = rgba[2] = rgba[3] = 0;
      continue;
    }
    // A colour above its alpha (raw pixels from outside) saturates.
    auto div = [a](uint32_t c) {
      // Adding a / 2 rounds to nearest. At alpha 128 a stored 100 gives 25564 / 128 = 199; at
      // alpha 100 a stored 200 gives 510, held to 255.
      return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
    };
    rgba[0] = div(r), rgba[1] = div(g), rgba[2] = div(b), rgba[3] = static_cast<uint8_t>(a);
  }
}

std::optional<Bitmap> Bitmap::FromRgba(uint32_t width, uint32_t height,
                                       std::span<const uint8_t> rgba) {
  std::optional<size_t> expected = PixelBytesFor(width, height);
  // The conversion below reads four bytes per pixel with no check of its own, so the size must
  // match first.
  if (!expected || rgba.size() != *expected) return std::nullopt;
  std::vector<uint8_t> pixels(*expected);
  PremultiplyRgbaToBgra(rgba.data(), pixels.data(), *expected / kBytesPerPixel);
  return Create(width, height, std::move(pixels));
}

std::vector<uint8_t> Bitmap::ToRgba() const {
  std::vector<uint8_t> rgba(pixels_.size());
  UnpremultiplyBgraToRgba(pixels_.data(), rgba.data(), pixels_.size() / kBytesPerPixel);
  return rgba;
}

uint32_t Bitmap::ArgbAt(size_t index) const {
  uint8_t rgba[4];
  // `index` is not checked here; it must be below width * height.
  UnpremultiplyBgraToRgba(&pixels_[index * kBytesPerPixel], rgba, 1);
  return uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
}

std::optional<Bitmap> Bitmap::Create(uint32_t width, uint32_t height,
                                     std::vector<uint8_t> pixels) {
  std::optional<size_t> expected = PixelBytesFor(width, height);
  // An accepted bitmap has at least one pixel, so only a default or moved-from one can be empty.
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
  // The header check above keeps this subtraction from wrapping. A 2 by 1 bitmap needs length 8
  // and 20 bytes in total; a 21st byte makes the record invalid.
  if (!expected || length != *expected || bytes.size() - kBitmapHeaderBytes != length)
    return std::nullopt;
  std::span<const uint8_t> pixels = bytes.subspan(kBitmapHeaderBytes);
  return Bitmap::Create(width, height, std::vector<uint8_t>(pixels.begin(), pixels.end()));
}

bool MultiScaleImage::AddRepresentation(Bitmap bitmap, float scale) {
  // NaN must not get in: it never equals itself, so the search below could not find it again to
  // replace it.
  if (bitmap.empty() || !std::isfinite(scale) || scale <= 0.0f) return false;
  for (ImageRepresentation& held : representations_) {
    if (held.scale == scale) {
      held.bitmap = std::move(bitmap);
      return true;
    }
  }
  // Growing the vector can move its elements, so pointers from GetExact and GetNearest do not
  // outlast this call.
  representations_.push_back({std::move(bitmap), scale});
  return true;
}

const ImageRepresentation* MultiScaleImage::GetExact(float scale) const {
  for (const ImageRepresentation& rep : representations_)
    if (rep.scale == scale) return &rep;
  return nullptr;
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
    // With 1x and 2x held, a request for 1.5 is 0.5 from both, and 2x wins whichever was added
    // first.
    if (distance < best_distance || (distance == best_distance && rep.scale > best->scale))
      best = &rep;
  }
  return best;
}

Image::Image(MultiScaleImage image) {
  // Non-null storage means at least one representation; IsEmpty relies on this and tests the
  // pointer alone.
  if (!image.empty()) storage_ = std::make_shared<MultiScaleImage>(std::move(image));
}

bool Image::AddRepresentation(Bitmap bitmap, float scale) {
  if (!storage_) {
    MultiScaleImage fresh;
    // Storage is created only after the bitmap is accepted, so a refusal leaves the image empty.
    // Copies made while it was empty do not share the new storage.
    if (!fresh.AddRepresentation(std::move(bitmap), scale)) return false;
    storage_ = std::make_shared<MultiScaleImage>(std::move(fresh));
    return true;
  }
  return storage_->AddRepresentation(std::move(bitmap), scale);
}

const std::vector<float>& GetSupportedScaleFactors() { return ScaleFactors(); }

// Replaces the contents of the one shared vector: references from GetSupportedScaleFactors see the
// new list, but iterators into the old one become invalid.
void SetSupportedScaleFactors(std::vector<float> factors) { ScaleFactors() = std::move(factors); }

bool Image::IsEmpty() const { return !storage_; }

const MultiScaleImage& Image::AsMultiScaleImage() const {
  static const MultiScaleImage kEmpty;
  // The static empty image gives callers a reference that stays valid without any storage.
  return storage_ ? *storage_ : kEmpty;
}

}  // namespace platform::ui
