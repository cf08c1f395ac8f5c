// Images read from and written to encoded bytes and files: PNG (libpng) and
// JPEG (libjpeg-turbo). Every decoder checks the bitmap limits from the
// header, before it takes any pixel memory.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/ui/image.h"

namespace platform::ui {

// The bitmap of PNG or JPEG bytes; nothing when the bytes are no such
// image, are damaged or are beyond the bitmap limits. A JPEG's is opaque.
std::optional<Bitmap> DecodePng(std::span<const uint8_t> bytes);
std::optional<Bitmap> DecodeJpeg(std::span<const uint8_t> bytes);

// PNG bytes of the bitmap, alpha kept; empty for an empty bitmap or when
// encoding fails.
std::vector<uint8_t> EncodePng(const Bitmap& bitmap);
// JPEG bytes at `quality`, taken as the encoder takes it (it bounds the
// value itself); the colours as they are shown over black.
std::vector<uint8_t> EncodeJpeg(const Bitmap& bitmap, int quality);

// The bytes of the file, or nothing when it cannot be read or is larger
// than any image the bitmap limits allow.
std::optional<std::string> ReadImageFileBytes(const base::FilePath& path);

// The file's image at scale 1; an empty image when the file cannot be read,
// is no PNG, is damaged or is beyond the bitmap limits.
Image LoadImageFromFile(const base::FilePath& path);
Image DecodePngImage(std::span<const uint8_t> bytes);

// The data-URL form of a bitmap: its PNG in Base64 behind the PNG type.
std::string BitmapToDataUrl(const Bitmap& bitmap);

}  // namespace platform::ui
