/*
 * Exercises the view tree: inserting, moving and reordering children, observer notices, child
 * ownership, coordinate conversion and layout. Tests build small trees, mostly from stack-held
 * parents that take over heap children, then read back the child list, the bounds or a log of
 * callbacks. The coordinate test also needs an initialised widget, whose origin is the difference
 * between widget and screen coordinates.
 */
#include "platform/views/view.h"

#include <gtest/gtest.h>

#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"

namespace platform::views {
namespace {

class Recorder : public ViewObserver {
 public:
  void OnChildViewAdded(View* observed, View* child) override { log.push_back("add"); }
  void OnChildViewRemoved(View* observed, View* child) override { log.push_back("remove"); }
  void OnViewBoundsChanged(View*) override { log.push_back("bounds"); }
  void OnViewIsDeleting(View*) override { log.push_back("deleting"); }
  std::vector<std::string> log;
};

std::vector<View*> Kids(const View& v) { return v.children(); }

TEST(ViewTreeTest, InsertAppendIndexPastEndAndReorder) {
  View parent;
  View* a = parent.AddChildView(std::make_unique<View>());
  View* b = parent.AddChildView(std::make_unique<View>());
  auto c = std::make_unique<View>();
  // `c` keeps ownership until the assertion has passed, so a refused insert would still free the
  // view; release() then leaves it to the parent.
  ASSERT_TRUE(parent.AddChildViewAt(c.get(), 0));  // insert first
  View* cp = c.release();
  EXPECT_EQ(Kids(parent), (std::vector<View*>{cp, a, b}));
  auto d = std::make_unique<View>();
  ASSERT_TRUE(parent.AddChildViewAt(d.get(), 99));  // past the end: appended
  View* dp = d.release();
  EXPECT_EQ(Kids(parent), (std::vector<View*>{cp, a, b, dp}));

  // Adding an existing child moves it; the count stays.
  parent.AddChildViewAt(b, 0);
  EXPECT_EQ(Kids(parent), (std::vector<View*>{b, cp, a, dp}));
  // Four children hold indexes 0 to 3, so 4 is past the end and takes `b` from first to last.
  parent.AddChildViewAt(b, 4);
  EXPECT_EQ(Kids(parent), (std::vector<View*>{cp, a, dp, b}));
  parent.ReorderChildView(dp, 0);
  EXPECT_EQ(Kids(parent), (std::vector<View*>{dp, cp, a, b}));
  EXPECT_EQ(parent.GetIndexOf(a), 2u);
}

TEST(ViewTreeTest, MoveFromAnotherParentTellsTheOldOneAndCyclesAreRefused) {
  View first, second;
  Recorder first_log, second_log;
  first.AddObserver(&first_log);
  second.AddObserver(&second_log);
  View* child = first.AddChildView(std::make_unique<View>());
  View* grandchild = child->AddChildView(std::make_unique<View>());
  ASSERT_TRUE(second.AddChildView(child));
  EXPECT_TRUE(first.children().empty());
  EXPECT_EQ(child->parent(), &second);
  EXPECT_EQ(first_log.log, (std::vector<std::string>{"add", "remove"}));
  EXPECT_EQ(second_log.log, (std::vector<std::string>{"add"}));

  // Self and ancestors are refused and nothing changes.
  EXPECT_FALSE(child->AddChildView(child));
  EXPECT_FALSE(grandchild->AddChildView(child));
  EXPECT_FALSE(grandchild->AddChildView(&second));
  EXPECT_EQ(child->parent(), &second);
  EXPECT_EQ(grandchild->parent(), child);
  // The logs are declared after the views and so destroyed before them; unregistering keeps the
  // views from calling a dead observer during their own teardown.
  first.RemoveObserver(&first_log);
  second.RemoveObserver(&second_log);
}

TEST(ViewTreeTest, ClientOwnedChildrenSurviveTheirParentAndTrackersClear) {
  View kept;
  kept.set_owned_by_client(true);
  ViewTracker tracker;
  {
    // The inner scope destroys the parent while `kept` and the tracker live on to be checked.
    View parent;
    parent.AddChildView(&kept);
    View* owned = parent.AddChildView(std::make_unique<View>());
    tracker.SetView(owned);
    EXPECT_EQ(tracker.view(), owned);
  }
  EXPECT_EQ(tracker.view(), nullptr);
  EXPECT_EQ(kept.parent(), nullptr);
}

TEST(ViewCoordinatesTest, WidgetAndScreenConversion) {
  Widget widget;
  Widget::InitParams params;
  params.bounds = ui::Rect(100, 200, 400, 300);
  widget.Init(std::move(params));
  View* contents = widget.GetContentsView();
  View* inner = contents->AddChildView(std::make_unique<View>());
  inner->SetBounds(10, 20, 50, 50);
  View* leaf = inner->AddChildView(std::make_unique<View>());
  leaf->SetBounds(5, 6, 10, 10);

  ui::Point p{1, 2};
  // Offsets add up through the parents: x is 1 + 5 + 10 = 16, y is 2 + 6 + 20 = 28.
  View::ConvertPointToWidget(leaf, &p);
  EXPECT_EQ(p, (ui::Point{16, 28}));
  p = ui::Point{1, 2};
  // The widget origin (100, 200) comes on top, giving (116, 228).
  View::ConvertPointToScreen(leaf, &p);
  EXPECT_EQ(p, (ui::Point{116, 228}));
  View::ConvertPointFromScreen(leaf, &p);
  EXPECT_EQ(p, (ui::Point{1, 2}));
  p = ui::Point{0, 0};
  View::ConvertPointToTarget(leaf, inner, &p);
  EXPECT_EQ(p, (ui::Point{5, 6}));
  EXPECT_EQ(leaf->GetBoundsInScreen(), ui::Rect(115, 226, 10, 10));
  EXPECT_EQ(contents->GetBoundsInScreen(), ui::Rect(100, 200, 400, 300));
}

TEST(ViewLayoutTest, ResizingLaysOutAtOnce) {
  View host;
  host.SetLayoutManager(std::make_unique<FillLayout>());
  View* child = host.AddChildView(std::make_unique<View>());
  host.SetInsets(ui::Insets::TLBR(1, 2, 3, 4));
  // Insets are top 1, left 2, bottom 3, right 4, so the child starts at (2, 1) with width 100 - 2
  // - 4 = 94 and height 50 - 1 - 3 = 46, without an explicit layout call.
  host.SetSize(ui::Size(100, 50));
  EXPECT_EQ(child->bounds(), ui::Rect(2, 1, 94, 46));
  child->SetVisible(false);
  View* other = host.AddChildView(std::make_unique<View>());
  host.SetSize(ui::Size(60, 40));
  EXPECT_EQ(other->bounds(), ui::Rect(2, 1, 54, 36));
  EXPECT_EQ(child->bounds(), ui::Rect(2, 1, 94, 46));  // hidden: left alone
}

}  // namespace
}  // namespace platform::views
