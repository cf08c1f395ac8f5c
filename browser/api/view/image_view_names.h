// Fixed texts of the image-view script object: its module, export key,
// class and member.
#pragma once

#include <string_view>

#include "platform/views/image_view.h"

namespace brivanel {

inline constexpr std::string_view kImageViewModule = "brivanel_image_view";
// The constructor's key on the module's exports and in the public API
// object: the toolkit image view's class name.
inline constexpr std::string_view kImageViewExportKey = platform::views::ImageView::kViewClassName;
static_assert(kImageViewExportKey.size() == 9);
inline constexpr std::string_view kImageViewClassName = kImageViewExportKey;
inline constexpr std::string_view kSetImageMember = "setImage";
static_assert(kSetImageMember.size() == 8);

// Test hooks (built with test hooks only): an image object without pixels,
// and the size of the image an image view shows ({width, height} of its
// first representation, null when it shows none).
inline constexpr std::string_view kEmptyImageFunction = "emptyImage";
inline constexpr std::string_view kShownImageFunction = "shownImage";

}  // namespace brivanel
