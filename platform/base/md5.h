// MD5 where a format names things by it (HTTP Digest answers, the desktop's
// thumbnail cache, the notification icons' file names): never for security.
#pragma once

#include <string>
#include <string_view>

namespace platform::base {

// The 32 lower-case hexadecimal digits of the MD5 of `data`.
std::string MD5HexDigest(std::string_view data);

}  // namespace platform::base
