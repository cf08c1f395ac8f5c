// The most a page's notification may carry from its renderer: a renderer
// that sends more is killed, so the renderer itself sends no more.
#pragma once

#include <cstddef>

namespace platform::content {

inline constexpr size_t kMaxNotificationTextLength = 8192;  // UTF-16 units, title and body
inline constexpr size_t kMaxNotificationTagLength = 1024;   // bytes
inline constexpr size_t kMaxNotificationIconUrlLength = size_t{2} << 20;
inline constexpr size_t kMaxNotificationIconBytes = size_t{4} << 20;

// The most a built-in page's message to its browser end may carry.
inline constexpr size_t kMaxWebUIMessageNameLength = 256;            // bytes
inline constexpr size_t kMaxWebUIMessageArgsLength = size_t{1} << 20;  // bytes of JSON

}  // namespace platform::content
