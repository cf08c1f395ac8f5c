// The frame view of windows without a system frame: hit tests, targeting,
// client-to-window bounds and limits; and the views delegate's choice of
// native widget.
#include "browser/ui/frameless_frame_view.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "browser/ui/app_views_delegate.h"
#include "browser/ui/host_window.h"
#include "browser/ui/names.h"
#include "platform/base/test_task_runner.h"
#include "platform/views/headless_native_widget.h"
#include "platform/views/hit_test.h"
#include "platform/views/widget.h"

namespace brivanel {
namespace {

using platform::ui::Point;
using platform::ui::Rect;
using platform::ui::Size;
using platform::views::Widget;
using namespace platform::views;  // hit codes

// The value the size test expects from the widget's maximum for a dimension that has no limit.
constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();

// Drags the window from a strip at the top of the page.
class StripProvider : public DraggableRegionProvider {
 public:
  // The ranges are half-open: x from 100 to 299 and y up to 29 drag the window. So (200, 10) is
  // caption, while (200, 30) and (300, 10) are HTNOWHERE, which leaves the decision to whatever is
  // asked next.
  int32_t NonClientHitTest(const Point& p) override {
    return p.x >= 100 && p.x < 300 && p.y < 30 ? HTCAPTION : HTNOWHERE;
  }
};

// A frameless window whose widget carries a FramelessFrameView, as the
// views window does: its resize-border question goes to that frame view.
class FramelessWindow : public HostWindow {
 public:
  // The base class and the members exist before this body runs, so the address of strip can be
  // registered here. The contents view is a member and not a heap object, so it is marked as owned
  // by the client to keep the view tree from deleting it.
  FramelessWindow() {
    set_has_frame(false);
    contents.set_owned_by_client(true);
    AddDraggableRegionProvider(&strip);
  }
  // The strip is still alive in this body and is destroyed right after it, before the HostWindow
  // base. Unregistering here keeps the base from holding a pointer to a dead provider.
  ~FramelessWindow() override { RemoveDraggableRegionProvider(&strip); }

  // Resizability is set before the widget exists, so the widget starts out with the right answer
  // from its delegate. The order of the last two calls matters: Init on the widget makes it ask
  // for the frame view, which fills in the frame pointer that the final line dereferences.
  void Open(bool resizable) {
    SetCanResize(resizable);
    Widget::InitParams params;
    params.delegate = this;
    // The window sits at (100, 100) on the screen, but the tests give points relative to the
    // window itself. Its right edge is therefore x = 400 and its bottom edge y = 300.
    params.bounds = Rect(100, 100, 400, 300);
    params.remove_standard_frame = true;
    GetWidget()->Init(std::move(params));
    frame->Init(this, GetWidget());
  }

  bool IsResizable() const override { return CanResize(); }
  View* GetContentsView() override { return &contents; }
  // Ownership goes to the caller. The raw pointer is taken before the move so that the tests can
  // reach the view, and it is good only for as long as the widget keeps that view.
  std::unique_ptr<NonClientFrameView> CreateNonClientFrameView(Widget*) override {
    auto view = std::make_unique<FramelessFrameView>();
    frame = view.get();
    return view;
  }

  FramelessFrameView* frame = nullptr;
  View contents;
  StripProvider strip;

 protected:
  // Needs the frame pointer, so the resize border can be asked about only once Open has made the
  // widget create its frame view.
  int32_t ResizingBorderHitTest(const Point& point) override {
    return frame->ResizingBorderHitTest(point);
  }
};

class FramelessFrameViewTest : public ::testing::Test {
 protected:
  // Makes the mock-time runner the current default for the life of the fixture. The member order
  // matters: runner_ is declared first, so it is ready when use_mock_ is built from it and is
  // destroyed after the override is gone.
  FramelessFrameViewTest() : use_mock_(runner_) {}

  std::shared_ptr<platform::base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<platform::base::TestMockTimeTaskRunner>();
  platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_;
};

enum class State { kNormal, kMaximized, kFullScreen };

// Checks the order in which the answers are tried: the resize band first, then the draggable
// strip, then plain client area. The point (200, 2) lies in both the band and the strip and yields
// HTTOP, but once the window is maximized the band is gone and the same point yields HTCAPTION.
TEST_F(FramelessFrameViewTest, HitTests) {
  struct Case {
    const char* what;
    bool resizable;
    State state;
    Point point;
    int32_t expected;
  };
  // In the 400 by 300 window the left band covers x from 0 to 4. Corners reach further along an
  // edge than the band is deep: (2, 12) is still top-left, (2, 290) is bottom-left although it is
  // 10 above the bottom, and (390, 297) is bottom-right although it is 10 from the right.
  const Case cases[] = {
      {"client", true, State::kNormal, {200, 150}, HTCLIENT},
      {"draggable strip", true, State::kNormal, {200, 10}, HTCAPTION},
      {"top edge beats the strip", true, State::kNormal, {200, 2}, HTTOP},
      {"left edge", true, State::kNormal, {2, 150}, HTLEFT},
      {"right edge", true, State::kNormal, {397, 150}, HTRIGHT},
      {"bottom edge", true, State::kNormal, {200, 297}, HTBOTTOM},
      {"top-left on the top band", true, State::kNormal, {10, 2}, HTTOPLEFT},
      {"top-left on the left band", true, State::kNormal, {2, 12}, HTTOPLEFT},
      {"top-right", true, State::kNormal, {397, 2}, HTTOPRIGHT},
      {"bottom-left", true, State::kNormal, {2, 290}, HTBOTTOMLEFT},
      {"bottom-right", true, State::kNormal, {390, 297}, HTBOTTOMRIGHT},
      {"last point of the left band", true, State::kNormal, {4, 150}, HTLEFT},
      {"first point past the left band", true, State::kNormal, {5, 150}, HTCLIENT},
      {"not resizable: edge is client", false, State::kNormal, {2, 150}, HTCLIENT},
      {"not resizable: corner is client", false, State::kNormal, {397, 297}, HTCLIENT},
      {"not resizable: strip drags", false, State::kNormal, {200, 10}, HTCAPTION},
      {"maximized: no band", true, State::kMaximized, {2, 150}, HTCLIENT},
      {"maximized: top is the strip", true, State::kMaximized, {200, 2}, HTCAPTION},
      {"full screen: no drag", true, State::kFullScreen, {200, 10}, HTCLIENT},
      {"full screen: no band", true, State::kFullScreen, {2, 150}, HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new window for each row keeps the maximized or full-screen state of one case out of the
    // next.
    FramelessWindow window;
    window.Open(c.resizable);
    // The state can change only after Open, because it is the initialized widget that is maximized
    // or made full screen.
    if (c.state == State::kMaximized) window.GetWidget()->Maximize();
    if (c.state == State::kFullScreen) window.GetWidget()->SetFullscreen(true);
    // The system's question arrives through the widget.
    EXPECT_EQ(window.GetWidget()->GetNonClientComponent(c.point), c.expected);
  }
}

TEST_F(FramelessFrameViewTest, ResizeBorderNeedsAResizingDelegate) {
  FramelessFrameView unattached;
  // The bounds match the opened window's, so the point would lie in the left band. HTNOWHERE must
  // then come from the absent widget and not from an empty view.
  unattached.SetBounds(0, 0, 400, 300);
  EXPECT_EQ(unattached.ResizingBorderHitTest({2, 150}), HTNOWHERE);  // no widget

  FramelessWindow window;
  window.Open(/*resizable=*/true);
  EXPECT_EQ(window.frame->ResizingBorderHitTest({2, 150}), HTLEFT);
  EXPECT_EQ(window.frame->ResizingBorderHitTest({200, 150}), HTNOWHERE);
  // Turned off after the window is open: the same point that gave HTLEFT now gives HTNOWHERE, so
  // resizability is looked up at each question and not remembered from Open.
  window.SetCanResize(false);
  EXPECT_EQ(window.frame->ResizingBorderHitTest({2, 150}), HTNOWHERE);
}

// The target follows from the hit code at the rectangle. Client area is handed on to the children,
// while caption and resize points stay with the frame view itself, since otherwise a child lying
// over them would swallow drags and resizes.
TEST_F(FramelessFrameViewTest, ClientEventsGoToChildrenOthersToTheFrame) {
  FramelessWindow window;
  window.Open(/*resizable=*/true);
  View* overlay = window.frame->AddChildView(std::make_unique<View>());
  // The overlay covers the whole frame, so geometry alone would pick it for all three rectangles.
  // Only the hit code can make the frame the target.
  overlay->SetBounds(0, 0, 400, 300);
  EXPECT_EQ(window.frame->TargetForRect(window.frame, Rect(200, 150, 1, 1)), overlay);
  EXPECT_EQ(window.frame->TargetForRect(window.frame, Rect(200, 10, 1, 1)), window.frame);
  EXPECT_EQ(window.frame->TargetForRect(window.frame, Rect(2, 150, 1, 1)), window.frame);
}

TEST_F(FramelessFrameViewTest, ClientCoversTheWindowAndLimitsAreTheContentLimits) {
  FramelessWindow window;
  // The frame view has no decoration to add, so this size comes back unchanged as its own
  // preferred size further down.
  window.contents.SetPreferredSize(Size(320, 240));
  window.Open(/*resizable=*/true);
  EXPECT_EQ(window.frame->GetClassName(), kFramelessFrameViewClassName);
  EXPECT_EQ(FramelessFrameView::MetaData().parent_class_name, NonClientFrameView::kViewClassName);

  EXPECT_EQ(window.GetWidget()->client_view()->bounds(), Rect(0, 0, 400, 300));
  EXPECT_EQ(window.frame->GetWindowBoundsForClientBounds(Rect(10, 20, 300, 200)),
            Rect(10, 20, 300, 200));
  // A client area with no width or no height becomes 1 by 1 at the same origin. The other
  // dimension is not kept: a height of 200 with a width of 0 also shrinks to 1.
  EXPECT_EQ(window.frame->GetWindowBoundsForClientBounds(Rect(10, 20, 0, 200)),
            Rect(10, 20, 1, 1));
  EXPECT_EQ(window.frame->GetWindowBoundsForClientBounds(Rect(10, 20, 300, 0)),
            Rect(10, 20, 1, 1));
  EXPECT_EQ(window.frame->GetPreferredSize(), Size(320, 240));

  // No limits: the largest size is the maximum.
  EXPECT_EQ(window.GetWidget()->GetMinimumSize(), Size());
  EXPECT_EQ(window.GetWidget()->GetMaximumSize(), Size(kLargest, kLargest));

  // Zero in a maximum means no limit for that dimension, so Size(0, 500) is reported as kLargest
  // by 500. The minimum goes through as it is, because this frame adds nothing around the content.
  window.SetContentSizeConstraints(SizeConstraints(Size(200, 100), Size(0, 500)));
  EXPECT_EQ(window.GetWidget()->GetMinimumSize(), Size(200, 100));
  // An unlimited width leaves the height's limit in place.
  EXPECT_EQ(window.GetWidget()->GetMaximumSize(), Size(kLargest, 500));
}

// ---- The views delegate ---------------------------------------------------------

TEST(AppViewsDelegateTest, ChoosesTheNativeWidget) {
  using Type = Widget::InitParams::Type;
  using Choice = AppViewsDelegate::NativeWidgetChoice;
  NativeWindow parent;
  struct Case {
    Type type;
    bool has_parent;
    bool has_native_widget;
    Choice expected;
  };
  // The rules in order of precedence: a native widget that is already set is kept, with or without
  // a parent. Otherwise a parent makes windows, controls and popups children, while menus and
  // tooltips get a desktop widget even with a parent. Without a parent the choice is the desktop
  // widget.
  const Case cases[] = {
      {Type::kWindow, true, true, Choice::kKeep},
      {Type::kWindow, false, true, Choice::kKeep},
      {Type::kWindow, true, false, Choice::kChild},
      {Type::kControl, true, false, Choice::kChild},
      {Type::kPopup, true, false, Choice::kChild},
      {Type::kMenu, true, false, Choice::kDesktop},
      {Type::kTooltip, true, false, Choice::kDesktop},
      {Type::kWindow, false, false, Choice::kDesktop},
      {Type::kMenu, false, false, Choice::kDesktop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << static_cast<int>(c.type) << " parent "
                                    << c.has_parent << " native " << c.has_native_widget);
    // Built anew for each row, so the parent and native widget of one case do not leak into the
    // next.
    Widget::InitParams params;
    params.type = c.type;
    if (c.has_parent) params.parent = &parent;
    if (c.has_native_widget)
      params.native_widget = std::make_unique<platform::views::HeadlessNativeWidget>();
    EXPECT_EQ(AppViewsDelegate::ChooseNativeWidget(params), c.expected);
  }
}

TEST(AppViewsDelegateTest, FillsInOnlyAMissingNativeWidget) {
  AppViewsDelegate delegate;
  // Constructing the delegate is enough to register it as the process-wide instance.
  EXPECT_EQ(platform::views::ViewsDelegate::GetInstance(), &delegate);

  Widget::InitParams given;
  given.native_widget = std::make_unique<platform::views::HeadlessNativeWidget>();
  // Ownership stays in the params. The raw pointer is remembered so that the check below can tell
  // the same object from an equal replacement.
  platform::views::NativeWidget* mine = given.native_widget.get();
  delegate.OnBeforeWidgetInit(&given, nullptr);
  EXPECT_EQ(given.native_widget.get(), mine);

  Widget::InitParams missing;
  delegate.OnBeforeWidgetInit(&missing, nullptr);
  EXPECT_NE(missing.native_widget, nullptr);
}

}  // namespace
}  // namespace brivanel
