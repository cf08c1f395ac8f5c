/*
 * Checks layout managers by the exact rectangles their views end up with. A test gives a host View
 * its manager, sets up the children's sizes and flex, and then sizes the host; bounds are read
 * straight after that, with no explicit layout call between. FlexLayout is run through a table of
 * alignments and shrinking and then through margins and growth, BoxLayout through weighted flex,
 * and a small custom manager shows what the host does with a proposal for a view it does not own.
 */
#include "platform/views/layout_manager.h"

#include <gtest/gtest.h>

#include "platform/views/view.h"

namespace platform::views {
namespace {

// One row of the table: the settings for a fresh host and the bounds they must give. Only the
// width varies, as the test fixes the host's height at 50.
struct FlexCase {
  const char* name;
  int32_t host_width;
  LayoutAlignment main;
  LayoutAlignment cross;
  ui::Insets interior;
  bool shrink;  // the children may shrink to their minimums
  FlexAllocationOrder order;
  // One rectangle per child in the order they were added, relative to the host. The check indexes
  // it without a size test, so a row needs three.
  std::vector<ui::Rect> expected;
};

TEST(FlexLayoutTest, Table) {
  const ui::Insets margin = ui::Insets::TLBR(5, 10, 5, 10);
  const auto S = LayoutAlignment::kStart;
  const auto N = FlexAllocationOrder::kNormal;
  const FlexCase cases[] = {
      {"start", 200, S, S, {}, false, N, {{0, 0, 40, 10}, {40, 0, 60, 20}, {100, 0, 30, 30}}},
      {"centre", 200, LayoutAlignment::kCenter, S, {}, false, N,
       {{35, 0, 40, 10}, {75, 0, 60, 20}, {135, 0, 30, 30}}},
      {"end", 200, LayoutAlignment::kEnd, S, {}, false, N,
       {{70, 0, 40, 10}, {110, 0, 60, 20}, {170, 0, 30, 30}}},
      {"interior margin", 200, S, S, margin, false, N,
       {{10, 5, 40, 10}, {50, 5, 60, 20}, {110, 5, 30, 30}}},
      {"cross stretch", 200, S, LayoutAlignment::kStretch, margin, false, N,
       {{10, 5, 40, 40}, {50, 5, 60, 40}, {110, 5, 30, 40}}},
      {"cross end", 200, S, LayoutAlignment::kEnd, {}, false, N,
       {{0, 40, 40, 10}, {40, 30, 60, 20}, {100, 20, 30, 30}}},
      // 100 wide: the minimums (20, 30, 10) take 60, the other 40 go to the
      // children in allocation order up to their preferred widths.
      {"shrink normal", 100, S, S, {}, true, N, {{0, 0, 40, 10}, {40, 0, 50, 20}, {90, 0, 10, 30}}},
      {"shrink reverse", 100, S, S, {}, true, FlexAllocationOrder::kReverse,
       {{0, 0, 20, 10}, {20, 0, 50, 20}, {70, 0, 30, 30}}},
      // Not allowed to shrink: preferred widths, overflowing the host.
      {"no shrink", 100, S, S, {}, false, N, {{0, 0, 40, 10}, {40, 0, 60, 20}, {100, 0, 30, 30}}},
  };
  // The widths add up to 130, so a host 200 wide has 70 to spare: centring starts at 35 and end
  // alignment at 70. Across, end alignment in a height of 50 puts a child 10 high at y 40.
  const ui::Size preferred[] = {{40, 10}, {60, 20}, {30, 30}};
  const ui::Size minimum[] = {{20, 10}, {30, 20}, {10, 30}};
  for (const FlexCase& c : cases) {
    SCOPED_TRACE(c.name);
    View host;
    host.SetLayoutManager(std::make_unique<FlexLayout>())
        ->SetMainAxisAlignment(c.main)
        .SetCrossAxisAlignment(c.cross)
        .SetInteriorMargin(c.interior)
        .SetFlexAllocationOrder(c.order);
    std::vector<View*> children;
    for (int i = 0; i < 3; ++i) {
      View* child = host.AddChildView(std::make_unique<View>());
      child->SetPreferredSize(preferred[i]);
      child->SetMinimumSize(minimum[i]);
      // Without a specification a child keeps its preferred width even when the host is too
      // narrow. With the default one, "shrink normal" gives the first child 20 more than its
      // minimum, the second the other 20, and the third stays at 10.
      if (c.shrink) child->SetFlexSpecification(FlexSpecification());
      children.push_back(child);
    }
    // The size comes last, when the children and their flex are in place, because the bounds below
    // are the result of this call.
    host.SetSize(ui::Size(c.host_width, 50));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(children[i]->bounds(), c.expected[i]) << i;
  }
}

// Walks one vertical layout through changing margin settings, so each step builds on the settings
// left by the one before.
TEST(FlexLayoutTest, PreferredSizeMarginsAndGrowth) {
  View host;
  FlexLayout* flex = host.SetLayoutManager(std::make_unique<FlexLayout>());
  flex->SetOrientation(LayoutOrientation::kVertical)
      .SetInteriorMargin(ui::Insets::TLBR(4, 4, 4, 4))
      .SetMinimumCrossAxisSize(100)
      .SetDefaultChildMargins(ui::Insets::TLBR(3, 0, 3, 0));
  View* a = host.AddChildView(std::make_unique<View>());
  View* b = host.AddChildView(std::make_unique<View>());
  a->SetPreferredSize(ui::Size(20, 10));
  b->SetPreferredSize(ui::Size(30, 10));
  // 4 + 3 + 10 + 3 + 3 + 10 + 3 + 4 = 40 high; the cross size is raised.
  EXPECT_EQ(host.GetPreferredSize(), ui::Size(100, 40));
  // Neighbouring margins now share their space, the larger one counting: 4 + 10 + 3 + 10 + 4 = 31.
  flex->SetCollapseMargins(true);  // 4|3 -> 4, 3|3 -> 3, 3|4 -> 4
  EXPECT_EQ(host.GetPreferredSize(), ui::Size(100, 31));
  // The outer child margins at the two ends drop out while those between the children stay: 4 + 10
  // + 6 + 10 + 4 = 34.
  flex->SetIgnoreDefaultMainAxisMargins(true).SetCollapseMargins(false);  // 4, 3 + 3, 4
  EXPECT_EQ(host.GetPreferredSize(), ui::Size(100, 34));

  // An unbounded child takes the free space.
  b->SetFlexSpecification(FlexSpecification(MinimumFlexSizeRule::kPreferred,
                                            MaximumFlexSizeRule::kUnbounded));
  // The preferred height is 34, so 66 is free and b grows from 10 to 76, ending at 96 above the
  // bottom margin. Both children are 92 wide, the host's 100 less 4 on either side.
  host.SetSize(ui::Size(100, 100));
  EXPECT_EQ(a->bounds(), ui::Rect(4, 4, 92, 10));
  EXPECT_EQ(b->bounds(), ui::Rect(4, 20, 92, 76));
}

// Only b and c have a flex weight, so a stays 10 wide whether the host is too large or too small.
TEST(BoxLayoutTest, FlexGrowsAndShrinksByWeight) {
  View host;
  BoxLayout* box = host.SetLayoutManager(
      std::make_unique<BoxLayout>(LayoutOrientation::kHorizontal, ui::Insets(), 5));
  View* a = host.AddChildView(std::make_unique<View>());
  View* b = host.AddChildView(std::make_unique<View>());
  View* c = host.AddChildView(std::make_unique<View>());
  a->SetPreferredSize(ui::Size(10, 10));
  b->SetPreferredSize(ui::Size(20, 10));
  c->SetPreferredSize(ui::Size(30, 10));
  b->SetMinimumSize(ui::Size(10, 10));
  c->SetMinimumSize(ui::Size(25, 10));
  box->SetFlexForView(b, 1);
  box->SetFlexForView(c, 2);
  // 10 + 20 + 30 plus two gaps of 5.
  EXPECT_EQ(host.GetPreferredSize(), ui::Size(70, 10));
  // A third of 80 is 26.67; b gets the whole part and c the rest, so that no pixel is lost and c
  // ends exactly at 150.
  host.SetSize(ui::Size(150, 20));  // 80 free: 26 and 54
  EXPECT_EQ(a->bounds(), ui::Rect(0, 0, 10, 20));
  EXPECT_EQ(b->bounds(), ui::Rect(15, 0, 46, 20));
  EXPECT_EQ(c->bounds(), ui::Rect(66, 0, 84, 20));
  // By weight c would give up about 13, but its minimum allows 5. The remainder falls on b, which
  // gives up 10 and not just its own third. That is still 5 too few, so c ends at 55, past the
  // host's edge.
  host.SetSize(ui::Size(50, 20));  // 20 short: each down to its minimum at most
  EXPECT_EQ(a->bounds(), ui::Rect(0, 0, 10, 20));
  EXPECT_EQ(b->bounds(), ui::Rect(15, 0, 10, 20));
  EXPECT_EQ(c->bounds(), ui::Rect(30, 0, 25, 20));
}

// A manager whose proposal names a view that is not a child is not applied
// to it.
class ForeignLayout : public LayoutManager {
 public:
  explicit ForeignLayout(View* foreign) : foreign_(foreign) {}
  // The bounds offered are ignored: the proposal is the same for any host size.
  ProposedLayout CalculateProposedLayout(const SizeBounds&) const override {
    ProposedLayout layout;
    layout.child_layouts.push_back({foreign_, true, ui::Rect(1, 2, 3, 4)});
    return layout;
  }

 private:
  View* foreign_;
};

TEST(LayoutManagerTest, EntriesForNonChildrenAreSkipped) {
  View host, stranger;
  host.SetLayoutManager(std::make_unique<ForeignLayout>(&stranger));
  host.SetSize(ui::Size(10, 10));
  // Still the default empty rectangle, not the proposed (1, 2, 3, 4).
  EXPECT_EQ(stranger.bounds(), ui::Rect());
}

}  // namespace
}  // namespace platform::views
