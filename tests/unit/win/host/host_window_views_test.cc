// The views host window on the shim: its styles from the options, its
// sizes with and without the frame, resize notices, modal children, the
// emulated states of windows without the system's, user resizes and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "browser/ui/names.h"
#include "platform/ui/display.h"
#include "platform/win/drivers.h"
#include "platform/win/shim.h"
#include "tests/unit/win/host/window_test_fixture.h"

namespace brivanel::test {
namespace {

namespace win = platform::win;
namespace drivers = platform::win::drivers;
using platform::ui::Rect;
using platform::ui::Size;
using OptionList = std::vector<std::pair<std::string_view, OptionValue>>;

// What the fixture's recorder does not write down.
class StateRecorder : public HostWindowObserver {
 public:
  // Notices in the order they came, so a test can compare whole sequences and not just counts.
  std::vector<std::string> events;
  void OnWindowResize() override { events.push_back("resize"); }
  void OnWindowEnterFullScreen() override { events.push_back("enter"); }
  void OnWindowLeaveFullScreen() override { events.push_back("leave"); }
  void OnWindowMaximize() override { events.push_back("maximize"); }
  void OnWindowUnmaximize() override { events.push_back("unmaximize"); }
};

// Windows are owned by the fixture's list, so the raw pointers handed out below stay valid until
// the window is destroyed there.
class HostWindowViewsTest : public WindowTest {
 protected:
  // Takes the list by value because it appends the show option; the caller's case table stays as
  // it was.
  HostWindowViews* MakeHidden(OptionList options = {}) {
    options.emplace_back(kShowOption, false);
    return Make(options);
  }
  // Does by hand what creating a window with a parent needs: one dictionary built from the options
  // serves both Create and InitFromOptions, and the window is put in the fixture's list before it
  // is initialized.
  HostWindowViews* MakeChild(HostWindow* parent, OptionList options) {
    options.emplace_back(kShowOption, false);
    const ScriptDictionary dictionary = WindowTest::Options(options);
    windows_.push_back(HostWindow::Create(dictionary, parent));
    auto* window = static_cast<HostWindowViews*>(windows_.back().get());
    window->InitFromOptions(dictionary);
    return window;
  }
  // Reads the style the system side holds, not what the window believes. The value is narrowed to
  // 32 bits so it compares directly with the WS_ flags.
  static win::DWORD Style(HostWindow* window) {
    return static_cast<win::DWORD>(
        win::GetWindowLongPtrW(window->GetAcceleratedWidget(), win::GWL_STYLE));
  }
  static win::DWORD ExStyle(HostWindow* window) {
    return static_cast<win::DWORD>(
        win::GetWindowLongPtrW(window->GetAcceleratedWidget(), win::GWL_EXSTYLE));
  }
  // Replaces the display list with one 1600 x 900 display whose work area is 40 lower than its
  // bounds. Call it before making a window that is to be measured at the new scale.
  void SetScale(float scale) {
    platform::ui::Display display(1, Rect(0, 0, 1600, 900));
    display.set_work_area(Rect(0, 0, 1600, 860));
    display.set_device_scale_factor(scale);
    screen_.SetDisplays({display});
  }
};

// Compares whole style words, so an extra flag fails as surely as a missing one. The windows are
// made hidden because a shown window would also carry WS_VISIBLE.
TEST_F(HostWindowViewsTest, FramelessStylesFollowTheOptions) {
  constexpr win::DWORD kBoxes = win::WS_MINIMIZEBOX | win::WS_MAXIMIZEBOX;
  struct Case {
    const char* name;
    OptionList options;
    win::DWORD style;
  } cases[] = {
      {"resizable, maximizable, not minimizable",
       {{kFrameOption, false}, {kMinimizableOption, false}},
       win::WS_CAPTION | win::WS_THICKFRAME | win::WS_MAXIMIZEBOX},
      {"the same without thick frame",
       {{kFrameOption, false}, {kMinimizableOption, false}, {kThickFrameOption, false}},
       win::WS_MAXIMIZEBOX},
      {"hidden title bar", {{kTitleBarStyleOption, std::string(kTitleBarStyleHidden)}},
       win::WS_CAPTION | win::WS_THICKFRAME | kBoxes},
      {"not resizable", {{kFrameOption, false}, {kResizableOption, false}},
       win::WS_CAPTION | kBoxes},
      {"transparent: never a thick frame",
       {{kFrameOption, false}, {kTransparentOption, true}, {kThickFrameOption, true}},
       kBoxes},
  };
  // Each case gets its own window and destroys it, so no style carries over to the next case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindowViews* window = MakeHidden(c.options);
    EXPECT_EQ(Style(window), c.style);
    // Holds for the hidden title bar too, although that case never sets the frame option: the
    // title bar style alone takes the frame away.
    EXPECT_FALSE(window->has_frame());
    Destroy(window);
  }

  // Without thick frame the resize border stays away when resizing is
  // switched off and on again.
  for (bool frame : {true, false}) {
    SCOPED_TRACE(frame);
    HostWindowViews* window = MakeHidden({{kFrameOption, frame}, {kThickFrameOption, false}});
    window->SetResizable(false);
    window->SetResizable(true);
    // Masks out the resize border, since the rest of the style differs between the framed and the
    // frameless round.
    EXPECT_EQ(Style(window) & win::WS_THICKFRAME, 0u);
    Destroy(window);
  }

  // Only the exact type text makes a tool window.
  for (const auto& [type, tool] : {std::pair{"toolbar", true}, {"Toolbar", false}, {"", false}}) {
    SCOPED_TRACE(type);
    HostWindowViews* window = MakeHidden({{kWindowTypeOption, std::string(type)}});
    // Compares the bit against zero first, as the masked value is a flag and not a bool.
    EXPECT_EQ((ExStyle(window) & win::WS_EX_TOOLWINDOW) != 0, tool);
    Destroy(window);
  }
}

// Checks which of the two sizes the options fix and which is derived. By default the window is 800
// x 600 and the content 800 - 16 = 784 by 600 - 39 = 561. With the content size option the sum
// runs the other way: 800 + 16 = 816 by 600 + 39 = 639. Without a frame both are equal.
TEST_F(HostWindowViewsTest, SizeOptionsWithAndWithoutTheFrame) {
  struct Case {
    const char* name;
    OptionList options;
    Size window;
    Size content;
  } cases[] = {
      {"defaults", {}, {800, 600}, {784, 561}},
      // The frame of WS_OVERLAPPEDWINDOW at 96 DPI: 16 x 39.
      {"content size", {{kUseContentSizeOption, true}}, {816, 639}, {800, 600}},
      {"frameless content size", {{kFrameOption, false}, {kUseContentSizeOption, true}},
       {800, 600}, {800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindowViews* window = MakeHidden(c.options);
    EXPECT_EQ(window->GetBounds().size(), c.window);
    EXPECT_EQ(window->GetContentSize(), c.content);
    Destroy(window);
  }
}

// Small steps must not add up unseen or be measured from a size that was never reported, so the
// comparison base moves only when a notice goes out.
TEST_F(HostWindowViewsTest, ResizeNoticesNeedTwoDIPAgainstTheLastNotifiedSize) {
  HostWindowViews* window = Make();
  StateRecorder states;
  window->AddObserver(&states);
  window->SetBounds(Rect(100, 100, 800, 600), false);
  // The base is now 800 x 600; whatever the call above reported does not count for the checks
  // below.
  states.events.clear();
  // One DIP more in each direction stays under the threshold, so nothing is reported although the
  // bounds did change.
  window->SetBounds(Rect(100, 100, 801, 601), false);
  EXPECT_TRUE(states.events.empty());
  // 802 x 600 against the last notified 800 x 600, not against 801 x 601.
  window->SetBounds(Rect(100, 100, 802, 600), false);
  // The width differs by 2 from the base, which is enough on its own while the height is back at
  // 600. Measured from 801 x 601 both differences would be 1 and no notice would come.
  EXPECT_EQ(states.events, std::vector<std::string>{"resize"});
  // A move alone is no resize.
  window->SetBounds(Rect(300, 200, 802, 600), false);
  EXPECT_EQ(states.events.size(), 1u);
  // The observer lives on this stack frame while the window belongs to the fixture and outlives
  // it, so it has to be taken off before the test returns.
  window->RemoveObserver(&states);
}

// Replays the shim's call log and pairs each style write on the window with the positioning call
// that follows it. Windows keeps drawing the old frame until such a call, so two writes in a row
// without one in between count as an error.
TEST_F(HostWindowViewsTest, EveryStyleChangeIsAppliedWithFrameChangedFlags) {
  for (bool frame : {true, false}) {
    SCOPED_TRACE(frame);
    HostWindowViews* window = Make({{kFrameOption, frame}});
    // Drops the calls made while the window was created, which follow no such pairing.
    win::ClearCallLog();
    window->SetMinimizable(false);
    window->SetMaximizable(false);
    window->SetResizable(false);
    window->SetResizable(true);
    window->SetMinimizable(true);
    const std::vector<std::string>& log = win::CallLog();
    const std::string handle = win::HandleText(window->GetAcceleratedWidget());
    int style_changes = 0;
    for (size_t i = 0; i < log.size(); ++i) {
      // A search that may match only at position 0 is a prefix test. It picks the writes on this
      // handle with index -16 and skips other indexes and other windows.
      if (log[i].rfind("SetWindowLongPtrW(" + handle + ", -16", 0) != 0) continue;
      ++style_changes;
      // The next positioning call applies the new frame, before any other
      // style change.
      size_t j = i + 1;
      while (j < log.size() && log[j].rfind("SetWindowPos(", 0) != 0) {
        EXPECT_EQ(log[j].rfind("SetWindowLongPtrW(", 0), std::string::npos) << log[j];
        ++j;
      }
      // Has to stop the test here: if no positioning call follows, j equals the log's size and the
      // next line would read past the end.
      ASSERT_LT(j, log.size());
      // The whole call is compared, so the flags must match exactly and the position and size must
      // be passed as zeros.
      EXPECT_EQ(log[j], "SetWindowPos(" + handle + ", 0x0, 0, 0, 0, 0, 0x237)");
    }
    // Five setters ran, each with a real change, so at least five writes are due. A setter may
    // write more than once as long as each write is paired.
    EXPECT_GE(style_changes, 5);
    EXPECT_TRUE(window->IsMinimizable());
    // Maximizing was switched off and never on again; making the window resizable again must not
    // bring it back.
    EXPECT_FALSE(window->IsMaximizable());
    Destroy(window);
  }
}

// Follows the number of shown modal children that hold the parent disabled: 1 after A's first
// Show, still 1 after the second, 2 with B, 1 once A is hidden, and 0 when B goes.
TEST_F(HostWindowViewsTest, ModalChildrenCountOnceEach) {
  HostWindowViews* parent = Make();
  // Without an enabled parent at the start the checks for a disabled one would prove nothing.
  ASSERT_TRUE(parent->IsEnabled());
  HostWindowViews* a = MakeChild(parent, {{kModalOption, true}});
  HostWindowViews* b = MakeChild(parent, {{kModalOption, true}});
  a->Show();
  a->Show();  // already shown: not counted again
  b->Show();
  EXPECT_FALSE(parent->IsEnabled());
  // Hiding A twice takes away only A's count: B still holds the parent.
  a->Hide();
  a->Hide();
  EXPECT_FALSE(parent->IsEnabled());
  // Closing the hidden A takes nothing away either.
  a->CloseImmediately();
  EXPECT_FALSE(parent->IsEnabled());
  // The parent's own flag: re-enabling it waits for the last modal child.
  parent->SetEnabled(true);
  EXPECT_FALSE(parent->IsEnabled());
  b->Hide();
  // The last count is gone and the parent's own flag is on, so both conditions for an enabled
  // parent hold again.
  EXPECT_TRUE(parent->IsEnabled());

  // A shown modal child that closes gives the parent back and focuses it.
  HostWindowViews* c = MakeChild(parent, {{kModalOption, true}});
  c->Show();
  EXPECT_FALSE(parent->IsEnabled());
  c->CloseImmediately();
  EXPECT_TRUE(parent->IsEnabled());
  // Focus returns as part of the close; no call in this test asks for it.
  EXPECT_TRUE(parent->IsFocused());
  // Without the modal option a child never disables its parent.
  MakeChild(parent, {})->Show();
  EXPECT_TRUE(parent->IsEnabled());
}

// Maximizing is emulated here by setting the bounds to the work area, so the window's own state
// and the system's differ on purpose: IsMaximized is true while IsZoomed stays false.
TEST_F(HostWindowViewsTest, TransparentWindowsMaximizeWithBounds) {
  HostWindowViews* window = Make({{kTransparentOption, true}, {kFrameOption, false}});
  StateRecorder states;
  window->AddObserver(&states);
  const Rect normal(100, 100, 400, 300);
  window->SetBounds(normal, false);
  states.events.clear();

  window->Maximize();
  const Rect work_area = screen_.GetPrimaryDisplay().work_area();
  EXPECT_EQ(window->GetBounds(), work_area);
  EXPECT_FALSE(win::IsZoomed(window->GetAcceleratedWidget()));
  EXPECT_TRUE(window->IsMaximized());
  // The bounds from before are kept while the window is maximized, since Unmaximize has nothing
  // else to return to.
  EXPECT_EQ(window->GetNormalBounds(), normal);

  window->Unmaximize();
  EXPECT_EQ(window->GetBounds(), normal);
  EXPECT_FALSE(window->IsMaximized());
  // Each change of state sends its bounds first, so the resize notice comes ahead of the state
  // notice both ways.
  EXPECT_EQ(states.events, (std::vector<std::string>{"resize", "maximize", "resize", "unmaximize"}));
  window->RemoveObserver(&states);
}

// Without a thick frame the window covers the display by its bounds and the widget is never put
// into its own full screen. The round with a frame shows that the missing thick frame decides
// this, not the frame option.
TEST_F(HostWindowViewsTest, FullScreenWithoutThickFrameIsEmulatedOnRealChangesOnly) {
  for (bool frame : {true, false}) {
    SCOPED_TRACE(frame);
    HostWindowViews* window = Make({{kFrameOption, frame}, {kThickFrameOption, false}});
    StateRecorder states;
    window->AddObserver(&states);
    const Rect normal(100, 100, 400, 300);
    window->SetBounds(normal, false);
    // Leaving a full screen never entered moves nothing.
    window->SetFullScreen(false);
    EXPECT_EQ(window->GetBounds(), normal);
    EXPECT_FALSE(window->IsFullScreen());

    window->SetFullScreen(true);
    EXPECT_TRUE(window->IsFullScreen());
    // Proves the emulation: the window reports full screen while the widget below it does not.
    EXPECT_FALSE(window->GetWidget()->IsFullscreen());
    EXPECT_EQ(window->GetBounds(), screen_.GetPrimaryDisplay().bounds());
    // Minimized and restored, it is full screen again.
    const win::HWND hwnd = window->GetAcceleratedWidget();
    drivers::SystemCommand(hwnd, win::SC_MINIMIZE);
    // Minimizing hides the window but does not end the full screen state, which is what lets the
    // restore below bring it back.
    EXPECT_TRUE(window->IsFullScreen());
    drivers::SystemCommand(hwnd, win::SC_RESTORE);
    EXPECT_TRUE(window->IsFullScreen());
    EXPECT_EQ(window->GetBounds(), screen_.GetPrimaryDisplay().bounds());
    // Entering again keeps the bounds from before the first time.
    window->SetFullScreen(true);
    // If the second entry had saved the bounds again, it would have saved the display's, and this
    // call would leave the window covering the screen.
    window->SetFullScreen(false);
    EXPECT_EQ(window->GetBounds(), normal);
    EXPECT_FALSE(window->IsFullScreen());
    // Bounds changes send resize notices in between; they are removed so that the list below holds
    // the state notices alone.
    states.events.erase(std::remove(states.events.begin(), states.events.end(), "resize"),
                        states.events.end());
    // In order: the leave asked for before any entry, which moves nothing but is still told, the
    // first entry, the entry told again on restore, the second explicit entry, and the final
    // leave.
    EXPECT_EQ(states.events,
              (std::vector<std::string>{"leave", "enter", "enter", "enter", "leave"}));
    window->RemoveObserver(&states);
    Destroy(window);
  }
  // Not full-screenable: nothing at all.
  HostWindowViews* window = Make({{kFullScreenableOption, false}});
  StateRecorder states;
  window->AddObserver(&states);
  window->SetFullScreen(true);
  EXPECT_TRUE(states.events.empty());
  EXPECT_FALSE(window->IsFullScreen());
  window->RemoveObserver(&states);
}

// Bounds set from inside a resize notice must not fight the user's drag, so they are parked in
// pending_bounds and applied after it.
TEST_F(HostWindowViewsTest, BoundsAskedForDuringAUserResizeApplyWhenItEnds) {
  HostWindowViews* window = Make();
  window->SetBounds(Rect(100, 100, 800, 600), false);
  const win::HWND hwnd = window->GetAcceleratedWidget();
  const Rect asked(50, 60, 500, 400);
  bool asked_once = false;
  recorder_.hook = [&](const std::string& event) {
    // The hook runs for each notice the recorder gets. The flag keeps the request to the first
    // will-resize, so bounds set later cannot start it again.
    if (event.rfind("will-resize", 0) != 0 || asked_once) return;
    asked_once = true;
    window->SetBounds(asked, false);
    EXPECT_EQ(window->pending_bounds(), asked);
  };
  ASSERT_TRUE(drivers::Resize(hwnd, win::WMSZ_RIGHT, {{100, 100, 950, 700}}));
  // The hook refers to this test's locals and must not outlive them.
  recorder_.hook = nullptr;
  EXPECT_FALSE(window->pending_bounds().has_value());
  EXPECT_FALSE(window->is_resizing());
  EXPECT_EQ(window->GetBounds(), asked);
}

// Switching resizing off replaces the limits with a fixed size, so the earlier content limits have
// to be kept aside and put back.
TEST_F(HostWindowViewsTest, ResizableOffAndOnRestoresTheContentLimits) {
  HostWindowViews* window = Make();
  const SizeConstraints limits(Size(200, 100), Size(1000, 800));
  window->SetContentSizeConstraints(limits);
  // Fixed at the content size it has when the change is asked for.
  const Size content = window->GetContentSize();
  window->SetResizable(false);
  EXPECT_FALSE(window->IsResizable());
  // Minimum and maximum are the same size, which is what makes the window fixed.
  EXPECT_EQ(window->GetContentSizeConstraints(), SizeConstraints(content, content));
  // A fixed window's limits follow its bounds.
  window->SetBounds(Rect(0, 0, 500, 400), false);
  // A fixed window can still be sized by code. The limits move along with it, otherwise the old
  // fixed size would contradict the new bounds.
  EXPECT_EQ(window->GetMinimumSize(), Size(500, 400));
  EXPECT_EQ(window->GetMaximumSize(), Size(500, 400));

  window->SetResizable(true);
  EXPECT_TRUE(window->IsResizable());
  // Maximizing was never switched off here, so it is available again together with resizing.
  EXPECT_TRUE(window->IsMaximizable());
  // The window limits stored by the fixed bounds were replaced.
  EXPECT_EQ(window->GetContentSizeConstraints(), limits);
}

TEST_F(HostWindowViewsTest, FrameConversionsFollowTheDisplayScale) {
  struct Case {
    float scale;
    Size content;  // of an 800 x 600 window, the 16 x 39 pixel frame taken away
  } cases[] = {
      {1.0f, {784, 561}},
      {1.25f, {788, 569}},  // (1000 - 16) / 1.25, (750 - 39) / 1.25, ceiled
      {1.5f, {790, 574}},
      {2.0f, {792, 581}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // Comes before the window is made, so that it starts out on the scaled display.
    SetScale(c.scale);
    HostWindowViews* window = Make();
    EXPECT_EQ(window->WindowBoundsToContentBounds(Rect(0, 0, 800, 600)).size(), c.content);
    // Content limits derived from window limits measure the frame the same
    // way.
    window->SetSizeConstraints(SizeConstraints(Size(), Size(800, 600)));
    EXPECT_EQ(window->GetContentSizeConstraints().GetMaximumSize(), c.content);
    // No limit stays in range when scaled and the frame is added or taken.
    window->SetSizeConstraints(SizeConstraints(Size(), Size(INT_MAX, INT_MAX)));
    const Size huge = window->GetContentSizeConstraints().GetMaximumSize();
    // An overflow would show as a negative or small number. The bound shrinks with the scale
    // because a limit held in pixels is divided by it on the way back: at 2.0 about 805 million is
    // still required.
    EXPECT_GT(huge.width(), INT_MAX / 4 * 3 / c.scale);
    const Rect grown = window->ContentBoundsToWindowBounds(Rect(0, 0, INT_MAX, INT_MAX));
    EXPECT_GT(grown.width(), INT_MAX / 2);
    EXPECT_GT(grown.height(), INT_MAX / 2);
    Destroy(window);
  }
}

// A source id has the form window:handle:0 with the handle in decimal. The refused ones are
// another kind of source, a handle with no window, text in place of the number, and an empty id.
TEST_F(HostWindowViewsTest, MoveAboveTakesOnlyALiveWindowSource) {
  HostWindowViews* below = Make();
  HostWindowViews* window = Make();
  // Puts the target on top first, so that the later order can only come from MoveAbove.
  below->MoveTop();
  const win::HWND target = below->GetAcceleratedWidget();
  const std::string id =
      "window:" + std::to_string(reinterpret_cast<intptr_t>(target)) + ":0";
  for (const std::string& refused : {std::string("screen:0:0"), std::string("window:999999:0"),
                                     std::string("window:") + "x:0", std::string()}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(window->MoveAbove(refused));
  }
  ASSERT_TRUE(window->MoveAbove(id));
  const std::vector<win::HWND> order = win::TopLevelWindowsInZOrder();
  const auto at = std::find(order.begin(), order.end(), target);
  // Has to stop the test if the target is still first, since the next line reads the entry before
  // it.
  ASSERT_NE(at, order.begin());
  // The list runs from the top down, so the entry just before the target is the window directly
  // above it.
  EXPECT_EQ(*(at - 1), window->GetAcceleratedWidget());
}

// The same Close call is made twice, with only the closable flag changed in between, so the flag
// alone decides the outcome.
TEST_F(HostWindowViewsTest, ANonClosableWindowRefusesToClose) {
  HostWindowViews* window = Make();
  window->SetClosable(false);
  EXPECT_FALSE(window->IsClosable());
  window->Close();
  // A close may finish in a later task; running the loop dry makes sure the window was really
  // refused and is not just still waiting.
  RunUntilIdle();
  EXPECT_FALSE(window->IsClosed());
  window->SetClosable(true);
  EXPECT_TRUE(window->IsClosable());
  window->Close();
  RunUntilIdle();
  EXPECT_TRUE(window->IsClosed());
}

}  // namespace
}  // namespace brivanel::test
