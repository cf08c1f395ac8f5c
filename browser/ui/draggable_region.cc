/*
 * Folds the page's rectangles one at a time into a region that starts empty, so an empty list
 * yields an empty region, not null.
 */
#include "browser/ui/draggable_region.h"

namespace brivanel {

std::unique_ptr<platform::ui::Region> BuildDraggableRegion(
    const std::vector<DraggableRegionRecord>& records) {
  auto region = std::make_unique<platform::ui::Region>();
  for (const DraggableRegionRecord& record : records) {
    if (record.draggable)
      region->Union(record.bounds);
    else
      region->Subtract(record.bounds);
  }
  return region;
}

}  // namespace brivanel
