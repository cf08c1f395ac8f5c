// Filling a platform image from encoded bytes, raw pixels, files (with
// their scale variants) and icon handles. Each function adds at most one
// representation (PopulateImageFromPath one per file it finds) and answers
// whether it added any; nothing here reports an error.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/base/file_path.h"
#include "platform/ui/image.h"
#include "platform/win/types.h"

namespace brivanel {

struct ScaleSuffixEntry {
  std::string_view suffix;
  float scale;
};
// The markers a scale variant of an image file carries at the end of its
// base name, in the order they are looked for.
inline constexpr std::array<ScaleSuffixEntry, 11> kScaleSuffixTable = {{
    {"@1x", 1.0f},
    {"@1.25x", 1.25f},
    {"@1.33x", 1.33f},
    {"@1.4x", 1.4f},
    {"@1.5x", 1.5f},
    {"@1.8x", 1.8f},
    {"@2x", 2.0f},
    {"@2.5x", 2.5f},
    {"@3x", 3.0f},
    {"@4x", 4.0f},
    {"@5x", 5.0f},
}};

bool AddImageRepFromPng(platform::ui::Image* image, const uint8_t* bytes, size_t length,
                        double scale);
// The representation is marked opaque.
bool AddImageRepFromJpeg(platform::ui::Image* image, const uint8_t* bytes, size_t length,
                         double scale);
// PNG, else JPEG, else `width` x `height` premultiplied BGRA pixels from
// the start of the bytes (a longer buffer's excess ignored). A size past
// the bitmap limits adds nothing and allocates nothing.
bool AddImageRepFromBuffer(platform::ui::Image* image, const uint8_t* bytes, size_t length,
                           int32_t width, int32_t height, double scale);
// PNG, else JPEG, read from the file (inside the archive too).
bool AddImageRepFromFile(platform::ui::Image* image, const platform::base::FilePath& path,
                         double scale);
// The icon's pixels at scale 1; a null or unknown handle adds nothing.
bool AddImageRepFromIconHandle(platform::ui::Image* image, platform::win::HICON icon);

// The scale a file name announces by its suffix (ASCII case ignored), else 1.
float GetScaleFactorFromPath(const platform::base::FilePath& path);
// The file at scale 1 and each of its scale variants that exists; a file
// whose name carries a suffix of its own is added alone, at that scale.
bool PopulateImageFromPath(platform::ui::Image* image, const platform::base::FilePath& path);

}  // namespace brivanel
