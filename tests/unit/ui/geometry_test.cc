/*
 * Pins down how the geometry types behave at the ends of their ranges. Conversions, sums and
 * rectangle edges stop at the limits of int32_t instead of wrapping, sizes stay at or above zero,
 * and insets cut one edge to keep a sum in range. Tables set inputs beside the values expected
 * back, and single expectations cover what the tables leave out.
 */
#include "platform/ui/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace platform::ui {
namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GeometryTest, FloatingToIntegerRoundsAndSaturates) {
  struct Case {
    double value;
    int32_t truncated;
    // Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN has no nearest integer
    // and becomes 0 in all four conversions.
    int32_t rounded;
    int32_t floor;
    int32_t ceil;
  } cases[] = {
      {2.5, 2, 3, 2, 3},
      {-2.5, -2, -3, -3, -2},
      {2.6, 2, 3, 2, 3},
      {1.9, 1, 2, 1, 2},
      {-1.9, -1, -2, -2, -1},
      {0.0, 0, 0, 0, 0},
      {kNaN, 0, 0, 0, 0},
      {kInf, kMax, kMax, kMax, kMax},
      {-kInf, kMin, kMin, kMin, kMin},
      {3e9, kMax, kMax, kMax, kMax},
      {-3e9, kMin, kMin, kMin, kMin},
      {kMax + 0.75, kMax, kMax, kMax, kMax},
      {kMin - 0.75, kMin, kMin, kMin, kMin},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClampToInt(c.value), c.truncated) << c.value;
    EXPECT_EQ(ClampRound(c.value), c.rounded) << c.value;
    EXPECT_EQ(ClampFloor(c.value), c.floor) << c.value;
    EXPECT_EQ(ClampCeil(c.value), c.ceil) << c.value;
  }
  EXPECT_EQ(ClampAdd(kMax, 1), kMax);
  EXPECT_EQ(ClampAdd(kMin, -1), kMin);
  EXPECT_EQ(ClampSub(kMin, 1), kMin);
  // The exact result is 2147483648, one more than kMax, so the difference saturates.
  EXPECT_EQ(ClampSub(0, kMin), kMax);
}

TEST(GeometryTest, SizesAreNeverNegativeAndTinyFloatingSidesAreZero) {
  EXPECT_EQ(Size(-5, 10), Size(0, 10));
  Size size(3, 4);
  size.set_height(-1);
  EXPECT_EQ(size, Size(3, 0));

  struct Case {
    float side;
    // A side has to exceed kMinimumSide to be kept: the limit itself is stored as 0, twice the
    // limit unchanged.
    float stored;
  } cases[] = {
      {0, 0},
      {-1, 0},
      {SizeF::kMinimumSide, 0},
      {2 * SizeF::kMinimumSide, 2 * SizeF::kMinimumSide},
      {0.5f, 0.5f},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SizeF(c.side, 1).width(), c.stored) << c.side;
    EXPECT_EQ(SizeF(1, c.side).height(), c.stored) << c.side;
  }
}

TEST(GeometryTest, RectanglesRoundComponentsAndNeverOverflowTheirEdges) {
  EXPECT_EQ(ToRoundedRect(RectF(1.5f, -1.5f, 10.4f, 0.5f)), Rect(2, -2, 10, 1));
  // Position and width saturate separately, and the negative height becomes 0.
  EXPECT_EQ(ToRoundedRect(RectF(1e20f, -1e20f, 1e20f, -3)), Rect(kMax, kMin, kMax, 0));
  EXPECT_EQ(Rect(kMax - 1, 0, 10, 10).right(), kMax);
  EXPECT_EQ(Rect(5, kMax, 1, 10).bottom(), kMax);
}

TEST(GeometryTest, InsetsKeepOppositeEdgesSummableIn32Bits) {
  struct Case {
    int32_t near_edge;
    int32_t far_edge;
    // The far edge is cut until near plus far fits in int32_t. With kMax - 2 near, a far edge of 5
    // shrinks to 2; with kMin near, -5 rises to 0.
    int32_t stored_far_edge;
  } cases[] = {
      {kMax, 5, 0}, {kMax - 2, 5, 2}, {kMin, -5, 0}, {-5, kMax, kMax}, {10, -20, -20},
  };
  for (const Case& c : cases) {
    Insets insets = Insets::TLBR(c.near_edge, c.near_edge, c.far_edge, c.far_edge);
    EXPECT_EQ(insets.top(), c.near_edge);
    EXPECT_EQ(insets.bottom(), c.stored_far_edge) << c.near_edge << " " << c.far_edge;
    EXPECT_EQ(insets.right(), c.stored_far_edge) << c.near_edge << " " << c.far_edge;
  }
  // Moving the near edge later cuts the far one again.
  Insets insets = Insets::TLBR(0, 0, kMax, 0);
  insets.set_top(10);
  // A top of 10 leaves room for only kMax - 10 below it.
  EXPECT_EQ(insets.bottom(), kMax - 10);
}

}  // namespace
}  // namespace platform::ui
