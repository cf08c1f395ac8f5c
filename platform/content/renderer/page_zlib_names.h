// Fixed texts of the page's compression streams: the TypeErrors their
// natives throw (the streams error with them).
#pragma once

#include <string_view>

namespace platform::content {

inline constexpr std::string_view kZlibBadFormat = "The format is not deflate, deflate-raw or gzip";
static_assert(kZlibBadFormat.size() == 46);
inline constexpr std::string_view kZlibNotBufferSource = "The chunk is not an ArrayBuffer or an ArrayBufferView";
static_assert(kZlibNotBufferSource.size() == 53);
inline constexpr std::string_view kZlibCorrupt = "The compressed data is not valid";
static_assert(kZlibCorrupt.size() == 32);
inline constexpr std::string_view kZlibTruncated = "The compressed data ended before its end";
static_assert(kZlibTruncated.size() == 40);
inline constexpr std::string_view kZlibTrailing = "Data follows the end of the compressed data";
static_assert(kZlibTrailing.size() == 43);
inline constexpr std::string_view kZlibClosed = "The compression stream is closed";
static_assert(kZlibClosed.size() == 32);

}  // namespace platform::content
