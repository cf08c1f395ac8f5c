/*
 * Drives the suggestion popup without a real screen: a controller is shown for a field's
 * rectangle, given values and labels, and then fed keys, mouse events and window changes through
 * the view it makes. Text widths come from a fixed measuring function and tasks go to a mock-time
 * runner, so sizes and positions are exact numbers. The checks cover row geometry, the static
 * placement function, which value gets sent, and when the view goes away. Since accepting or
 * hiding destroys the view, the tests ask the controller for it again afterwards and expect null.
 */
#include "browser/ui/suggestion_popup_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/ui/suggestion_popup_names.h"
#include "browser/ui/suggestion_popup_view.h"
#include "platform/base/test_task_runner.h"
#include "platform/views/widget.h"

namespace brivanel {
namespace {

using platform::ui::Rect;
using platform::ui::RectF;
using platform::views::Widget;

// Values measure 100 pixels, labels 40; an empty text 0.
int32_t FixedWidths(const std::u16string& text, bool value_font) {
  // The empty case comes first, so an empty label adds nothing to a row in either font.
  if (text.empty()) return 0;
  return value_font ? 100 : 40;
}

// A shown window of 800 x 600 at the screen's origin (headless).
std::unique_ptr<Widget> MakeWindow(bool show = true) {
  // With show set to false the window is initialised but stays hidden, which the last test uses to
  // get a popup that cannot be shown.
  auto window = std::make_unique<Widget>();
  Widget::InitParams params;
  params.bounds = Rect(0, 0, 800, 600);
  window->Init(std::move(params));
  if (show) window->Show();
  return window;
}

class SuggestionPopupControllerTest : public ::testing::Test {
 protected:
  // The order of the members below matters. runner_ has to exist before use_mock_ takes it, both
  // come before the window so that it is created under the mock runner, and controller_ is last so
  // that it is destroyed before the window it may be attached to.
  SuggestionPopupControllerTest() : use_mock_(runner_) {}
  void SetUp() override { SuggestionPopupController::SetMeasureFunctionForTesting(&FixedWidths); }
  // The measuring function is set on the class, not on one controller, so it would leak into later
  // tests if it were not put back.
  void TearDown() override { SuggestionPopupController::SetMeasureFunctionForTesting(nullptr); }

  // A popup of three rows for a field at (10, 20, width 200, height 20).
  void ShowThree(std::vector<std::u16string> labels = {u"", u"", u""}) {
    // Show supplies the field and the parent, and the update supplies the rows; the tests keep to
    // this order.
    controller_.Show(nullptr, 1, parent(), RectF(10, 20, 200, 20));
    controller_.UpdateDataListValues({u"one", u"two", u"three"}, std::move(labels));
  }
  platform::views::View* parent() { return window_->GetContentsView(); }

  std::shared_ptr<platform::base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<platform::base::TestMockTimeTaskRunner>();
  platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_;
  std::unique_ptr<Widget> window_ = MakeWindow();
  SuggestionPopupController controller_;
};

TEST_F(SuggestionPopupControllerTest, RowsAndWidths) {
  ShowThree();
  EXPECT_EQ(controller_.GetRowBounds(2).y(), 49);
  // Row 2 starts at y 49, yet 49 still answers row 1 and 50 is the first to answer 2: a pixel on
  // the border between rows belongs to the upper one. A y far below the last row, such as 500,
  // answers the last row.
  const std::pair<int32_t, int32_t> lines[] = {{0, 0}, {25, 0}, {26, 1}, {49, 1}, {50, 2}, {73, 2}, {500, 2}};
  for (auto [y, row] : lines) EXPECT_EQ(controller_.LineFromY(y), row) << y;
  // The field's 200 is wider than 100 + 10.
  EXPECT_EQ(controller_.GetDesiredPopupWidth(), 200);
  // With a field only 50 wide the text decides: 100 for the value plus 10 gives 110.
  controller_.Show(nullptr, 1, nullptr, RectF(0, 0, 50, 20));
  controller_.UpdateDataListValues({u"v"}, {u""});
  EXPECT_EQ(controller_.GetDesiredPopupWidth(), 110);
  controller_.Show(nullptr, 1, nullptr, RectF(0, 0, 50, 20));
  controller_.UpdateDataListValues({u"v"}, {u"label"});
  // A label adds its own 40 and 23 more: 110 + 40 + 23 = 173.
  EXPECT_EQ(controller_.GetDesiredPopupWidth(), 173);
  SuggestionPopupController empty;
  EXPECT_EQ(empty.LineFromY(10), -1);
}

TEST_F(SuggestionPopupControllerTest, Placement) {
  const Rect region(0, 0, 800, 600);
  // Near the bottom, the field ends at 570 and leaves 30 below, so the popup goes above at 550 -
  // 74 = 476. With equal room it stays below, and its height of 400 is cut to the 290 that fit. At
  // the right edge 700 + 200 would pass 800, so the popup is aligned to the field's right side:
  // 750 - 200 = 550. With no room on either side the height becomes 0.
  struct Case {
    const char* what;
    Rect element;
    int32_t width, height;
    bool rtl;
    Rect expected;
  } cases[] = {
      {"below with room", {10, 20, 200, 20}, 200, 74, false, {10, 40, 200, 74}},
      {"near the bottom, more room above", {10, 550, 200, 20}, 200, 74, false, {10, 476, 200, 74}},
      {"equal room above and below", {10, 290, 200, 20}, 200, 400, false, {10, 310, 200, 290}},
      {"right edge grows leftwards", {700, 20, 50, 20}, 200, 74, false, {550, 40, 200, 74}},
      {"right to left grows leftwards", {300, 20, 100, 20}, 200, 74, true, {200, 40, 200, 74}},
      {"no room below or above", {0, 0, 100, 600}, 100, 74, false, {0, 600, 100, 0}},
      {"wider than the region", {0, 20, 100, 20}, 5000, 74, false, {0, 40, 800, 74}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SuggestionPopupController::PlacePopup(c.element, region, c.width, c.height, c.rtl),
              c.expected);
  }
  // Sums near the 32-bit limits saturate.
  const Rect far = SuggestionPopupController::PlacePopup(
      Rect(2147483600, 2147483600, 100, 100), Rect(2147483000, 2147483000, 1000, 1000), 300, 74, false);
  // The field's right edge would be 2147483700, above the 32-bit maximum of 2147483647. A wrapped
  // sum could turn the sizes negative.
  EXPECT_GE(far.width(), 0);
  EXPECT_GE(far.height(), 0);
}

TEST_F(SuggestionPopupControllerTest, KeysSelectAcceptAndHide) {
  // Each row gives the keys, whether the view consumed each one, and the end state. In the return
  // row two downs reach row 1, and the third key sends "two" and closes the popup. Tab also sends
  // the selected value but reports itself unconsumed, so the key can still do its usual work.
  struct Case {
    const char* what;
    std::vector<int32_t> keys;
    std::vector<bool> consumed;
    int32_t selected;  // -1: none; -2: the popup went
    std::u16string sent;
  } cases[] = {
      {"down with none", {40}, {true}, 0, u""},
      {"up with none", {38}, {true}, 2, u""},
      {"down wraps", {34, 40}, {true, true}, 0, u""},
      {"up wraps", {33, 38}, {true, true}, 2, u""},
      {"return accepts", {40, 40, 13}, {true, true, true}, -2, u"two"},
      {"return without a row", {13}, {false}, -1, u""},
      {"tab accepts and passes", {40, 9}, {true, false}, -2, u"one"},
      {"escape", {27}, {true}, -2, u""},
      {"other keys", {65, 37}, {false, false}, -1, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new controller for each case, so that last_sent_value starts out empty.
    SuggestionPopupController controller;
    controller.Show(nullptr, 1, parent(), RectF(10, 20, 200, 20));
    controller.UpdateDataListValues({u"one", u"two", u"three"}, {u"", u"", u""});
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // The view is fetched again for every key, because a key that accepts or hides destroys it.
      // Such keys can therefore only stand last in a row.
      ASSERT_NE(controller.popup_view(), nullptr);
      EXPECT_EQ(controller.popup_view()->HandleKeyPress(c.keys[i]), c.consumed[i]) << i;
    }
    if (c.selected == -2) {
      EXPECT_EQ(controller.popup_view(), nullptr);
    } else {
      ASSERT_NE(controller.popup_view(), nullptr);
      EXPECT_EQ(controller.popup_view()->selected_row().value_or(-1), c.selected);
    }
    EXPECT_EQ(controller.last_sent_value(), c.sent);
  }
}

TEST_F(SuggestionPopupControllerTest, MouseWaitsAndOnlyTheLeftButtonAccepts) {
  ShowThree();
  EXPECT_EQ(controller_.GetPopupBoundsInParent(), Rect(10, 40, 200, 74));
  SuggestionPopupView* view = controller_.popup_view();
  const auto at = [&](int64_t ms) {
    // Times are counted from the moment the view was shown, since moves right after that are
    // ignored: one at 40 ms selects nothing, the same one at 60 ms does.
    return view->show_time() + platform::base::TimeDelta::FromMilliseconds(ms);
  };
  view->OnMouseMoved({5, 30}, at(40));
  EXPECT_FALSE(view->selected_row());
  view->OnMouseMoved({5, 30}, at(60));
  // A y of 30 lies between 26 and 49, which is row 1, hence "two" further down.
  EXPECT_EQ(view->selected_row(), 1);
  EXPECT_EQ(view->accessibility_events().back(), kSelectionAccessibilityEvent);
  view->OnMouseReleased({5, 30}, 0x1000);  // the right button
  // An ASSERT, because the same view pointer is used again for the next release.
  ASSERT_EQ(controller_.popup_view(), view);
  EXPECT_EQ(controller_.last_sent_value(), u"");
  view->OnMouseReleased({5, 30}, 0x800);
  EXPECT_EQ(controller_.popup_view(), nullptr);
  EXPECT_EQ(controller_.last_sent_value(), u"two");
}

TEST_F(SuggestionPopupControllerTest, UnequalListsAndEmptyListHide) {
  controller_.Show(nullptr, 1, nullptr, RectF(10, 20, 200, 20));
  controller_.UpdateDataListValues({u"a", u"b", u"c"}, {u""});
  // Three values with one label leave one row: the longer list is cut to the shorter.
  EXPECT_EQ(controller_.values().size(), 1u);
  ASSERT_NE(controller_.popup_view(), nullptr);
  const platform::ui::Bitmap painted = controller_.popup_view()->Paint();
  // The bitmap is as wide as the popup but at least 1 pixel, even if the bounds are empty.
  EXPECT_EQ(painted.width(), static_cast<uint32_t>(controller_.popup_bounds().width() > 0
                                                        ? controller_.popup_bounds().width()
                                                        : 1));
  controller_.UpdateDataListValues({}, {});
  EXPECT_EQ(controller_.popup_view(), nullptr);
}

TEST_F(SuggestionPopupControllerTest, ThePopupIsAWidgetOfItsOwnClosedWhenTheFocusOrTheWindowGoes) {
  ShowThree();
  SuggestionPopupView* view = controller_.popup_view();
  ASSERT_NE(view, nullptr);
  Widget* popup = view->popup_widget();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(view->is_shown());
  EXPECT_EQ(popup->type(), Widget::InitParams::Type::kPopup);
  EXPECT_EQ(view->parent_widget(), window_.get());
  EXPECT_EQ(popup->GetWindowBoundsInScreen(), Rect(10, 40, 200, 74));
  // Shown without taking the focus from its window.
  EXPECT_TRUE(popup->IsVisible());
  EXPECT_FALSE(popup->IsActive());
  EXPECT_TRUE(window_->IsActive());

  // Another window taking the focus closes it; so does the focus leaving
  // the process's windows.
  std::unique_ptr<Widget> other = MakeWindow();
  EXPECT_EQ(controller_.popup_view(), nullptr);
  ShowThree();
  ASSERT_NE(controller_.popup_view(), nullptr);
  window_->Deactivate();
  EXPECT_EQ(controller_.popup_view(), nullptr);
  window_->Activate();

  // So does the window's closing.
  ShowThree();
  ASSERT_NE(controller_.popup_view(), nullptr);
  window_->CloseNow();
  EXPECT_EQ(controller_.popup_view(), nullptr);

  // A hidden window gets no popup (there is no proxy to draw it into).
  window_ = MakeWindow(false);
  ShowThree();
  ASSERT_NE(controller_.popup_view(), nullptr);
  EXPECT_FALSE(controller_.popup_view()->is_shown());
  EXPECT_EQ(controller_.popup_view()->popup_widget(), nullptr);
  // The down key selects a row in a shown popup; here it is not consumed, so the page keeps it.
  EXPECT_FALSE(controller_.popup_view()->HandleKeyPress(40));
}

}  // namespace
}  // namespace brivanel
