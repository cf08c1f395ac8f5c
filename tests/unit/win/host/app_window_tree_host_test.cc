/*
 * Checks what a window's tree host answers about its frame insets, controls overlay and
 * translucency, and how the Windows version and the system theme reach DWM. The tests make windows
 * through the fixture, mostly reach the tree host through the native widget, and compare its
 * answers with the window state and the calls that the shim records. Backend, Windows version and
 * theme are shared by the whole process rather than held per window. A test therefore sets them
 * before it makes the windows that depend on them, and backend and theme are put back afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/ui/names.h"
#include "browser/win/app_native_widget.h"
#include "browser/win/app_window_tree_host.h"
#include "browser/win/dark_mode.h"
#include "browser/win/names.h"
#include "platform/ui/screen.h"
#include "platform/win/backend.h"
#include "platform/win/shim.h"
#include "tests/unit/win/host/window_test_fixture.h"

namespace brivanel::test {
namespace {

namespace win = platform::win;
using platform::ui::Insets;

// The cast is unchecked and relies on the window's native widget being an AppNativeWidget. The
// pointer is borrowed, so fetch it anew for each window and drop it before Destroy.
AppWindowTreeHost* TreeHostOf(HostWindowViews* window) {
  auto* native = static_cast<AppNativeWidget*>(window->GetWidget()->native_widget());
  return native->app_tree_host();
}

class AppWindowTreeHostTest : public WindowTest {
 protected:
  // The theme is a singleton, so a dark setting would carry over into later tests. Resetting it
  // here also covers a test that an ASSERT ends early.
  ~AppWindowTreeHostTest() override {
    platform::ui::NativeTheme::GetInstance()->SetShouldUseDarkColors(false);
  }
};

// Of the four combinations only frameless and maximized makes the tree host supply insets of its
// own; in the other three both getters return false.
TEST_F(AppWindowTreeHostTest, MaximizedFramelessWindowsKeepTheirFrameInsideTheScreen) {
  struct Case {
    bool frame;
    bool maximized;
    bool overridden;
  };
  for (const Case& c : std::vector<Case>{{false, false, false},
                                         {false, true, true},
                                         {true, false, false},
                                         {true, true, false}}) {
    SCOPED_TRACE(testing::Message() << c.frame << c.maximized);
    HostWindowViews* window = Make({{kFrameOption, c.frame}});
    window->Show();
    if (c.maximized) window->Maximize();
    AppWindowTreeHost* host = TreeHostOf(window);
    ASSERT_NE(host, nullptr);
    // Both start at -1, a value no expectation uses. The zero DWM insets expected below can
    // therefore only come from the getter writing them, not from an untouched argument.
    Insets client = Insets::TLBR(-1, -1, -1, -1);
    Insets dwm = client;
    EXPECT_EQ(host->GetClientAreaInsets(&client), c.overridden);
    EXPECT_EQ(host->GetDwmFrameInsets(&dwm), c.overridden);
    if (c.overridden) {
      // Sizing frame 4 + padded border 4 on every side; no DWM frame.
      EXPECT_EQ(client, Insets::TLBR(8, 8, 8, 8));
      EXPECT_EQ(dwm, Insets());
      win::RECT window_rect{}, client_rect{};
      win::GetWindowRect(window->GetAcceleratedWidget(), &window_rect);
      win::GetClientRect(window->GetAcceleratedWidget(), &client_rect);
      // A client rectangle starts at 0,0, so its right and bottom are its width and height. Each
      // is 16 smaller than the window: 8 for one side and 8 for the opposite one.
      EXPECT_EQ(client_rect.right, window_rect.right - window_rect.left - 16);
      EXPECT_EQ(client_rect.bottom, window_rect.bottom - window_rect.top - 16);
    }
    Destroy(window);
  }
}

TEST_F(AppWindowTreeHostTest, FramesDrawnOutsideTheWindowsLeaveTheWholeWindowToTheContent) {
  // A window system that draws frames outside the windows (an X11 window
  // manager): no frame of the window's own, and a maximized frameless
  // window keeps no border to take back.
  win::SetWindowBackend(std::make_unique<win::HeadlessBackend>(
      win::HeadlessBackend::Options{.frames_outside_windows = true}));
  const struct {
    const char* name;
    std::vector<std::pair<std::string_view, OptionValue>> options;
    bool maximize;
  } cases[] = {
      {"framed", {}, false},
      {"framed, content size", {{kUseContentSizeOption, true}}, false},
      {"frameless, maximized", {{kFrameOption, false}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HostWindowViews* window = Make(c.options);
    window->Show();
    if (c.maximize) window->Maximize();
    Insets insets;
    EXPECT_FALSE(TreeHostOf(window)->GetClientAreaInsets(&insets));
    // The maximized size is read from the window itself, so there the content size is the real
    // check. The other two cases pin 800 x 600 for both sizes, which shows that with no frame the
    // content size option makes no difference.
    const platform::ui::Size expected = c.maximize ? window->GetBounds().size()
                                                   : platform::ui::Size(800, 600);
    EXPECT_EQ(window->GetBounds().size(), expected);
    EXPECT_EQ(window->GetContentSize(), expected);
    Destroy(window);
  }
  // The loop has only EXPECT checks, so this line is reached even after a failure, and by then
  // each window made on the headless backend has been destroyed.
  win::SetWindowBackend(nullptr);
}

TEST_F(AppWindowTreeHostTest, OverlayAndTranslucencyFollowTheHostWindow) {
  HostWindowViews* overlay =
      Make({{kTitleBarStyleOption, std::string(kTitleBarStyleHidden)}, {kTitleBarOverlayOption, true}});
  EXPECT_TRUE(TreeHostOf(overlay)->UsesWindowControlsOverlay());
  // A hidden title bar alone isn't enough; the overlay option has to be on as well.
  HostWindowViews* hidden_only = Make({{kTitleBarStyleOption, std::string(kTitleBarStyleHidden)}});
  EXPECT_FALSE(TreeHostOf(hidden_only)->UsesWindowControlsOverlay());

  // A layered surface for a transparent window and for one with a
  // background material, from its creation on.
  HostWindowViews* plain = Make();
  EXPECT_FALSE(TreeHostOf(plain)->ShouldContentsBeTransparent());
  for (HostWindowViews* translucent :
       {Make({{kTransparentOption, true}}), Make({{kBackgroundMaterialOption, std::string("mica")}})}) {
    EXPECT_TRUE(TreeHostOf(translucent)->ShouldContentsBeTransparent());
    EXPECT_TRUE(win::GetWindowLongPtrW(translucent->GetAcceleratedWidget(), win::GWL_EXSTYLE) &
                win::WS_EX_LAYERED);
  }

  // The content window is named.
  EXPECT_EQ(plain->GetWidget()->GetNativeWindow()->name(), kContentWindowName);
}

// A build between two known releases takes the lower one's value: 19040 gives 15 and 19041 gives
// 16. Build 30000 still gets 24 rather than an error.
TEST_F(AppWindowTreeHostTest, WindowsVersionValues) {
  const std::vector<std::pair<win::WindowsVersion, int32_t>> table = {
      {{5, 0, 2195}, 0},   {{5, 1, 2600}, 1},    {{6, 1, 7601}, 4},    {{10, 0, 19041}, 16},
      {{10, 0, 19040}, 15}, {{10, 0, 22000}, 21}, {{10, 0, 22621}, 22}, {{10, 0, 30000}, 24},
  };
  for (const auto& [version, value] : table) {
    win::SetWindowsVersionForTesting(version);
    EXPECT_EQ(GetWindowsVersionValue(), value) << version.build;
  }
}

// The dark-mode attribute needs Windows 10 2004; a caption repainted by a
// forced activation change only before Windows 11 22H2.
TEST_F(AppWindowTreeHostTest, DarkModeFollowsTheThemeWhereSupported) {
  struct Case {
    win::DWORD build;
    bool supported;
    bool repaint;
  };
  auto dark_attribute = [](win::HWND hwnd) {
    // Starts as neither TRUE nor FALSE, so an attribute that was never written can't pass for
    // either.
    win::BOOL value = -1;
    win::DwmGetWindowAttribute(hwnd, win::DWMWA_USE_IMMERSIVE_DARK_MODE, &value, sizeof value);
    return value;
  };
  for (const Case& c : std::vector<Case>{{17763, false, false}, {19041, true, true}, {22621, true, false}}) {
    SCOPED_TRACE(c.build);
    // Without the reset the calls logged for the previous build would add to the count below,
    // which expects exactly one from this window.
    win::ResetForTesting();
    win::SetWindowsVersionForTesting({10, 0, c.build});
    // Dark is set before the window exists, so the first count covers the attribute a new window
    // gets, and the switch to light further down covers a live change.
    platform::ui::NativeTheme::GetInstance()->SetShouldUseDarkColors(true);
    HostWindowViews* window = Make();
    window->Show();
    const win::HWND hwnd = window->GetAcceleratedWidget();
    EXPECT_EQ(win::CallsNamed("DwmSetWindowAttribute").size(), c.supported ? 1u : 0u);
    if (c.supported) EXPECT_EQ(dark_attribute(hwnd), win::TRUE);

    // Leaves only the calls caused by the theme change for the second round of counts.
    win::ClearCallLog();
    platform::ui::NativeTheme::GetInstance()->SetShouldUseDarkColors(false);
    EXPECT_EQ(win::CallsNamed("DwmSetWindowAttribute").size(), c.supported ? 1u : 0u);
    if (c.supported) EXPECT_EQ(dark_attribute(hwnd), win::FALSE);
    // The shim logs SendMessageW as handle, message, wParam and lParam. The whole text is
    // compared, so a message to another window or with another wParam isn't counted.
    const std::string activation = win::HandleText(hwnd) + ", 0x0086, 0x0, 0x0";
    const std::vector<std::string> sent = win::CallsNamed("SendMessageW");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), activation), c.repaint ? 1 : 0)
        << testing::PrintToString(sent);
    // The active window was painted inactive for the repaint; it is again
    // painted active by the next real change.
    if (c.repaint) EXPECT_FALSE(TreeHostOf(window)->frame_painted_active());
    Destroy(window);
  }
}

}  // namespace
}  // namespace brivanel::test
