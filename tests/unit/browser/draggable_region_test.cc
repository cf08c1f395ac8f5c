/*
 * Checks how a list of flagged rectangles becomes one region. Records apply in order, a true flag
 * adding its rectangle and a false one cutting it out, so the same two records give different
 * regions when swapped.
 */
#include "browser/ui/draggable_region.h"

#include <gtest/gtest.h>

namespace brivanel {
namespace {

using platform::ui::Point;
using platform::ui::Rect;

TEST(DraggableRegionTest, LaterRecordsWinWhereTheyOverlap) {
  const Rect bar(0, 0, 100, 20);
  const Rect button(80, 0, 20, 20);
  struct Case {
    const char* name;
    std::vector<DraggableRegionRecord> records;
    std::vector<Rect> rects;
  };
  const Case cases[] = {
      {"empty list", {}, {}},
      {"a button cuts a hole in the bar", {{bar, true}, {button, false}}, {{0, 0, 80, 20}}},
      {"listed first it changes nothing", {{button, false}, {bar, true}}, {bar}},
      {"a negative size is nothing", {{Rect(0, 0, -5, 10), true}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<platform::ui::Region> region = BuildDraggableRegion(c.records);
    // Even an empty list gives a region, not null.
    ASSERT_TRUE(region);
    EXPECT_EQ(region->GetRects(), c.rects);
  }
  std::unique_ptr<platform::ui::Region> region =
      BuildDraggableRegion({{bar, true}, {button, false}});
  // The button's left edge, x = 80, belongs to the button, so 79 is the last column of the bar.
  EXPECT_TRUE(region->Contains(Point{79, 10}));
  EXPECT_FALSE(region->Contains(Point{80, 10}));
}

}  // namespace
}  // namespace brivanel
