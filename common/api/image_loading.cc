/*
 * Turns encoded bytes, raw pixels, files and icon handles into bitmaps and adds them to an image,
 * each at a scale factor. The loaders meet in one helper that reports a failed decode as false,
 * which lets callers try one format after another. Loading by path sits on top: the file name
 * decides whether one file is read or a base file together with its scaled siblings.
 */
#include "common/api/image_loading.h"

#include <fnmatch.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/api/image_names.h"
#include "common/archive/vesk_cache.h"
#include "platform/base/strings.h"
#include "platform/ui/image_file.h"
#include "platform/win/gdi.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;

bool AddBitmap(ui::Image* image, std::optional<ui::Bitmap> bitmap, double scale) {
  if (!bitmap) return false;
  return image->AddRepresentation(std::move(*bitmap), static_cast<float>(scale));
}

// The base name without its extension.
std::string NameOf(const platform::base::FilePath& path) {
  return path.BaseName().RemoveExtension().value();
}

}  // namespace

bool AddImageRepFromPng(ui::Image* image, const uint8_t* bytes, size_t length, double scale) {
  return AddBitmap(image, ui::DecodePng(std::span(bytes, length)), scale);
}

bool AddImageRepFromJpeg(ui::Image* image, const uint8_t* bytes, size_t length, double scale) {
  std::optional<ui::Bitmap> bitmap = ui::DecodeJpeg(std::span(bytes, length));
  // JPEG carries no alpha channel, so the bitmap can be marked opaque.
  if (bitmap) bitmap->set_opaque(true);
  return AddBitmap(image, std::move(bitmap), scale);
}

bool AddImageRepFromBuffer(ui::Image* image, const uint8_t* bytes, size_t length, int32_t width,
                           int32_t height, double scale) {
  // Encoded forms win: when the bytes load as PNG or JPEG, width and height are never looked at. A
  // zero side then means there are no raw pixels to fall back on.
  if (AddImageRepFromPng(image, bytes, length, scale)) return true;
  if (AddImageRepFromJpeg(image, bytes, length, scale)) return true;
  if (width == 0 || height == 0) return false;
  // Negative sides and sizes past the limits are refused here, before the
  // length test and before anything is allocated.
  std::optional<size_t> size = ui::BitmapByteSize(width, height);
  // A longer buffer is accepted and only its first *size bytes are copied; a shorter one must be
  // refused, or the copy would read past its end.
  if (!size || *size > length) return false;
  return AddBitmap(image,
                   ui::Bitmap::Create(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                      std::vector<uint8_t>(bytes, bytes + *size)),
                   scale);
}

bool AddImageRepFromFile(ui::Image* image, const platform::base::FilePath& path, double scale) {
  std::string contents;
  if (!ReadFileMaybeFromVesk(path, &contents)) return false;
  const auto* bytes = reinterpret_cast<const uint8_t*>(contents.data());
  return AddImageRepFromPng(image, bytes, contents.size(), scale) ||
         AddImageRepFromJpeg(image, bytes, contents.size(), scale);
}

bool AddImageRepFromIconHandle(ui::Image* image, platform::win::HICON icon) {
  platform::win::IconBits bits;
  if (!icon || !platform::win::GetIconBitsForTesting(icon, &bits) || bits.pixels.empty())
    return false;
  std::vector<uint8_t> rgba;
  rgba.reserve(bits.pixels.size() * 4);
  // Each pixel is packed with alpha in the top byte and blue in the lowest, and is unpacked in R,
  // G, B, A order: 0x80FF4020 becomes FF 40 20 80.
  for (uint32_t argb : bits.pixels) {
    rgba.push_back(static_cast<uint8_t>(argb >> 16));
    rgba.push_back(static_cast<uint8_t>(argb >> 8));
    rgba.push_back(static_cast<uint8_t>(argb));
    rgba.push_back(static_cast<uint8_t>(argb >> 24));
  }
  return AddBitmap(image,
                   ui::Bitmap::FromRgba(static_cast<uint32_t>(bits.width),
                                        static_cast<uint32_t>(bits.height), rgba),
                   1.0);
}

float GetScaleFactorFromPath(const platform::base::FilePath& path) {
  const std::string name = NameOf(path);
  // The first matching entry wins, so if one suffix ends with another, the longer must stand
  // earlier in the table.
  for (const ScaleSuffixEntry& entry : kScaleSuffixTable) {
    if (platform::base::EndsWith(name, entry.suffix,
                                 platform::base::CompareCase::INSENSITIVE_ASCII))
      return entry.scale;
  }
  return 1.0f;
}

bool PopulateImageFromPath(ui::Image* image, const platform::base::FilePath& path) {
  const std::string name = NameOf(path);
  // A name that already carries a scale suffix loads that file alone, without looking for
  // siblings. One that fits the pattern but no table entry loads at 1.0.
  if (fnmatch(std::string(kScaleSuffixPattern).c_str(), name.c_str(), 0) == 0)
    return AddImageRepFromFile(image, path, GetScaleFactorFromPath(path));
  bool added = AddImageRepFromFile(image, path, 1.0);
  for (const ScaleSuffixEntry& entry : kScaleSuffixTable) {
    platform::base::FilePath variant = path.InsertBeforeExtension(entry.suffix);
    if (variant.empty()) continue;
    added |= AddImageRepFromFile(image, variant, entry.scale);
  }
  return added;
}

}  // namespace brivanel
