// Names of the clipboard's formats: the MIME types it keeps and lists, and
// the target of our own that carries a bookmark's title.
#pragma once

#include <string_view>

namespace platform::ui {

inline constexpr std::string_view kMimeTypeText = "text/plain";
inline constexpr std::string_view kMimeTypeHtml = "text/html";
inline constexpr std::string_view kMimeTypeRtf = "text/rtf";
inline constexpr std::string_view kMimeTypeUriList = "text/uri-list";
inline constexpr std::string_view kMimeTypePng = "image/png";
inline constexpr std::string_view kMimeTypeJpeg = "image/jpeg";
// A bookmark is its URL (as a one-line URI list) and its title under this
// target, which no other program reads.
inline constexpr std::string_view kMimeTypeBookmarkTitle = "application/x-brivanel-bookmark-title";
static_assert(kMimeTypeBookmarkTitle.size() == 37);
// Raw formats whose names are no MIME type go to other programs behind
// this prefix (a name without a '/' would pass for a program's private
// target), and come back from them without it.
inline constexpr std::string_view kCustomFormatPrefix = "application/x-brivanel-custom;name=";
static_assert(kCustomFormatPrefix.size() == 35);

}  // namespace platform::ui
