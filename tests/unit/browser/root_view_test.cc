// The window's root view: the main container fills it and the content view
// fills the container; its limits are the window's content limits.
#include "browser/ui/root_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "browser/ui/host_window.h"
#include "platform/views/layout_manager.h"

namespace brivanel {
namespace {

using platform::ui::Rect;
using platform::ui::Size;
using platform::views::View;

// A window whose frame adds 16 x 39 around the client area, so window and
// content limits differ.
class FramedWindow : public HostWindow {
 public:
  Rect ContentBoundsToWindowBounds(const Rect& b) const override {
    return Rect(b.x() - 8, b.y() - 31, b.width() + 16, b.height() + 39);
  }
  Rect WindowBoundsToContentBounds(const Rect& b) const override {
    return Rect(b.x() + 8, b.y() + 31, b.width() - 16, b.height() - 39);
  }
};

TEST(RootViewTest, TheContentViewFillsTheRootView) {
  FramedWindow window;
  RootView root(&window);
  EXPECT_TRUE(root.owned_by_client());
  ASSERT_EQ(root.children().size(), 1u);
  EXPECT_EQ(root.children()[0], root.main_container());

  View content;
  content.set_owned_by_client(true);
  content.SetPreferredSize(Size(100, 50));
  root.main_container()->AddChildView(&content);
  root.SetBounds(0, 0, 800, 600);
  EXPECT_EQ(root.main_container()->bounds(), Rect(0, 0, 800, 600));
  EXPECT_EQ(content.bounds(), Rect(0, 0, 800, 600));
  root.SetSize(Size(300, 200));
  EXPECT_EQ(content.bounds(), Rect(0, 0, 300, 200));

  EXPECT_FALSE(root.HasMenu());
  EXPECT_EQ(root.GetMenuBarHeight(), 0);
  root.main_container()->RemoveChildView(&content);
}

TEST(RootViewTest, LimitsAreTheWindowsContentLimits) {
  FramedWindow window;
  RootView root(&window);
  EXPECT_EQ(root.GetMinimumSize(), Size());
  EXPECT_EQ(root.GetMaximumSize(), Size());  // no limit

  // Window limits: the root view answers them without the frame.
  window.SetSizeConstraints(SizeConstraints(Size(416, 339), Size(1016, 739)));
  EXPECT_EQ(root.GetMinimumSize(), Size(400, 300));
  EXPECT_EQ(root.GetMaximumSize(), Size(1000, 700));

  window.SetContentSizeConstraints(SizeConstraints(Size(200, 100), Size(0, 500)));
  EXPECT_EQ(root.GetMinimumSize(), Size(200, 100));
  EXPECT_EQ(root.GetMaximumSize(), Size(0, 500));
}

}  // namespace
}  // namespace brivanel
