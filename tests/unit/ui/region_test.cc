/*
 * Checks regions as sets of pixels with one canonical list of rectangles. A region is built from a
 * sequence of unions and subtractions, and its list must depend on the covered pixels, not on the
 * steps that led there. Further tests probe points, bounds and intersection around a square hole,
 * and coordinates at both ends of the 32-bit range.
 */
#include "platform/ui/region.h"

#include <limits>

#include <gtest/gtest.h>

namespace platform::ui {
namespace {

// One step of building a region: a rectangle added or taken away.
struct Step {
  bool add;
  Rect rect;
};

// Steps apply strictly in order: subtracting from a still empty region does nothing, and a later
// union can fill a hole again.
Region Build(const std::vector<Step>& steps) {
  Region region;
  for (const Step& step : steps) {
    if (step.add)
      region.Union(step.rect);
    else
      region.Subtract(step.rect);
  }
  return region;
}

TEST(RegionTest, UnionAndSubtractGiveCanonicalRectangles) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Rect> rects;
  };
  // Rectangles are listed in bands from top to bottom, and left to right within a band. Two 10 x
  // 10 squares offset by 5 give three bands: x 0 to 10, then 0 to 15 where both overlap in height,
  // then 5 to 15.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"empty rectangle", {{true, {5, 5, 0, 10}}}, {}},
      {"one", {{true, {0, 0, 10, 10}}}, {{0, 0, 10, 10}}},
      // Two halves side by side and one above the other are one rectangle.
      {"halves merge", {{true, {0, 0, 5, 10}}, {true, {5, 0, 5, 10}}}, {{0, 0, 10, 10}}},
      {"stacked merge", {{true, {0, 0, 10, 4}}, {true, {0, 4, 10, 6}}}, {{0, 0, 10, 10}}},
      {"overlap", {{true, {0, 0, 10, 10}}, {true, {5, 5, 10, 10}}},
       {{0, 0, 10, 5}, {0, 5, 15, 5}, {5, 10, 10, 5}}},
      {"hole", {{true, {0, 0, 30, 30}}, {false, {10, 10, 10, 10}}},
       {{0, 0, 30, 10}, {0, 10, 10, 10}, {20, 10, 10, 10}, {0, 20, 30, 10}}},
      {"subtract before add has no effect", {{false, {10, 10, 10, 10}}, {true, {0, 0, 30, 30}}},
       {{0, 0, 30, 30}}},
      {"hole filled again",
       {{true, {0, 0, 30, 30}}, {false, {10, 10, 10, 10}}, {true, {10, 10, 10, 10}}},
       {{0, 0, 30, 30}}},
      {"subtract all", {{true, {0, 0, 10, 10}}, {false, {-5, -5, 30, 30}}}, {}},
      {"disjoint", {{true, {20, 0, 5, 5}}, {true, {0, 0, 5, 5}}}, {{0, 0, 5, 5}, {20, 0, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Region region = Build(c.steps);
    EXPECT_EQ(region.GetRects(), c.rects);
    EXPECT_EQ(region.IsEmpty(), c.rects.empty());
    // The same pixels built from the listed rectangles are the same region.
    Region rebuilt;
    for (const Rect& rect : c.rects) rebuilt.Union(rect);
    EXPECT_EQ(region, rebuilt);
  }
}

TEST(RegionTest, ContainsBoundsAndIntersect) {
  const Region region = Build({{true, {0, 0, 30, 30}}, {false, {10, 10, 10, 10}}});
  struct Probe {
    Point point;
    bool inside;
  };
  // Right and bottom edges are exclusive: 29 is inside and 30 is not. The hole covers 10 to 19, so
  // 9 and 20 are inside again.
  const Probe probes[] = {
      {{0, 0}, true},    {{29, 29}, true},   {{30, 0}, false}, {{0, 30}, false},
      {{-1, 5}, false},  {{10, 10}, false},  {{19, 19}, false}, {{20, 15}, true},
      {{9, 15}, true},
  };
  for (const Probe& p : probes) EXPECT_EQ(region.Contains(p.point), p.inside) << p.point.ToString();
  EXPECT_EQ(region.GetBounds(), Rect(0, 0, 30, 30));
  EXPECT_EQ(Region().GetBounds(), Rect());

  Region cut = region;
  cut.Intersect(Region(Rect(5, 5, 10, 10)));
  // The square from 5 to 15 loses its lower right quarter to the hole, leaving a full-width strip
  // above a half-width one.
  EXPECT_EQ(cut.GetRects(), (std::vector<Rect>{{5, 5, 10, 5}, {5, 10, 5, 5}}));
}

TEST(RegionTest, EdgesAtTheEndOfTheRangeSaturate) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The far edge would be kMax + 90. It stops at kMax, which leaves a width of 10.
  Region region(Rect(kMax - 10, kMax - 10, 100, 100));
  EXPECT_EQ(region.GetRects(), (std::vector<Rect>{{kMax - 10, kMax - 10, 10, 10}}));
  EXPECT_TRUE(region.Contains({kMax - 1, kMax - 1}));
  EXPECT_FALSE(region.Contains({kMax, kMax}));
  region.Union(Rect(kMin, kMin, 10, 10));
  // The true extent, 2^32 - 1, does not fit a signed 32-bit width, so the width and height
  // saturate at kMax.
  EXPECT_EQ(region.GetBounds(), Rect(kMin, kMin, kMax, kMax));
}

}  // namespace
}  // namespace platform::ui
