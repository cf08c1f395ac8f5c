/*
 * Sends system messages and simulated user input to a real host window on the shim and compares
 * what comes out: the notices the fixture's recorder writes down, the window's rectangle on the
 * system side, and the shim's call log. A typical test makes a shown window at a known place,
 * clears the recorder, drives one action through the drivers or a direct message, and checks the
 * exact list of notices. Some tests hook the recorder to act on the window from inside a notice,
 * even to destroy it. The recorder and the call log keep growing, so they are cleared just before
 * the part being counted.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browser/ui/names.h"
#include "browser/win/names.h"
#include "platform/content/accessibility_state.h"
#include "platform/win/drivers.h"
#include "platform/win/shim.h"
#include "tests/unit/win/host/window_test_fixture.h"

namespace brivanel::test {
namespace {

namespace win = platform::win;
namespace drivers = platform::win::drivers;
using platform::ui::Rect;
using Events = std::vector<std::string>;

// Asks the system side for the rectangle and not the window object, so a refused or applied change
// is seen where it takes effect. It starts from zeros so that a failed call gives a defined
// result.
win::RECT WindowRect(win::HWND hwnd) {
  win::RECT r{};
  win::GetWindowRect(hwnd, &r);
  return r;
}
// Turns edges into the position and size form the recorder uses: 100,100,1000,700 becomes "100,100
// 900x600".
std::string Text(const win::RECT& r) {
  return Rect(r.left, r.top, r.right - r.left, r.bottom - r.top).ToString();
}

// Relies on a fixed starting place and an empty recorder, so the tests can state coordinates and
// whole notice lists as literals.
class HostWindowMessagesTest : public WindowTest {
 protected:
  // A shown window at 100,100 800 x 600 (scale 1: pixels are DIP).
  HostWindowViews* MakeShown(const std::vector<std::pair<std::string_view, OptionValue>>& options = {}) {
    HostWindowViews* window = Make(options);
    window->SetBounds(Rect(100, 100, 800, 600), false);
    window->Show();
    // Creating, placing and showing the window send notices of their own; without this the exact
    // lists in the tests would not match.
    recorder_.Clear();
    return window;
  }
};

// The proposal 100,100,1000,700 is 900 x 600, 100 wider than the window. A refusal leaves the
// window at 800 x 600.
TEST_F(HostWindowMessagesTest, UserResizeIsRefusedOrApplied) {
  for (bool refuse : {true, false}) {
    SCOPED_TRACE(refuse);
    HostWindowViews* window = MakeShown();
    const win::HWND hwnd = window->GetAcceleratedWidget();
    // Set in both rounds, because the recorder is shared and keeps the answer from the round
    // before.
    recorder_.prevent_resize = refuse;
    ASSERT_TRUE(drivers::Resize(hwnd, win::WMSZ_BOTTOMRIGHT, {{100, 100, 1000, 700}}));
    const std::string edge = std::to_string(static_cast<int>(ResizeEdge::kBottomRight));
    if (refuse) {
      EXPECT_EQ(Text(WindowRect(hwnd)), "100,100 800x600");
      // The closing resized notice marks the end of the drag, not a change of size, so it comes
      // after a refusal too. What is absent is the resize notice in between.
      EXPECT_EQ(recorder_.events, (Events{"will-resize " + edge + " 100,100 900x600", "resized"}));
    } else {
      EXPECT_EQ(Text(WindowRect(hwnd)), "100,100 900x600");
      EXPECT_EQ(recorder_.events,
                (Events{"will-resize " + edge + " 100,100 900x600", "resize", "resized"}));
    }
    Destroy(window);
  }
}

// Here the bounds are asked for on each will-resize notice, and the order of the notices is
// checked, not just the final place.
TEST_F(HostWindowMessagesTest, BoundsAskedForDuringAResizeApplyAfterItsEnd) {
  HostWindowViews* window = MakeShown();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  recorder_.hook = [&](const std::string& event) {
    if (event.starts_with("will-resize")) window->SetBounds(Rect(200, 200, 500, 400), false);
  };
  ASSERT_TRUE(drivers::Resize(hwnd, win::WMSZ_RIGHT, {{100, 100, 1000, 700}}));
  recorder_.hook = nullptr;
  // The user's last proposal applied, then the asked-for bounds after the
  // resized notice.
  EXPECT_EQ(Text(WindowRect(hwnd)), "200,200 500x400");
  const auto resized = std::find(recorder_.events.begin(), recorder_.events.end(), "resized");
  // Guards the search below, which starts at this position.
  ASSERT_NE(resized, recorder_.events.end());
  // The search compares whole strings, so it cannot stop at "resized" itself. It needs a separate
  // resize notice later in the list, which the late bounds have to send.
  EXPECT_NE(std::find(resized, recorder_.events.end(), "resize"), recorder_.events.end());
  EXPECT_FALSE(window->pending_bounds());
}

// Sends the sizing message directly instead of dragging, so values that no real edge has can be
// tried as well.
TEST_F(HostWindowMessagesTest, EachSizingEdgeHasItsOwnResizeEdge) {
  HostWindowViews* window = MakeShown();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  const std::vector<std::pair<win::WPARAM, ResizeEdge>> table = {
      {win::WMSZ_LEFT, ResizeEdge::kLeft},         {win::WMSZ_RIGHT, ResizeEdge::kRight},
      {win::WMSZ_TOP, ResizeEdge::kTop},           {win::WMSZ_TOPLEFT, ResizeEdge::kTopLeft},
      {win::WMSZ_TOPRIGHT, ResizeEdge::kTopRight}, {win::WMSZ_BOTTOM, ResizeEdge::kBottom},
      {win::WMSZ_BOTTOMLEFT, ResizeEdge::kBottomLeft},
      {win::WMSZ_BOTTOMRIGHT, ResizeEdge::kBottomRight},
      // Anything else still gives a notice, with value 2.
      {0, static_cast<ResizeEdge>(2)},             {9, static_cast<ResizeEdge>(2)},
  };
  std::set<ResizeEdge> seen;
  for (const auto& [w_param, edge] : table) {
    recorder_.Clear();
    // As large as the window already is, which shows that the notice does not depend on a change
    // of size.
    win::RECT proposal{100, 100, 900, 700};
    win::SendMessageW(hwnd, win::WM_SIZING, w_param, reinterpret_cast<win::LPARAM>(&proposal));
    ASSERT_EQ(recorder_.events.size(), 1u);
    EXPECT_EQ(recorder_.events[0], "will-resize " + std::to_string(static_cast<int>(edge)) +
                                       " 100,100 800x600")
        << w_param;
    // The values 0 and 9 share the fallback edge and are left out, so that the count below speaks
    // for the eight real edges alone.
    if (w_param >= 1 && w_param <= 8) seen.insert(edge);
  }
  // Eight different members mean that no two edges were mapped to the same value.
  EXPECT_EQ(seen.size(), 8u);
}

// The notice is sent before the window decides whether it may move, so an observer hears of the
// attempt even when the window stays where it is.
TEST_F(HostWindowMessagesTest, UserMoveOfAnImmovableWindowIsRefusedAfterItsNotice) {
  for (bool movable : {false, true}) {
    SCOPED_TRACE(movable);
    HostWindowViews* window = MakeShown({{kMovableOption, movable}});
    const win::HWND hwnd = window->GetAcceleratedWidget();
    ASSERT_TRUE(drivers::Move(hwnd, {{300, 200, 1100, 800}}));
    // The proposal 300,200,1100,800 keeps the size at 800 x 600; nothing but the position can
    // differ.
    EXPECT_EQ(Text(WindowRect(hwnd)), movable ? "300,200 800x600" : "100,100 800x600");
    // The notice comes either way; a move without a resize ends with the
    // moved notice only, and a window that cannot move never moved.
    ASSERT_GE(recorder_.events.size(), 1u);
    EXPECT_EQ(recorder_.events.front(), "will-move 300,200 800x600");
    EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "moved"), movable ? 1 : 0);
    if (movable) {
      EXPECT_EQ(recorder_.events.back(), "moved");
    }
    EXPECT_EQ(std::count(recorder_.events.begin(), recorder_.events.end(), "resized"), 0);
    Destroy(window);
  }
}

// Size messages carry the new state only, so the window has to remember the previous one to choose
// the notice: leaving minimized gives restore, leaving maximized gives unmaximize.
TEST_F(HostWindowMessagesTest, StateTransitionsFromSizeMessages) {
  HostWindowViews* window = MakeShown();
  // Keeps move and resize notices out of the lists, which are compared whole.
  recorder_.ignore_geometry = true;
  const win::HWND hwnd = window->GetAcceleratedWidget();
  // Minimized twice: one notice.
  drivers::SystemCommand(hwnd, win::SC_MINIMIZE);
  // Repeats the message for a state the window is already in. The list below still holds one
  // notice, as only a change is told.
  win::SendMessageW(hwnd, win::WM_SIZE, win::SIZE_MINIMIZED, 0);
  EXPECT_EQ(recorder_.events, (Events{"minimize"}));
  // Maximized from minimized: restore first.
  recorder_.Clear();
  drivers::SystemCommand(hwnd, win::SC_MAXIMIZE);
  EXPECT_EQ(recorder_.events, (Events{"restore", "maximize"}));
  recorder_.Clear();
  drivers::SystemCommand(hwnd, win::SC_RESTORE);
  // The same command that ends a minimized state ends a maximized one here, yet the notice differs
  // because the state left behind does.
  EXPECT_EQ(recorder_.events, (Events{"unmaximize"}));

  // A full-screen window restored from the taskbar enters full screen
  // again rather than being restored.
  window->SetFullScreen(true);
  ASSERT_TRUE(window->IsFullScreen());
  drivers::SystemCommand(hwnd, win::SC_MINIMIZE);
  recorder_.Clear();
  drivers::SystemCommand(hwnd, win::SC_RESTORE);
  EXPECT_EQ(recorder_.events, (Events{"enter-full-screen"}));
}

// Maximizing makes the window visible without a call to Show, and the maximize notice comes before
// the show notice.
TEST_F(HostWindowMessagesTest, MaximizingAHiddenWindowShowsIt) {
  HostWindowViews* window = Make({{kShowOption, false}});
  recorder_.ignore_geometry = true;
  window->Maximize();
  EXPECT_TRUE(win::IsZoomed(window->GetAcceleratedWidget()));
  EXPECT_EQ(recorder_.events, (Events{"maximize", "show"}));
}

// Two ways into the system's maximize are checked: the system menu's items, which are grayed, and
// the command itself, which could still arrive without the menu.
TEST_F(HostWindowMessagesTest, TransparentWindowsKeepOutOfTheSystemsMaximize) {
  for (bool transparent : {true, false}) {
    SCOPED_TRACE(transparent);
    HostWindowViews* window = MakeShown({{kTransparentOption, transparent}});
    const win::HWND hwnd = window->GetAcceleratedWidget();
    // The window sets the items' states when the menu is about to open, so this message has to
    // come before they are read.
    win::SendMessageW(hwnd, win::WM_INITMENU, 0, 0);
    win::MENUITEMINFOW info{};
    // Windows requires the structure's size to be filled in before the call and the mask to say
    // which member is wanted.
    info.cbSize = sizeof info;
    info.fMask = win::MIIM_STATE;
    for (win::UINT item : {win::SC_MAXIMIZE, win::SC_RESTORE}) {
      ASSERT_TRUE(win::GetMenuItemInfoW(win::GetSystemMenu(hwnd, win::FALSE), item, win::FALSE, &info));
      // The grayed state covers more than one bit in Win32, so the masked value is compared with
      // the whole constant and not just with zero.
      EXPECT_EQ((info.fState & win::MFS_GRAYED) == win::MFS_GRAYED, transparent) << item;
    }
    drivers::SystemCommand(hwnd, win::SC_MAXIMIZE);
    EXPECT_EQ(win::IsZoomed(hwnd) != 0, !transparent);
    Destroy(window);
  }
}

// Clicks at client point 10,20. With a frame the screen point is 100 + 8 + 10 = 118 by 100 + 31 +
// 20 = 151; without one it is 110 by 120. The frameless window tells the same click twice, first
// in client and then in screen coordinates.
TEST_F(HostWindowMessagesTest, ContextMenus) {
  struct Case {
    bool frame;
    bool prevent;
    bool key;
    Events expected;
  };
  // The window's client origin is 8,31 on screen for a framed window at
  // 100,100 (a 8-pixel border, a 23-pixel caption), 100,100 without a frame.
  const std::vector<Case> cases = {
      // A framed window's right click: only the system's WM_CONTEXTMENU,
      // in screen coordinates.
      {true, false, false, {"context-menu 118,151"}},
      // Frameless: the click itself in client coordinates, then the
      // system's menu message unless the first was refused.
      {false, false, false, {"context-menu 10,20", "context-menu 110,120"}},
      {false, true, false, {"context-menu 10,20"}},
      // The menu key: -1, -1.
      {true, false, true, {"context-menu -1,-1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame << c.prevent << c.key);
    HostWindowViews* window = MakeShown({{kFrameOption, c.frame}});
    const win::HWND hwnd = window->GetAcceleratedWidget();
    // When set, it refuses the first notice; the missing second one in that case shows that the
    // system's message was never produced.
    recorder_.prevent_context_menu = c.prevent;
    if (c.key)
      drivers::ContextMenuKey(hwnd);
    else
      drivers::RightClick(hwnd, {10, 20});
    EXPECT_EQ(recorder_.events, c.expected);
    Destroy(window);
  }
}

// Runs one step past both ends of the table: 0 and 54 have no entry and get the unknown name,
// while 1 to 53 use entry id - 1.
TEST_F(HostWindowMessagesTest, AppCommandsHaveTheirNamesAndFallThrough) {
  HostWindowViews* window = MakeShown();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  Events expected;
  for (int32_t id = 0; id <= 54; ++id) {
    drivers::AppCommand(hwnd, id);
    expected.push_back("app-command " +
                       std::string(id >= 1 && id <= 53 ? kAppCommandNames[id - 1]
                                                       : kAppCommandUnknownName));
  }
  EXPECT_EQ(recorder_.events, expected);
  // The ids start at 0 and each gives one notice, so index 31 is command 31. The expected list
  // comes from the same table as the code's, so this check against a separate constant would catch
  // a table that has shifted.
  EXPECT_EQ(recorder_.events[31], "app-command " + std::string(kAppCommandCloseName));
  // Never handled: the system goes on with its own handling.
  EXPECT_FALSE(window->ExecuteAppCommand(win::APPCOMMAND_BROWSER_BACKWARD));
}

// The window pointer is not needed, since the fixture keeps the window alive and the message goes
// out to it by itself.
TEST_F(HostWindowMessagesTest, SessionEndIsTold) {
  MakeShown();
  drivers::EndSession();
  EXPECT_EQ(recorder_.events, (Events{"end-session"}));
}

// What reaches a window's page window below the forwarding subclass.
struct Seen {
  // The reference value carries the counter, as a static procedure has no object. The message is
  // always passed on, so watching does not change what the child gets.
  static win::LRESULT Proc(win::HWND hwnd, win::UINT message, win::WPARAM w, win::LPARAM l,
                           win::UINT_PTR, win::DWORD_PTR ref) {
    if (message == win::WM_MOUSELEAVE) ++reinterpret_cast<Seen*>(ref)->mouse_leaves;
    return win::DefSubclassProc(hwnd, message, w, l);
  }
  int mouse_leaves = 0;
};

// Forwarding windows share one hook: the first to start installs it and the last to stop removes
// it. While forwarding, the child must not see mouse-leave messages.
TEST_F(HostWindowMessagesTest, TwoForwardingWindowsShareOneMouseHook) {
  HostWindowViews* first = MakeShown();
  HostWindowViews* second = MakeShown();
  const win::HWND child = drivers::CreateChildWindow(second->GetAcceleratedWidget());
  drivers::CreateChildWindow(first->GetAcceleratedWidget());
  // Later steps send to this child and expect the second window to act on it, so the test cannot
  // go on if another was taken.
  ASSERT_EQ(second->legacy_window(), child);
  // A later child is not the page's window.
  drivers::CreateChildWindow(second->GetAcceleratedWidget());
  EXPECT_EQ(second->legacy_window(), child);
  Seen seen;
  // Installed before forwarding starts, because the subclass added last is called first. The
  // counter therefore sits below the forwarding one and sees just what that one lets through.
  win::SetWindowSubclass(child, &Seen::Proc, 7, reinterpret_cast<win::DWORD_PTR>(&seen));

  first->SetForwardMouseMessages(true);
  second->SetForwardMouseMessages(true);
  // Enabling twice must count once; otherwise the single switch-off further down would leave the
  // hook in place.
  second->SetForwardMouseMessages(true);
  EXPECT_EQ(win::CallsNamed("SetWindowsHookExW").size(), 1u);
  win::SendMessageW(child, win::WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(seen.mouse_leaves, 0);

  // A move over the child is posted to it in its client coordinates.
  win::POINT origin{0, 0};
  // The child's own 0,0 in screen coordinates; adding 5 and 6 gives a point whose client position
  // is known.
  win::ClientToScreen(child, &origin);
  win::ClearCallLog();
  drivers::MouseMove({origin.x + 5, origin.y + 6});
  // The position is packed with y in the high word and x in the low one: 6 and 5 give 0x60005.
  const std::string posted = win::HandleText(child) + ", 0x0200, 0x0, 0x60005";
  const std::vector<std::string> posts = win::CallsNamed("PostMessageW");
  // Looks for the post among the others, since the first window forwards too and may post to its
  // own child.
  EXPECT_NE(std::find(posts.begin(), posts.end(), posted), posts.end()) << testing::PrintToString(posts);

  first->SetForwardMouseMessages(false);
  // The second window still forwards, so the shared hook has to stay.
  EXPECT_TRUE(win::CallsNamed("UnhookWindowsHookEx").empty());
  second->SetForwardMouseMessages(false);
  EXPECT_EQ(win::CallsNamed("UnhookWindowsHookEx").size(), 1u);
  win::SendMessageW(child, win::WM_MOUSELEAVE, 0, 0);
  // The same message that was swallowed above now reaches the counter, which shows the subclass is
  // gone along with the hook.
  EXPECT_EQ(seen.mouse_leaves, 1);
}

// The child is destroyed while forwarding is on, so the window has to drop a handle that no longer
// exists and still remember that forwarding was asked for.
TEST_F(HostWindowMessagesTest, AGonePageWindowIsForgottenAndItsSuccessorTaken) {
  HostWindowViews* window = MakeShown();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  const win::HWND old_child = drivers::CreateChildWindow(hwnd);
  window->SetForwardMouseMessages(true);
  win::DestroyWindow(old_child);
  EXPECT_EQ(window->legacy_window(), nullptr);
  // Leaves out the subclassing of the old child, so the count of one below belongs to the new one.
  win::ClearCallLog();
  const win::HWND new_child = drivers::CreateChildWindow(hwnd);
  EXPECT_EQ(window->legacy_window(), new_child);
  // Forwarding goes on with the new one.
  ASSERT_EQ(win::CallsNamed("SetWindowSubclass").size(), 1u);
  window->SetForwardMouseMessages(false);
  EXPECT_EQ(win::CallsNamed("RemoveWindowSubclass").size(), 1u);
  // The removal must name the new child; a handle kept from the old one would leave the new child
  // subclassed.
  EXPECT_NE(win::CallsNamed("RemoveWindowSubclass")[0].find(win::HandleText(new_child)),
            std::string::npos);
}

// A stored placement is put back when the system asks for the size limits. The messages this
// causes would look like a user's move, so a guard is up while it runs.
TEST_F(HostWindowMessagesTest, PlacementGuardKeepsReappliedPlacementFromTheWindow) {
  HostWindowViews* window = MakeShown();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  // The normal position 100,100 800 x 600 is kept as the window is told it
  // was maximized; then the window moves.
  win::SendMessageW(hwnd, win::WM_SIZE, win::SIZE_MAXIMIZED, 0);
  // Moves the window away from the stored position, so that putting the placement back is visible
  // as a change from 300,300 to 100,100.
  win::SetWindowPos(hwnd, nullptr, 300, 300, 0, 0,
                    win::SWP_NOSIZE | win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  recorder_.Clear();
  win::ClearCallLog();
  bool guarded = false;
  recorder_.on_message = [&](win::UINT message) {
    // The guard is up only inside the call, so it has to be read while the move message is being
    // handled; afterwards it is down again.
    if (message == win::WM_MOVE) guarded = window->placement_guard();
  };
  win::MINMAXINFO info{};
  win::SendMessageW(hwnd, win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LPARAM>(&info));
  EXPECT_EQ(win::CallsNamed("SetWindowPlacement").size(), 1u);
  EXPECT_EQ(Text(WindowRect(hwnd)), "100,100 800x600");
  // What the placement sent went by the window (the observers saw it): no
  // move, unmaximize or size notices.
  EXPECT_TRUE(guarded);
  EXPECT_FALSE(window->placement_guard());
  EXPECT_EQ(recorder_.events, Events{});
  // Once only.
  win::SendMessageW(hwnd, win::WM_GETMINMAXINFO, 0, reinterpret_cast<win::LPARAM>(&info));
  // The second request finds nothing left to put back, so the count stays at one.
  EXPECT_EQ(win::CallsNamed("SetWindowPlacement").size(), 1u);
}

// Both signs of assistive software are tried, a mutex held elsewhere and a loaded module. The
// probe repeats on each request until one is found.
TEST_F(HostWindowMessagesTest, AssistiveSoftwareProbeRunsUntilItFindsSomething) {
  auto* accessibility = platform::content::BrowserAccessibilityState::GetInstance();
  for (bool by_mutex : {true, false}) {
    SCOPED_TRACE(by_mutex);
    // Takes away the mutex or module the previous round left behind, which would otherwise be
    // found at once.
    win::ResetForTesting();
    accessibility->DisableAccessibility();
    HostWindowViews* window = MakeShown();
    const win::HWND hwnd = window->GetAcceleratedWidget();
    // Returns the total of mutex calls so far, so a number that has grown means the probe ran, and
    // an unchanged one means it was skipped.
    auto probe = [&] {
      win::SendMessageW(hwnd, win::WM_GETOBJECT, 0, win::OBJID_CLIENT);
      return win::CallsNamed("CreateMutexW").size();
    };
    win::ClearCallLog();
    EXPECT_EQ(probe(), 1u);
    // With nothing to find, the probe has to ask for each module in the list once.
    EXPECT_EQ(win::CallsNamed("GetModuleHandleExW").size(), kAssistiveSoftwareModules.size());
    EXPECT_FALSE(accessibility->IsAccessibleBrowser());
    EXPECT_EQ(probe(), 2u);  // nothing found: asked again
    if (by_mutex)
      win::HoldMutexElsewhereForTesting(kAssistiveSoftwareMutexName);
    else
      win::AddLoadedModuleForTesting(kAssistiveSoftwareModules.back());
    // The probe runs a third time and now succeeds. For the module round the last entry was
    // loaded, so the search must go through the whole list.
    EXPECT_EQ(probe(), 3u);
    EXPECT_TRUE(accessibility->IsAccessibleBrowser());
    EXPECT_EQ(probe(), 3u);  // found: never again for this window
    // Other objects do not probe.
    win::SendMessageW(hwnd, win::WM_GETOBJECT, 0, 0);
    Destroy(window);
  }
  // The accessibility state is a single shared instance, so it is switched off again for the tests
  // that follow.
  accessibility->DisableAccessibility();
}

// The taskbar forgets its buttons when it restarts, so the window has to add them again; clicks
// then come back as commands carrying the button's id.
TEST_F(HostWindowMessagesTest, TaskbarRestartAndThumbnailClicks) {
  HostWindowViews* window = MakeShown();
  const win::HWND hwnd = window->GetAcceleratedWidget();
  TaskbarController& taskbar = window->taskbar();
  drivers::TaskbarCreated();
  EXPECT_EQ(taskbar.thumbnail_buttons_applied(), 0);  // none added: nothing to restore

  int clicks[2] = {0, 0};
  std::vector<ThumbnailToolbarButton> buttons(2);
  buttons[0].clicked = platform::base::BindRepeating([&] { ++clicks[0]; });
  buttons[1].clicked = platform::base::BindRepeating([&] { ++clicks[1]; });
  taskbar.SetThumbnailButtonsForTesting(hwnd, buttons);
  drivers::TaskbarCreated();
  EXPECT_EQ(taskbar.thumbnail_buttons_applied(), 2);
  EXPECT_TRUE(taskbar.thumbnail_buttons_added());

  // Ids run on from the first one, so adding 1 addresses the button at index 1.
  const win::WORD second = TaskbarController::kFirstThumbnailCommandId + 1;
  EXPECT_EQ(win::SendMessageW(hwnd, win::WM_COMMAND, win::MAKEWPARAM(second, win::THBN_CLICKED), 0),
            0);
  EXPECT_TRUE(drivers::ThumbnailButtonClick(hwnd, second));
  EXPECT_EQ(clicks[0], 0);
  // Two clicks, one sent as a raw command message and one through the driver, both for the second
  // button; the first button's count stays 0.
  EXPECT_EQ(clicks[1], 2);
  // An id without a button, and a plain command with a button's id.
  drivers::ThumbnailButtonClick(hwnd, second + 5);
  // The high word is 0 here instead of the click code, so the id alone must not run the button's
  // callback.
  win::SendMessageW(hwnd, win::WM_COMMAND, second, 0);
  EXPECT_EQ(clicks[1], 2);
}

// Every handler may end the window: the object itself goes from inside its
// own message.
TEST_F(HostWindowMessagesTest, AWindowDestroyedInItsOwnHandler) {
  // Pairs the notice in which the window is destroyed with the action that brings that notice
  // about.
  struct Case {
    std::string event;
    std::function<void(win::HWND)> act;
  };
  const std::vector<Case> cases = {
      {"will-resize", [](win::HWND h) { drivers::Resize(h, win::WMSZ_RIGHT, {{100, 100, 1000, 700}}); }},
      {"will-move", [](win::HWND h) { drivers::Move(h, {{200, 100, 1000, 700}}); }},
      {"resized", [](win::HWND h) { drivers::Resize(h, win::WMSZ_RIGHT, {{100, 100, 1000, 700}}); }},
      {"minimize", [](win::HWND h) { drivers::SystemCommand(h, win::SC_MINIMIZE); }},
      {"maximize", [](win::HWND h) { drivers::SystemCommand(h, win::SC_MAXIMIZE); }},
      {"context-menu", [](win::HWND h) { drivers::RightClick(h, {5, 5}); }},
      {"app-command", [](win::HWND h) { drivers::AppCommand(h, 31); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    HostWindowViews* window = MakeShown({{kFrameOption, false}});
    // Taken beforehand, because the window object cannot be asked for it once the action has run.
    const win::HWND hwnd = window->GetAcceleratedWidget();
    recorder_.hook = [&](const std::string& event) {
      // Compares the beginning only, as some notices carry coordinates or names after the word.
      if (event.starts_with(c.event)) Destroy(window);
    };
    c.act(hwnd);
    recorder_.hook = nullptr;
    // Also proves that the notice came at all: if the hook had never matched, the window would
    // still be in the list.
    EXPECT_TRUE(windows_.empty());
    EXPECT_FALSE(win::IsWindow(hwnd));
  }
}

}  // namespace
}  // namespace brivanel::test
