/*
 * Runs real widgets on the Windows shim and checks that window, widget and screen agree. Displays
 * set on the Screen become the shim's monitors. Window messages, sent directly or through the
 * driver helpers that act as the user, pass through the host to the widget, its delegate and its
 * observers. Shim rectangles are in pixels and widget bounds in DIP, so the scaled tests convert
 * between them. Posted work runs on a mock task runner and takes effect only when a test runs it.
 * The last test destroys the widget from inside its own messages.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/test_task_runner.h"
#include "platform/ui/screen.h"
#include "platform/views/desktop_native_widget.h"
#include "platform/views/views_delegate.h"
#include "platform/views/hit_test.h"
#include "platform/views/screen_monitor_source.h"
#include "platform/views/widget.h"
#include "platform/win/drivers.h"
#include "platform/win/shim.h"

namespace platform::views {
namespace {

// Gives each test a freshly reset shim and a Screen of its own, connected so that display changes
// reach the shim's monitors.
class ScreenMonitorsTest : public testing::Test {
 protected:
  ScreenMonitorsTest() {
    win::ResetForTesting();
    ui::Screen::SetScreenInstance(&screen_);
    InstallScreenMonitorSource();
  }
  ~ScreenMonitorsTest() override {
    win::ResetForTesting();
    // The global pointer is cleared here because screen_ is destroyed right after this body.
    ui::Screen::SetScreenInstance(nullptr);
  }
  ui::Screen screen_;
};

TEST_F(ScreenMonitorsTest, DisplayChangesReachTheShimsMonitors) {
  win::WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = win::DefWindowProcW;
  wc.lpszClassName = u"MonitorProbe";
  ASSERT_NE(win::RegisterClassExW(&wc), 0);
  const win::HWND hwnd = win::CreateWindowExW(0, u"MonitorProbe", u"w", win::WS_OVERLAPPEDWINDOW, 100,
                                              100, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  auto info_of_window = [&] {
    // The first field is the structure's size, which the Win32 call expects to be filled in; the
    // rest start at zero.
    win::MONITORINFO info{sizeof(win::MONITORINFO)};
    EXPECT_TRUE(win::GetMonitorInfoW(win::MonitorFromWindow(hwnd, win::MONITOR_DEFAULTTONEAREST),
                                     &info));
    return info;
  };
  // The default screen: 1920 x 1080 with a 40-DIP bar.
  win::MONITORINFO info = info_of_window();
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcWork.bottom, 1040);

  // A 1.5-scale display: its DIP bounds become pixels by the screen's rule.
  ui::Display display(7, ui::Rect(0, 0, 1280, 720));
  display.set_work_area(ui::Rect(0, 0, 1280, 680));
  // At 1.5, 1280 x 720 DIP become 1920 x 1080 pixels, the work area's bottom goes from 680 to
  // 1020, and the DPI is 96 * 1.5 = 144.
  display.set_device_scale_factor(1.5f);
  screen_.SetDisplays({display});
  info = info_of_window();
  EXPECT_EQ(info.rcMonitor.right, 1920);
  EXPECT_EQ(info.rcMonitor.bottom, 1080);
  EXPECT_EQ(info.rcWork.bottom, 1020);
  EXPECT_EQ(win::GetDpiForWindow(hwnd), 144u);

  // A second display to the right: a window moved there sees it.
  ui::Display right(8, ui::Rect(1280, 0, 1000, 800));
  right.set_native_origin(ui::Point(1920, 0));  // next to the first one's 1920 pixels
  screen_.SetDisplays({display, right});
  ASSERT_EQ(win::GetMonitorsForTesting().size(), 2u);
  const win::MonitorDesc second = win::GetMonitorsForTesting()[1];
  // The two zeros are not a size to apply: SWP_NOSIZE keeps the window's current one.
  win::SetWindowPos(hwnd, nullptr, second.rect.left + 10, 10, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER);
  info = info_of_window();
  EXPECT_EQ(info.rcMonitor.left, second.rect.left);
  // This display has no scale set, so its 1000 DIP are also 1000 pixels.
  EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, 1000);
  EXPECT_EQ(info.dwFlags & win::MONITORINFOF_PRIMARY, 0u);
}

// A frame view with a 4-DIP sizing border and a 30-DIP caption, as a
// frameless window draws its own.
class BorderFrameView : public NonClientFrameView {
 public:
  int32_t NonClientHitTest(const ui::Point& point) override {
    // The sizing border is asked first. Otherwise the top 4 rows would count as caption and could
    // not be used to resize.
    const int32_t component =
        GetHTComponentForFrame(point, size(), ui::Insets::TLBR(4, 4, 4, 4), 8, 8, true);
    if (component != HTNOWHERE) return component;
    if (point.x < 0 || point.y < 0 || point.x >= width() || point.y >= height()) return HTNOWHERE;
    return point.y < 30 ? HTCAPTION : HTCLIENT;
  }
};

class TestDelegate : public WidgetDelegate {
 public:
  TestDelegate() { SetCanResize(true); }
  // Returning false vetoes the close; the count shows that the question was asked.
  bool OnCloseRequested(ClosedReason) override {
    ++close_requests;
    return allow_close;
  }
  View* GetContentsView() override { return contents; }
  std::unique_ptr<NonClientFrameView> CreateNonClientFrameView(Widget*) override {
    // Null leaves the widget with its default frame.
    return border_frame ? std::make_unique<BorderFrameView>() : nullptr;
  }

  bool allow_close = true;
  bool border_frame = false;
  int close_requests = 0;
  View* contents = nullptr;
};

// Keeps the latest bounds but counts the state changes, so a doubled notice shows up.
class BoundsObserver : public WidgetObserver {
 public:
  void OnWidgetBoundsChanged(Widget*, const ui::Rect& bounds) override { last = bounds; }
  void OnWidgetShowStateChanged(Widget*) override { ++state_changes; }
  ui::Rect last;
  int state_changes = 0;
};

class DesktopWidgetTest : public ScreenMonitorsTest {
 protected:
  DesktopWidgetTest() : use_mock_(runner_) {}

  // Builds a widget on a real shim window. native_ is reset by each call and points into the
  // widget returned last, so it must not be used once that widget's native side is gone.
  std::unique_ptr<Widget> MakeWidget(TestDelegate* delegate, ui::Rect bounds,
                                     bool frameless = false) {
    auto widget = std::make_unique<Widget>();
    Widget::InitParams params;
    params.delegate = delegate;
    params.bounds = bounds;
    params.remove_standard_frame = frameless;
    auto native = std::make_unique<DesktopNativeWidget>();
    native_ = native.get();
    params.native_widget = std::move(native);
    widget->Init(std::move(params));
    return widget;
  }
  // Reads the rectangle from the shim in pixels, independent of what the widget believes.
  win::RECT WindowRect() const {
    win::RECT r{};
    win::GetWindowRect(native_->hwnd(), &r);
    return r;
  }

  // Has to stay above use_mock_, which is built from it and makes it the current thread's default
  // runner.
  std::shared_ptr<base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<base::TestMockTimeTaskRunner>();
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_;
  DesktopNativeWidget* native_ = nullptr;
};

TEST_F(DesktopWidgetTest, FramedContentSizeGivesTheWindowSize) {
  TestDelegate delegate;
  auto widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300));
  const win::HWND hwnd = native_->hwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE) & win::WS_OVERLAPPEDWINDOW,
            static_cast<win::LONG_PTR>(win::WS_OVERLAPPEDWINDOW));
  // The frame adds 16 to the width and 39 to the height: 800 x 600 of content needs a window of
  // 816 x 639. The content keeps its requested origin and the frame grows outward.
  widget->SetBounds(native_->WindowBoundsForClientBounds(ui::Rect(100, 100, 800, 600)));
  const win::RECT r = WindowRect();
  EXPECT_EQ(r.right - r.left, 816);
  EXPECT_EQ(r.bottom - r.top, 639);
  EXPECT_EQ(widget->GetWindowBoundsInScreen().size(), ui::Size(816, 639));
  EXPECT_EQ(widget->GetClientAreaBoundsInScreen(), ui::Rect(100, 100, 800, 600));
  // The root view is laid out to the client area.
  EXPECT_EQ(widget->GetRootView()->size(), ui::Size(800, 600));
}

TEST_F(DesktopWidgetTest, UserResizeIsClampedToTheScaledMinimumAndTheWidgetFollows) {
  ui::Display display(1, ui::Rect(0, 0, 1536, 864));
  display.set_device_scale_factor(1.25f);
  screen_.SetDisplays({display});
  View contents;
  // The view lives on the stack, so the widget's view tree must not delete it.
  contents.set_owned_by_client(true);
  contents.SetMinimumSize(ui::Size(400, 300));
  TestDelegate delegate;
  delegate.contents = &contents;
  auto widget = MakeWidget(&delegate, ui::Rect(100, 100, 600, 400));
  BoundsObserver observer;
  widget->AddObserver(&observer);
  const win::RECT start = WindowRect();
  // At 1.25 the left edge goes from 100 to 125 and the width from 600 to 750.
  EXPECT_EQ(start.left, 125);
  EXPECT_EQ(start.right - start.left, 750);

  // Dragged to 100 x 100 pixels: held at 400 x 300 DIP = 500 x 375 pixels.
  ASSERT_TRUE(win::drivers::Resize(native_->hwnd(), win::WMSZ_BOTTOMRIGHT,
                                   {{start.left, start.top, start.left + 100, start.top + 100}}));
  const win::RECT r = WindowRect();
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 375);
  // Back in DIP, 500 x 375 pixels are 400 x 300, and the origin has not moved.
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(100, 100, 400, 300));
  EXPECT_EQ(observer.last, ui::Rect(100, 100, 400, 300));

  // An aspect ratio makes the height follow a width drag.
  widget->SetAspectRatio(ui::SizeF(2, 1));
  // The dragged rectangle keeps its old bottom; the 2:1 ratio turns the new width of 1000 into a
  // height of 500.
  ASSERT_TRUE(win::drivers::Resize(native_->hwnd(), win::WMSZ_RIGHT,
                                   {{r.left, r.top, r.left + 1000, r.bottom}}));
  const win::RECT wide = WindowRect();
  EXPECT_EQ(wide.right - wide.left, 1000);
  EXPECT_EQ(wide.bottom - wide.top, 500);
  // The observer is destroyed before the widget, so it has to be taken off the list first.
  widget->RemoveObserver(&observer);
}

TEST_F(DesktopWidgetTest, RefusedCloseKeepsTheWindow) {
  TestDelegate delegate;
  delegate.allow_close = false;
  auto widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300));
  const win::HWND hwnd = native_->hwnd();
  widget->Show();
  ASSERT_TRUE(win::drivers::Close(hwnd));  // SC_CLOSE -> WM_CLOSE
  // Any posted close would run here, so finding the window alive afterwards proves that the
  // refusal held.
  runner_->RunUntilIdle();
  EXPECT_EQ(delegate.close_requests, 1);
  EXPECT_TRUE(win::IsWindow(hwnd));
  EXPECT_FALSE(widget->IsClosed());

  delegate.allow_close = true;
  ASSERT_TRUE(win::drivers::Close(hwnd));
  EXPECT_TRUE(win::IsWindow(hwnd));  // the close is posted
  runner_->RunUntilIdle();
  EXPECT_FALSE(win::IsWindow(hwnd));
  // The widget object outlives its native window and can still be asked about it.
  EXPECT_TRUE(widget->native_widget_destroyed());
}

TEST_F(DesktopWidgetTest, MinimizeMaximizeRestoreStatesFollow) {
  TestDelegate delegate;
  auto widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300));
  BoundsObserver observer;
  widget->AddObserver(&observer);
  widget->Show();
  const win::HWND hwnd = native_->hwnd();
  // The steps act on one window in turn, so the restore starts from the maximized state.
  // Maximized, the 1920 x 1040 work area grows by 8 on each side to 1936 x 1056 at -8,-8.
  struct Step {
    win::UINT command;
    bool minimized, maximized;
    ui::Rect bounds;  // empty: not checked
  } steps[] = {
      {win::SC_MINIMIZE, true, false, {}},
      // The work area, with the sizing frame hanging over its edges.
      {win::SC_MAXIMIZE, false, true, ui::Rect(-8, -8, 1936, 1056)},
      {win::SC_RESTORE, false, false, ui::Rect(100, 100, 400, 300)},
  };
  int changes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    ASSERT_TRUE(win::drivers::SystemCommand(hwnd, step.command));
    EXPECT_EQ(widget->IsMinimized(), step.minimized);
    EXPECT_EQ(widget->IsMaximized(), step.maximized);
    // One command gives exactly one state notice.
    EXPECT_EQ(observer.state_changes, ++changes);
    // The restored bounds stay the same while the window is minimized or maximized.
    EXPECT_EQ(widget->GetRestoredBounds(), ui::Rect(100, 100, 400, 300));
    if (!step.bounds.IsEmpty()) EXPECT_EQ(widget->GetWindowBoundsInScreen(), step.bounds);
  }
  widget->RemoveObserver(&observer);
}

TEST_F(DesktopWidgetTest, FramelessHitTestGoesThroughTheFrameView) {
  TestDelegate delegate;
  delegate.border_frame = true;
  auto widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300), /*frameless=*/true);
  const win::HWND hwnd = native_->hwnd();
  EXPECT_EQ(win::GetWindowLongPtrW(hwnd, win::GWL_STYLE) & win::WS_CAPTION, 0);
  // No inset hook: the client area is the whole window.
  EXPECT_EQ(widget->GetClientAreaBoundsInScreen(), ui::Rect(100, 100, 400, 300));
  // Points are in screen coordinates and the window starts at 100,100. 498,399 is 398,299 inside
  // it, in the last 4 columns and rows, hence the corner; 300,110 is row 10, below the border but
  // above 30, hence the caption.
  struct Case {
    int32_t x, y;
    win::LRESULT expected;
  } cases[] = {
      {101, 101, HTTOPLEFT}, {300, 102, HTTOP},      {498, 399, HTBOTTOMRIGHT},
      {300, 110, HTCAPTION}, {300, 250, HTCLIENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(win::SendMessageW(hwnd, win::WM_NCHITTEST, 0, win::MAKELPARAM(c.x, c.y)),
              c.expected);
  }
}

// Answers auto-hide edges from a settable value and keeps the change
// callback the host hands over.
class EdgesDelegate : public ViewsDelegate {
 public:
  int32_t GetAppbarAutohideEdges(win::HMONITOR, base::OnceClosure changed) override {
    ++questions;
    // The parameter hides the field of the same name, hence the explicit this. A new question
    // replaces the callback kept from the one before.
    this->changed = std::move(changed);
    return edges;
  }
  // Bits of the ViewsDelegate::kEdge constants, which can be combined.
  int32_t edges = 0;
  int questions = 0;
  base::OnceClosure changed;
};

TEST_F(DesktopWidgetTest, MaximizedFramelessWindowLeavesStripsForAutohideBars) {
  // Nothing hands this object to the widget: it only has to exist for the host to ask it.
  EdgesDelegate edges;
  edges.edges = ViewsDelegate::kEdgeBottom;
  TestDelegate delegate;
  auto widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300), /*frameless=*/true);
  widget->Show();
  // Restored, nobody asks.
  EXPECT_EQ(widget->GetClientAreaBoundsInScreen(), ui::Rect(100, 100, 400, 300));
  EXPECT_EQ(edges.questions, 0);
  const win::HWND hwnd = native_->hwnd();
  ASSERT_TRUE(win::drivers::SystemCommand(hwnd, win::SC_MAXIMIZE));
  const ui::Rect window = widget->GetWindowBoundsInScreen();
  ui::Rect client = widget->GetClientAreaBoundsInScreen();
  // Framing may ask more than once, so the exact number is left open.
  EXPECT_GT(edges.questions, 0);
  EXPECT_EQ(client.x(), window.x());
  // A strip of 2 stays free at the bottom for the hidden bar, while the left edge, which has none,
  // is not moved.
  EXPECT_EQ(client.bottom(), window.bottom() - 2);
  // A fresh answer that differs frames the window again: top and right now.
  edges.edges = ViewsDelegate::kEdgeTop | ViewsDelegate::kEdgeRight;
  ASSERT_TRUE(edges.changed);
  // Running the callback makes the host ask again, which also stores a new callback in the
  // delegate.
  std::move(edges.changed).Run();
  client = widget->GetClientAreaBoundsInScreen();
  EXPECT_EQ(client.y(), window.y() + 2);
  EXPECT_EQ(client.right(), window.right() - 2);
  EXPECT_EQ(client.bottom(), window.bottom());
  // The callback of a destroyed window does nothing.
  base::OnceClosure late = std::move(edges.changed);
  widget.reset();
  // Running an empty closure is an error, so this runs only if the last framing left one behind.
  if (late) std::move(late).Run();
}

// Deletes the widget from inside a message.
class DeletingObserver : public WindowMessageObserver {
 public:
  bool PreHandleMessage(win::UINT message, win::WPARAM, win::LPARAM, win::LRESULT*) override {
    if (message == trigger) widget->reset();
    // False lets the message go on to its normal handling, so the host carries on right after its
    // widget has been deleted. That is the situation under test.
    return false;
  }
  win::UINT trigger = 0;
  // Points at the test's own owner, so the test sees it become null.
  std::unique_ptr<Widget>* widget = nullptr;
};

// Deletes the widget one level higher, from a bounds notice instead of a raw message.
class DeletingWidgetObserver : public WidgetObserver {
 public:
  void OnWidgetBoundsChanged(Widget*, const ui::Rect&) override { widget->reset(); }
  std::unique_ptr<Widget>* widget = nullptr;
};

TEST_F(DesktopWidgetTest, HandlerThatDestroysTheWindowDuringDispatch) {
  for (win::UINT trigger : {win::WM_NCHITTEST, win::WM_CLOSE, win::WM_GETMINMAXINFO}) {
    SCOPED_TRACE(trigger);
    TestDelegate delegate;
    std::unique_ptr<Widget> widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300));
    // Copied out now, because native_ dangles once the widget is gone, while the handle can still
    // be asked about.
    const win::HWND hwnd = native_->hwnd();
    DeletingObserver observer;
    observer.trigger = trigger;
    observer.widget = &widget;
    native_->tree_host()->AddMessageObserver(&observer);
    // This message carries a pointer to a structure, so a resize has to raise it; sending it with
    // zeros would pass a null one.
    if (trigger == win::WM_GETMINMAXINFO)
      win::drivers::Resize(hwnd, win::WMSZ_RIGHT, {{100, 100, 600, 400}});
    else
      win::SendMessageW(hwnd, trigger, 0, 0);
    EXPECT_EQ(widget, nullptr);
    EXPECT_FALSE(win::IsWindow(hwnd));
  }

  // A widget observer deleting the widget from a user resize's WM_SIZE.
  TestDelegate delegate;
  std::unique_ptr<Widget> widget = MakeWidget(&delegate, ui::Rect(100, 100, 400, 300));
  const win::HWND hwnd = native_->hwnd();
  DeletingWidgetObserver observer;
  observer.widget = &widget;
  widget->AddObserver(&observer);
  // The first rectangle already deletes the widget, so the second one meets a window that no
  // longer exists.
  win::drivers::Resize(hwnd, win::WMSZ_RIGHT, {{100, 100, 700, 400}, {100, 100, 800, 400}});
  EXPECT_EQ(widget, nullptr);
  EXPECT_FALSE(win::IsWindow(hwnd));
}

}  // namespace
}  // namespace platform::views
