// window.open's features text as the renderer and the browser both read
// it.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::content {

// window.open's features text: its bounds (a size below 1 is not given)
// and whether the new window is cut off from its opener.
struct OpenFeatures {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool has_x = false, has_y = false;
  bool noopener = false;
  bool noreferrer = false;
  // Any feature besides noopener and noreferrer: the window is a popup.
  bool any_other = false;
};

OpenFeatures ParseOpenFeatures(std::string_view features);

}  // namespace platform::content
