// What a host window asks the page views shown in it when it hit-tests a
// point of its client area: whether the point drags the window.
#pragma once

#include <cstdint>

#include "platform/ui/geometry.h"

namespace brivanel {

class DraggableRegionProvider {
 public:
  // HTCAPTION (platform/views/hit_test.h) when `point` (window
  // coordinates, DIP) lies in a region that drags the window, HTNOWHERE
  // otherwise.
  virtual int32_t NonClientHitTest(const platform::ui::Point& point) = 0;

 protected:
  virtual ~DraggableRegionProvider() = default;
};

}  // namespace brivanel
