/*
 * Checks a widget's life from Init to destruction: who is asked before a close, the order of
 * notifications, window states, size limits, accelerators, hit tests and frame placement. Most
 * tests share a fixture that installs a mock task runner, so a posted close runs when the test
 * drains the runner. The recording delegate, client view and observer append to one log, which
 * makes the order between them comparable as a single vector. Delegates are declared before their
 * widgets, because a widget still calls its delegate while it is being torn down.
 */
#include "platform/views/widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/test_task_runner.h"
#include "platform/ui/screen.h"
#include "platform/views/headless_native_widget.h"
#include "platform/views/hit_test.h"
#include "platform/views/views_delegate.h"

namespace platform::views {
namespace {

using Log = std::vector<std::string>;

// Writes the delegate's side of a close into the shared log and lets a test refuse at two points:
// `allow_close` answers for the delegate itself, `client_can_close` for the client view it
// creates.
class RecordingDelegate : public WidgetDelegate {
 public:
  explicit RecordingDelegate(Log* log) : log_(log) {
    // The entry marks the moment the widget runs this callback. The delegate object is a local of
    // the test and still exists then, so `log_` can be used.
    RegisterDeleteDelegateCallback([this] { log_->push_back("delegate deleted"); });
  }
  bool OnCloseRequested(ClosedReason reason) override {
    log_->push_back("close requested");
    reasons.push_back(reason);
    return allow_close;
  }
  void WindowClosing() override { log_->push_back("window closing"); }
  // Defined further down, since it constructs RecordingClientView, whose own body needs the
  // complete RecordingDelegate.
  std::unique_ptr<ClientView> CreateClientView(Widget* widget) override;

  bool allow_close = true;
  bool client_can_close = true;
  std::vector<ClosedReason> reasons;

 private:
  Log* log_;
};

class RecordingClientView : public ClientView {
 public:
  RecordingClientView(Widget* widget, RecordingDelegate* delegate, Log* log)
      : ClientView(widget, widget->GetContentsView()), delegate_(delegate), log_(log) {}
  // Reads the delegate's flag at each call, so a test can change the answer between two closes of
  // the same widget.
  CloseRequestResult OnWindowCloseRequested() override {
    log_->push_back("client asked");
    return delegate_->client_can_close ? CloseRequestResult::kCanClose
                                       : CloseRequestResult::kCannotClose;
  }

 private:
  RecordingDelegate* delegate_;
  Log* log_;
};

std::unique_ptr<ClientView> RecordingDelegate::CreateClientView(Widget* widget) {
  return std::make_unique<RecordingClientView>(widget, this, log_);
}

class RecordingObserver : public WidgetObserver {
 public:
  explicit RecordingObserver(Log* log) : log_(log) {}
  void OnWidgetClosing(Widget*) override { log_->push_back("closing"); }
  void OnWidgetDestroying(Widget*) override { log_->push_back("destroying"); }
  void OnWidgetDestroyed(Widget* w) override {
    log_->push_back("destroyed");
    // Unregistering at the last notification leaves the observer free to be added to another
    // widget, as the CloseNow test does.
    w->RemoveObserver(this);
  }

 private:
  Log* log_;
};

class WidgetTest : public testing::Test {
 protected:
  WidgetTest() : use_mock_(runner_) {}

  // Builds an initialised widget that the caller owns. The delegate is passed as a raw pointer and
  // has to outlive the result.
  std::unique_ptr<Widget> MakeWidget(WidgetDelegate* delegate,
                                     ui::Rect bounds = ui::Rect(100, 100, 800, 600)) {
    auto widget = std::make_unique<Widget>();
    Widget::InitParams params;
    params.delegate = delegate;
    params.bounds = bounds;
    widget->Init(std::move(params));
    return widget;
  }

  // Declared before `use_mock_`, which is constructed from it: members are initialised in
  // declaration order, and the override is undone before this reference to the runner goes.
  std::shared_ptr<base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<base::TestMockTimeTaskRunner>();
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_;
  Log log_;
};

TEST_F(WidgetTest, CloseAsksThenPostsAndNotifiesInOrder) {
  RecordingDelegate delegate(&log_);
  RecordingObserver observer(&log_);
  auto widget = MakeWidget(&delegate);
  widget->AddObserver(&observer);

  // The delegate agrees and the client view refuses, so both are asked and the widget stays open.
  // With the delegate refusing, the round ends after the first question.
  delegate.client_can_close = false;
  widget->Close();
  EXPECT_EQ(log_, (Log{"close requested", "client asked"}));
  EXPECT_FALSE(widget->IsClosed());
  delegate.allow_close = false;
  widget->Close();
  EXPECT_EQ(log_.back(), "close requested");  // the client view is not asked

  log_.clear();
  delegate.allow_close = delegate.client_can_close = true;
  // Once both agree, "closing" is sent inside Close() itself, while the native window is left for
  // a posted task. Code that runs between the two still sees a live window.
  widget->Close();
  EXPECT_EQ(log_, (Log{"close requested", "client asked", "closing"}));
  EXPECT_FALSE(widget->native_widget_destroyed());  // posted, not done yet
  widget->Close();                                  // a second close adds nothing
  // Draining the runner performs the posted half. The log then holds one sequence although Close()
  // was called twice.
  runner_->RunUntilIdle();
  EXPECT_EQ(log_, (Log{"close requested", "client asked", "closing", "destroying",
                       "window closing", "destroyed", "delegate deleted"}));
  EXPECT_TRUE(widget->native_widget_destroyed());
  // The test still owns the Widget object after its native window has gone, so these accessors can
  // be called and answer null.
  EXPECT_EQ(widget->GetNativeWindow(), nullptr);
  EXPECT_EQ(widget->GetRootView(), nullptr);
}

TEST_F(WidgetTest, CloseTellsTheDelegateItsReason) {
  using Reason = WidgetDelegate::ClosedReason;
  // Refused first, so the widget stays to be closed again; the widget keeps
  // the latest reason either way.
  RecordingDelegate delegate(&log_);
  auto widget = MakeWidget(&delegate);
  EXPECT_EQ(widget->closed_reason(), Reason::kUnspecified);
  delegate.allow_close = false;
  widget->CloseWithReason(Reason::kCloseButtonClicked);
  EXPECT_EQ(widget->closed_reason(), Reason::kCloseButtonClicked);
  // A plain Close() counts as kUnspecified and replaces the earlier reason, even though the
  // delegate refuses this one too.
  widget->Close();
  EXPECT_EQ(widget->closed_reason(), Reason::kUnspecified);
  delegate.allow_close = true;
  widget->CloseWithReason(Reason::kEscKeyPressed);
  EXPECT_TRUE(widget->IsClosed());
  // The widget is already closing, so this call neither reaches the delegate nor changes the
  // stored reason: three reasons are recorded for four close calls.
  widget->CloseWithReason(Reason::kCloseButtonClicked);  // closing already: not asked
  EXPECT_EQ(delegate.reasons,
            (std::vector<Reason>{Reason::kCloseButtonClicked, Reason::kUnspecified,
                                 Reason::kEscKeyPressed}));
  EXPECT_EQ(widget->closed_reason(), Reason::kEscKeyPressed);
}

TEST_F(WidgetTest, CloseNowAfterCloseRunsOnceAndAtOnce) {
  RecordingDelegate delegate(&log_);
  RecordingObserver observer(&log_);
  auto widget = MakeWidget(&delegate);
  widget->AddObserver(&observer);
  widget->Close();
  // Performs the pending close without waiting for the runner. "closing" was logged by Close() and
  // is not repeated, which gives seven entries in total.
  widget->CloseNow();
  EXPECT_EQ(log_, (Log{"close requested", "client asked", "closing", "destroying",
                       "window closing", "destroyed", "delegate deleted"}));
  runner_->RunUntilIdle();  // the posted close finds nothing to do
  EXPECT_EQ(log_.size(), 7u);

  // Deleting an open widget closes it with the same sequence, without asking.
  log_.clear();
  RecordingDelegate second(&log_);
  auto other = MakeWidget(&second);
  other->AddObserver(&observer);
  // Destruction skips the questions and the "closing" notice, leaving four entries. The observer
  // could be reused here because it had removed itself from the first widget.
  other.reset();
  EXPECT_EQ(log_, (Log{"destroying", "window closing", "destroyed", "delegate deleted"}));
}

TEST_F(WidgetTest, StateTransitionsKeepTheRestoredBounds) {
  ui::Screen screen;
  ui::Display display(7, ui::Rect(0, 0, 1600, 900));
  // The work area is 40 shorter than the display, so a maximized window (height 860) can be told
  // apart from a fullscreen one (height 900).
  display.set_work_area(ui::Rect(0, 0, 1600, 860));
  screen.SetDisplays({display});
  // Installed before the widget is made, as the maximized and fullscreen bounds checked below come
  // from this display.
  ui::Screen::SetScreenInstance(&screen);

  WidgetDelegate delegate;
  auto widget = MakeWidget(&delegate);
  const ui::Rect normal(100, 100, 800, 600);
  widget->Show();
  EXPECT_TRUE(widget->IsActive());

  widget->Maximize();
  EXPECT_TRUE(widget->IsMaximized());
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(0, 0, 1600, 860));
  EXPECT_EQ(widget->GetRestoredBounds(), normal);

  widget->Minimize();  // from maximized: restored bounds stay the normal ones
  EXPECT_TRUE(widget->IsMinimized());
  EXPECT_FALSE(widget->IsVisible());
  EXPECT_FALSE(widget->IsActive());
  EXPECT_EQ(widget->GetRestoredBounds(), normal);

  // Restoring after maximize and then minimize leads straight to the normal bounds, not back to
  // the maximized state.
  widget->Restore();
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), normal);

  widget->SetFullscreen(true);
  EXPECT_TRUE(widget->IsFullscreen());
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(0, 0, 1600, 900));
  // The fullscreen window does not move. The new rectangle is kept as the normal bounds and shows
  // once fullscreen ends.
  widget->SetBounds(ui::Rect(10, 10, 300, 200));  // applies to the normal state
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(0, 0, 1600, 900));
  widget->SetFullscreen(false);
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(10, 10, 300, 200));

  widget->Maximize();
  widget->SetFullscreen(true);
  widget->SetFullscreen(false);  // back to maximized, then to the normal bounds
  EXPECT_TRUE(widget->IsMaximized());
  widget->Restore();
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(10, 10, 300, 200));

  widget->SetZOrderLevel(ZOrderLevel::kFloatingWindow);
  EXPECT_EQ(widget->GetZOrderLevel(), ZOrderLevel::kFloatingWindow);
  widget->SetAspectRatio(ui::SizeF(150, 100));
  EXPECT_EQ(widget->aspect_ratio(), ui::SizeF(150, 100));
  // A ratio with a zero side clears the stored one, so the accessor returns an empty value.
  widget->SetAspectRatio(ui::SizeF(0, 100));
  EXPECT_FALSE(widget->aspect_ratio());
  int marker = 0;
  widget->SetNativeWindowProperty("host", &marker);
  EXPECT_EQ(widget->GetNativeWindowProperty("host"), &marker);
  EXPECT_EQ(Widget::GetWidgetForNativeWindow(widget->GetNativeWindow()), widget.get());
  // The widget is destroyed while the screen is still installed, and the global pointer is cleared
  // before the local `screen` goes out of scope.
  widget.reset();
  ui::Screen::SetScreenInstance(nullptr);
}

TEST_F(WidgetTest, LimitsFromTheContentsClampBounds) {
  class Limited : public WidgetDelegate {
   public:
    View* GetContentsView() override { return &contents; }
    View contents;
  } delegate;
  // `contents` is a member of the delegate, so the view tree must not delete it when the widget
  // goes.
  delegate.contents.set_owned_by_client(true);
  delegate.contents.SetMinimumSize(ui::Size(300, 200));
  delegate.contents.SetMaximumSize(ui::Size(1000, 0));  // no height limit
  auto widget = MakeWidget(&delegate);
  // Width 100 is raised to the minimum 300. Height 5000 stays, because a maximum of 0 sets no
  // limit on that side.
  widget->SetBounds(ui::Rect(0, 0, 100, 5000));
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(0, 0, 300, 5000));
  // The opposite ends: width 4000 is cut to 1000 and height 100 is raised to 200.
  widget->SetBounds(ui::Rect(0, 0, 4000, 100));
  EXPECT_EQ(widget->GetWindowBoundsInScreen(), ui::Rect(0, 0, 1000, 200));
  EXPECT_EQ(delegate.contents.size(), ui::Size(1000, 200));  // laid out at once
  widget.reset();
  EXPECT_EQ(delegate.contents.parent(), nullptr);  // client-owned: let go, not deleted
}

// Handlers that destroy their widget.
class Destroyer : public WidgetObserver, public AcceleratorTarget, public EventHandler {
 public:
  // Takes the address of the test's owning pointer, so that reset() destroys the widget in the
  // middle of a callback and also leaves the test's variable null.
  explicit Destroyer(std::unique_ptr<Widget>* widget) : widget_(widget) {}
  void OnWidgetActivationChanged(Widget*, bool) override { widget_->reset(); }
  bool AcceleratorPressed(const ui::Accelerator&) override {
    widget_->reset();
    return false;  // would let the search go on, were the manager alive
  }
  bool CanHandleAccelerators() const override { return true; }
  void OnMouseEvent(ui::MouseEvent*) override { widget_->reset(); }

 private:
  std::unique_ptr<Widget>* widget_;
};

class Counter : public WidgetObserver, public AcceleratorTarget, public EventHandler {
 public:
  void OnWidgetActivationChanged(Widget*, bool) override { ++calls; }
  // The incremented count is above zero, so this reports the accelerator as handled and ends the
  // search.
  bool AcceleratorPressed(const ui::Accelerator&) override { return ++calls > 0; }
  bool CanHandleAccelerators() const override { return true; }
  void OnMouseEvent(ui::MouseEvent*) override { ++calls; }
  int calls = 0;
};

// Runs the same scenario for an observer, an accelerator target and an event handler. In each,
// `destroyer` is called first and deletes the widget, and `later` must then not be called, which
// means the loop calling them has to notice that its owner is gone.
TEST_F(WidgetTest, HandlerThatDestroysItsWidget) {
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    RecordingDelegate delegate(&log_);
    std::unique_ptr<Widget> widget = MakeWidget(&delegate);
    Destroyer destroyer(&widget);
    Counter later;
    const ui::Accelerator accelerator(ui::VK_A, ui::EF_CONTROL_DOWN);
    // Every round shares `log_`, so entries from the round before are dropped here.
    log_.clear();
    switch (kind) {
      case 0:
        widget->AddObserver(&destroyer);
        widget->AddObserver(&later);
        widget->Show();  // activation: the first observer deletes the widget
        break;
      case 1:
        // Registered in the opposite order to the other two cases: the newest accelerator target
        // of equal priority is tried first, so `destroyer` has to come second.
        widget->GetFocusManager()->RegisterAccelerator(accelerator,
                                                       FocusManager::Priority::kNormal, &later);
        widget->GetFocusManager()->RegisterAccelerator(accelerator,
                                                       FocusManager::Priority::kNormal, &destroyer);
        // The focus manager goes with the widget during this call. The result has to be false,
        // with no further target tried.
        EXPECT_FALSE(widget->GetFocusManager()->ProcessAccelerator(accelerator));
        break;
      case 2: {
        widget->GetNativeWindow()->AddPreTargetHandler(&destroyer);
        widget->GetNativeWindow()->AddPreTargetHandler(&later);
        ui::MouseEvent event;
        EXPECT_FALSE(widget->GetNativeWindow()->DispatchMouseEvent(&event));
        break;
      }
    }
    EXPECT_EQ(widget, nullptr);
    EXPECT_EQ(later.calls, 0);
    // No RecordingObserver is attached in this test, so the delegate's two entries are the whole
    // teardown sequence.
    EXPECT_EQ(log_, (Log{"window closing", "delegate deleted"}));
  }
}

TEST_F(WidgetTest, AcceleratorsByPriorityThenNewestFirst) {
  WidgetDelegate delegate;
  auto widget = MakeWidget(&delegate);
  FocusManager* fm = widget->GetFocusManager();
  Counter first, second, high;
  const ui::Accelerator accel(ui::VK_B, ui::EF_CONTROL_DOWN);
  // Registered first and still called first: priority is compared before age. Among the two normal
  // targets, the later `second` wins over `first`.
  fm->RegisterAccelerator(accel, FocusManager::Priority::kHigh, &high);
  fm->RegisterAccelerator(accel, FocusManager::Priority::kNormal, &first);
  fm->RegisterAccelerator(accel, FocusManager::Priority::kNormal, &second);
  EXPECT_TRUE(fm->ProcessAccelerator(accel));
  EXPECT_EQ(high.calls, 1);
  // Drops the target from its registrations without naming an accelerator, whereas
  // UnregisterAccelerator removes one pairing of accelerator and target.
  fm->UnregisterAccelerators(&high);
  EXPECT_TRUE(fm->ProcessAccelerator(accel));
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(first.calls, 0);
  // After both remaining targets are removed the accelerator counts as unregistered, so processing
  // it returns false.
  fm->UnregisterAccelerator(accel, &second);
  fm->UnregisterAccelerator(accel, &first);
  EXPECT_FALSE(fm->IsAcceleratorRegistered(accel));
  EXPECT_FALSE(fm->ProcessAccelerator(accel));
}

TEST(FrameHitTest, BordersCornersAndRefusal) {
  const ui::Size size(200, 100);
  const ui::Insets border = ui::Insets::TLBR(4, 4, 4, 4);
  // The frame is 200 by 100 with a border of 4 and corners reaching 16 along each edge. (1, 10)
  // lies in the left border and within 16 of the top, hence HTTOPLEFT; (190, 1) is past 200 - 16 =
  // 184, hence HTTOPRIGHT. Valid x runs from 0 to 199, so -1 and 200 are outside.
  struct Case {
    ui::Point point;
    int32_t code;
  } cases[] = {
      {{50, 50}, HTNOWHERE}, {{1, 50}, HTLEFT},       {{198, 50}, HTRIGHT},
      {{50, 1}, HTTOP},      {{50, 98}, HTBOTTOM},    {{1, 10}, HTTOPLEFT},
      {{10, 1}, HTTOPLEFT},  {{190, 1}, HTTOPRIGHT},  {{1, 90}, HTBOTTOMLEFT},
      {{198, 98}, HTBOTTOMRIGHT}, {{-1, 50}, HTNOWHERE}, {{200, 50}, HTNOWHERE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetHTComponentForFrame(c.point, size, border, 16, 16, true), c.code)
        << c.point.ToString();
  }
  // The same point answered HTLEFT above. With the last argument false, for a frame that cannot be
  // resized, the border gives no resize code.
  EXPECT_EQ(GetHTComponentForFrame({1, 50}, size, border, 16, 16, false), HTNOWHERE);
  // These values equal the Windows hit-test constants, so a change in the numbering would break
  // code that exchanges them as plain integers.
  EXPECT_EQ(HTCLIENT, 1);
  EXPECT_EQ(HTCAPTION, 2);
  EXPECT_EQ(HTBOTTOMRIGHT, 17);
}

}  // namespace
}  // namespace platform::views

namespace platform::views {
namespace {

// Turns notifications into short strings, so that visibility, activation and bounds changes can be
// compared in one ordered list.
class EventLog : public WidgetObserver {
 public:
  void OnWidgetVisibilityChanged(Widget*, bool visible) override {
    log.push_back(visible ? "shown" : "hidden");
  }
  void OnWidgetActivationChanged(Widget*, bool active) override {
    log.push_back(active ? "active" : "inactive");
  }
  void OnWidgetBoundsChanged(Widget*, const ui::Rect& bounds) override {
    // The expected entries are built with ToString() as well, so the test does not depend on how a
    // rectangle is printed.
    log.push_back("bounds " + bounds.ToString());
  }
  void OnWidgetDestroyed(Widget* widget) override { widget->RemoveObserver(this); }
  std::vector<std::string> log;
};

TEST_F(WidgetTest, ObserversHearVisibilityActivationAndBounds) {
  WidgetDelegate delegate;
  auto widget = MakeWidget(&delegate, ui::Rect(0, 0, 200, 100));
  EventLog events;
  widget->AddObserver(&events);
  // Showing without activation yields just "shown"; "active" appears only after the separate
  // Activate() call.
  widget->ShowInactive();
  widget->Activate();
  widget->SetBounds(ui::Rect(5, 5, 200, 100));  // a move
  widget->SetBounds(ui::Rect(5, 5, 300, 100));  // a resize
  // Hiding an active widget produces two entries, with the loss of activation reported before the
  // loss of visibility.
  widget->Hide();
  EXPECT_EQ(events.log, (Log{"shown", "active", "bounds " + ui::Rect(5, 5, 200, 100).ToString(),
                             "bounds " + ui::Rect(5, 5, 300, 100).ToString(), "inactive",
                             "hidden"}));
}

TEST_F(WidgetTest, NotActivatableWidgetShowsInactive) {
  WidgetDelegate delegate;
  auto widget = std::make_unique<Widget>();
  Widget::InitParams params;
  params.delegate = &delegate;
  params.activatable = Widget::InitParams::Activatable::kNo;
  params.remove_standard_frame = true;
  params.opacity = Widget::InitParams::Opacity::kTranslucent;
  widget->Init(std::move(params));
  // Show() would normally activate, as the state test expects, but kNo turns it into showing
  // alone.
  widget->Show();
  EXPECT_TRUE(widget->IsVisible());
  EXPECT_FALSE(widget->IsActive());
  EXPECT_TRUE(widget->is_frameless());
  EXPECT_TRUE(widget->is_translucent());
  EXPECT_EQ(widget->frame_type(), Widget::FrameType::kForceCustom);
}

TEST_F(WidgetTest, NativeWidgetOwningTheWidgetDeletesItOnClose) {
  RecordingDelegate delegate(&log_);
  // Held by a raw pointer and never deleted here, because with kNativeWidgetOwnsWidget the native
  // side deletes the widget. A unique_ptr would free it a second time.
  auto* widget = new Widget();
  Widget::InitParams params;
  params.delegate = &delegate;
  params.ownership = Widget::InitParams::Ownership::kNativeWidgetOwnsWidget;
  widget->Init(std::move(params));
  // Taken before the close, since `widget` may not be touched once the runner has drained. The
  // weak pointer is how the test learns of the deletion.
  base::WeakPtr<Widget> weak = widget->GetWeakPtr();
  widget->Close();
  runner_->RunUntilIdle();
  EXPECT_FALSE(weak);  // deleted by its own close; the sanitizer sees no leak
  EXPECT_EQ(log_.back(), "delegate deleted");
}

// A frame with a 4-DIP resize band and a 30-DIP caption over the client.
class TestFrame : public NonClientFrameView {
 public:
  ui::Rect GetBoundsForClientView() const override {
    // Leaves 4 at the left, right and bottom and 30 at the top, so the size shrinks by 4 + 4 = 8
    // and 30 + 4 = 34. A 400 by 300 frame gives the client (4, 30, 392, 266).
    return ui::Rect(4, 30, width() - 8, height() - 34);
  }
  ui::Rect GetWindowBoundsForClientBounds(const ui::Rect& client) const override {
    // The inverse of GetBoundsForClientView: client (4, 30, 392, 266) maps back to (0, 0, 400,
    // 300). The two must change together, or sizes derived from the client will not match the
    // layout.
    return ui::Rect(client.x() - 4, client.y() - 30, client.width() + 8, client.height() + 34);
  }
  int32_t NonClientHitTest(const ui::Point& point) override {
    // The border is tested before the caption, so the top 4 rows resize rather than drag.
    // CanResize() is read on each call, and GetWidget() needs the frame to be attached to a
    // widget.
    const int32_t border = GetHTComponentForFrame(point, size(), ui::Insets::TLBR(4, 4, 4, 4),
                                                  16, 16, GetWidget()->widget_delegate()->CanResize());
    if (border != HTNOWHERE) return border;
    if (point.y < 30) return HTCAPTION;
    return NonClientFrameView::NonClientHitTest(point);
  }
};

TEST_F(WidgetTest, FrameViewPlacesTheClientAndAnswersHitTestsAndLimits) {
  class Framed : public WidgetDelegate {
   public:
    std::unique_ptr<NonClientFrameView> CreateNonClientFrameView(Widget*) override {
      return std::make_unique<TestFrame>();
    }
    View* GetContentsView() override { return &contents; }
    View contents;
  } delegate;
  delegate.contents.set_owned_by_client(true);
  delegate.contents.SetMinimumSize(ui::Size(100, 50));
  delegate.SetCanResize(true);
  auto widget = MakeWidget(&delegate, ui::Rect(0, 0, 400, 300));
  EXPECT_EQ(widget->client_view()->bounds(), ui::Rect(4, 30, 392, 266));
  EXPECT_EQ(delegate.contents.GetBoundsInScreen(), ui::Rect(4, 30, 392, 266));
  // The contents' minimum of 100 by 50 grows by the frame: 100 + 8 = 108 and 50 + 34 = 84.
  EXPECT_EQ(widget->GetMinimumSize(), ui::Size(108, 84));
  EXPECT_EQ(widget->GetNonClientComponent({200, 10}), HTCAPTION);
  EXPECT_EQ(widget->GetNonClientComponent({200, 100}), HTCLIENT);
  EXPECT_EQ(widget->GetNonClientComponent({398, 298}), HTBOTTOMRIGHT);
  delegate.SetCanResize(false);
  // The client ends at x 4 + 392 = 396, so 398 is in the right band. With resizing off neither the
  // border nor the caption claims it, and the base class answers HTNOWHERE.
  EXPECT_EQ(widget->GetNonClientComponent({398, 150}), HTNOWHERE);  // frame, not client
}

TEST_F(WidgetTest, TheViewsDelegatePicksTheNativeWidgetBeforeInit) {
  class Picking : public ViewsDelegate {
   public:
    void OnBeforeWidgetInit(Widget::InitParams* params, WidgetDelegate* delegate) override {
      seen_delegate = delegate;
      // Fills in a native widget only when the params carry none, so a choice made by the caller
      // is kept.
      if (!params->native_widget) {
        auto native = std::make_unique<HeadlessNativeWidget>();
        // The raw pointer is noted before ownership moves into the params; afterwards it serves to
        // compare identity with the widget's native widget.
        picked = native.get();
        params->native_widget = std::move(native);
      }
    }
    WidgetDelegate* seen_delegate = nullptr;
    NativeWidget* picked = nullptr;
  } views_delegate;
  WidgetDelegate delegate;
  // Nothing hands `views_delegate` to the widget, so the test relies on its mere existence being
  // enough for Init to consult it.
  auto widget = MakeWidget(&delegate);
  EXPECT_EQ(views_delegate.seen_delegate, &delegate);
  ASSERT_NE(views_delegate.picked, nullptr);
  EXPECT_EQ(widget->native_widget(), views_delegate.picked);
}

}  // namespace
}  // namespace platform::views
