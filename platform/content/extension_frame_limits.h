// What the extension layer's frame messages may carry: longer ones are a
// bad message.
#pragma once

#include <cstddef>

namespace platform::content {

inline constexpr size_t kMaxExtensionFunctionNameLength = 256;
// One call's arguments, one answer or one port message, as JSON.
inline constexpr size_t kMaxExtensionMessageBytes = size_t{64} << 20;

}  // namespace platform::content
