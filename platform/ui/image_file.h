// Images read from files. PNG only for now.
#pragma once

#include <cstdint>
#include <span>

#include "platform/base/file_path.h"
#include "platform/ui/image.h"

namespace platform::ui {

// The file's image at scale 1; an empty image when the file cannot be read,
// is no PNG, is damaged or is beyond the bitmap limits.
Image LoadImageFromFile(const base::FilePath& path);
Image DecodePngImage(std::span<const uint8_t> bytes);

}  // namespace platform::ui
