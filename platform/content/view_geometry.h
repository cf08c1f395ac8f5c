// The page view's size and its display's, in DIPs, with the display's scale
// factor (pixels per DIP): what the browser tells a page's main frame for
// its viewport, screen and device pixel ratio. Until it is told, a frame
// has a view of the size a new window has by default on a display of
// scale 1.
#pragma once

#include <cstdint>

namespace platform::content {

struct ViewGeometry {
  int32_t width = 800;
  int32_t height = 600;
  int32_t screen_width = 1920;
  int32_t screen_height = 1080;
  int32_t avail_width = 1920;
  int32_t avail_height = 1040;
  double scale = 1;
  bool operator==(const ViewGeometry&) const = default;
};

}  // namespace platform::content
