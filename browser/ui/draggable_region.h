// The parts of a page that drag its window: the page reports a list of
// rectangles, each marked draggable or not, and the window tests points
// against the one region the list makes.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/geometry.h"
#include "platform/ui/region.h"

namespace brivanel {

// One rectangle as a page reports it, in page coordinates. A negative
// width or height is an empty rectangle.
struct DraggableRegionRecord {
  platform::ui::Rect bounds;
  bool draggable = false;
};

// Draggable rectangles are added and the others taken away, in list order,
// so a later record wins where two overlap.
std::unique_ptr<platform::ui::Region> BuildDraggableRegion(
    const std::vector<DraggableRegionRecord>& records);

}  // namespace brivanel
