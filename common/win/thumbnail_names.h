// The errors a thumbnail request rejects with.
#pragma once

#include <string_view>

namespace brivanel {

// A side of 0 (or below).
inline constexpr std::string_view kThumbnailSizeError = "Invalid thumbnail size";
static_assert(kThumbnailSizeError.size() == 22);
inline constexpr std::string_view kThumbnailNoItemError =
    "Failed to find the item at the thumbnail's path";
static_assert(kThumbnailNoItemError.size() == 47);
inline constexpr std::string_view kThumbnailNoneError =
    "No thumbnail for the file: not an image, and none is cached.";
static_assert(kThumbnailNoneError.size() == 60);

}  // namespace brivanel
