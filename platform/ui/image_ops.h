// Resizing and cropping of bitmaps and multi-scale images. Resizing is
// separable (rows, then columns) on the premultiplied pixels, so colours
// of transparent pixels never bleed into their neighbours.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ui/geometry.h"
#include "platform/ui/image.h"

namespace platform::ui {

enum class ResizeQuality {
  kGood,    // box filter: each target pixel the mean of the pixels it covers
  kBetter,  // bicubic (Catmull-Rom)
  kBest,    // Lanczos, three lobes
};

// The bitmap at `width` x `height` pixels; nothing when a side is not
// positive or the target is beyond the bitmap limits (checked before any
// memory is taken), or the source is empty.
std::optional<Bitmap> ResizeBitmap(const Bitmap& source, int32_t width, int32_t height,
                                   ResizeQuality quality);

// The pixel size a representation at `scale` has for a size of `width` x
// `height` device-independent units (rounded to the nearest pixel, at
// least 1).
int64_t ScaledSide(int32_t side, float scale);

// Every representation resized to `width` x `height` device-independent
// units. Nothing when a target is beyond the bitmap limits; an empty image
// for an empty one or a side not above 0.
std::optional<Image> ResizeImage(const Image& image, int32_t width, int32_t height,
                                 ResizeQuality quality);

// The part of every representation under `rect` (device-independent
// units), clipped to the bitmap; representations with nothing left are
// dropped, so a rectangle wholly outside gives an empty image.
Image CropImage(const Image& image, const Rect& rect);

}  // namespace platform::ui
