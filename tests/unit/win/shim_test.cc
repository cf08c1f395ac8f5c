/*
 * Tests the window core of a Win32 shim: frames, message order, activation, destruction,
 * subclassing, posting, the system menu and process-wide state. The fixture registers a class
 * whose procedure records messages in a Recorder, reached through a global pointer, and lets a
 * test's handler answer before DefWindowProcW does. Tests act through Win32 calls or through
 * drivers that play the user, then compare the recorded messages with the window's state and the
 * backend's own record. Take empties the recording, so calling it before an action limits the next
 * check to that action. Posted messages arrive only when a TestThreadEnvironment runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/test_task_runner.h"
#include "platform/win/backend.h"
#include "platform/win/drivers.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

// Records the messages a window gets, and lets a test answer some.
struct Recorder {
  // Kept in order of arrival. A message sent from inside another one's handling follows it in the
  // list.
  std::vector<UINT> messages;
  // Returns true if it answered, with the reply in the last argument. False passes the message on
  // to DefWindowProcW, which lets a test watch messages without changing them.
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;
};
// Set by SetUp and cleared by TearDown. While it is null, RecordingProc does nothing beyond the
// default handling.
Recorder* g_recorder = nullptr;

// Records a message before the handler sees it, so one that the handler answers, or during which
// it destroys the window, is still in the list.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (g_recorder) {
    g_recorder->messages.push_back(message);
    LRESULT result = 0;
    if (g_recorder->handler && g_recorder->handler(hwnd, message, w, l, &result)) return result;
  }
  return DefWindowProcW(hwnd, message, w, l);
}

constexpr char16_t kClass[] = u"TestWindow";

class WinShimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    // CallsNamed reads this call log, and backend()->events() reads what record_events collects.
    // Both are set up after the reset, for this test alone.
    SetCallLogEnabled(true);
    SetWindowBackend(std::make_unique<HeadlessBackend>(HeadlessBackend::Options{.record_events = true}));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_recorder = &recorder_;
  }
  void TearDown() override {
    // Detached before the reset, so that no message to a leftover window reaches a recorder that
    // is about to go away with the fixture.
    g_recorder = nullptr;
    ResetForTesting();
  }
  // The outer size 816 by 639 gives an 800 by 600 client area in the default style: 8 pixels of
  // frame on the left, right and bottom, and 31 at the top.
  HWND MakeWindow(DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, DWORD ex = 0) {
    return CreateWindowExW(ex, kClass, u"title", style, 100, 100, 816, 639, parent, nullptr,
                           nullptr, nullptr);
  }
  // The messages since the last call, without the noise of queries.
  std::vector<UINT> Take() {
    std::vector<UINT> out;
    for (UINT m : recorder_.messages)
      if (m != WM_GETTEXT && m != WM_GETTEXTLENGTH && m != WM_NCHITTEST) out.push_back(m);
    // The filtered queries are dropped as well, so the next call sees only what arrives from here
    // on.
    recorder_.messages.clear();
    return out;
  }
  HeadlessBackend* backend() { return static_cast<HeadlessBackend*>(GetWindowBackend()); }

  Recorder recorder_;
};

// Callers pass these sizes in cbSize or length fields, so a struct with another layout would break
// code written for 64-bit Windows.
TEST(WinTypesTest, StructSizesMatchWindows) {
  EXPECT_EQ(sizeof(RECT), 16u);
  EXPECT_EQ(sizeof(WINDOWPLACEMENT), 44u);
  EXPECT_EQ(sizeof(MINMAXINFO), 40u);
  EXPECT_EQ(sizeof(MENUITEMINFOW), 80u);
  // With 8-byte handles the fields add up as 4, 4 of padding, 8, 4, 4, 16 for the rectangle and 8,
  // which makes 48.
  EXPECT_EQ(sizeof(APPBARDATA), 48u);
  // The bits are 0x1, 0x2, 0x4, 0x10, 0x20 and 0x200. The frame test below passes their sum as a
  // plain number.
  EXPECT_EQ(SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                SWP_NOOWNERZORDER,
            0x237u);
}

TEST_F(WinShimTest, AdjustWindowRectExFromStylesAndMetrics) {
  // Width and height are the outer size for an 800 by 600 client. A sizing frame adds 8 per side
  // and the caption 23, so the first row is 800 + 16 by 600 + 16 + 23. A menu adds 20 more.
  // Without the sizing frame, a captioned window has 3 per side and a plain border 1. The tool
  // window's caption is 4 lower, and the client edge adds 2 per side.
  struct Case {
    DWORD style;
    DWORD ex_style;
    BOOL menu;
    LONG width, height;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, FALSE, 816, 639},
      {WS_OVERLAPPEDWINDOW, 0, TRUE, 816, 659},
      {WS_POPUP, 0, FALSE, 800, 600},
      {WS_POPUP | WS_THICKFRAME, 0, FALSE, 816, 616},
      {WS_CAPTION | WS_SYSMENU, 0, FALSE, 806, 629},
      {WS_POPUP | WS_BORDER, 0, FALSE, 802, 602},
      {WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW, FALSE, 816, 635},
      {WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, FALSE, 820, 643},
  };
  for (const Case& c : cases) {
    // The call grows the rectangle in place, so each row needs a fresh one.
    RECT r{0, 0, 800, 600};
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.ex_style));
    EXPECT_EQ(r.right - r.left, c.width) << std::hex << c.style << " " << c.ex_style;
    EXPECT_EQ(r.bottom - r.top, c.height) << std::hex << c.style << " " << c.ex_style;
  }
  // The same rule answers WM_NCCALCSIZE: window minus client is the frame.
  HWND hwnd = MakeWindow();
  RECT window, client;
  GetWindowRect(hwnd, &window);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  // A style change takes effect with SWP_FRAMECHANGED.
  SetWindowLongPtrW(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  // No frame calculation has run since the style changed, so the client area still has its old
  // width.
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);
  // These flags keep size, position, z-order and activation, so the zeros are ignored and only the
  // frame is calculated again. A bare popup has no frame, and the client area grows to the full
  // 816 by 639.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, 0x237);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 816);
  EXPECT_EQ(client.bottom, 639);
  EXPECT_EQ(CallsNamed("SetWindowPos").back(), HandleText(hwnd) + ", 0x0, 0, 0, 0, 0, 0x237");
}

TEST_F(WinShimTest, MessageOrder) {
  HWND hwnd = MakeWindow();
  // The window is created hidden, so no activation messages appear yet.
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));

  ShowWindow(hwnd, SW_SHOW);
  // Showing activates the window between the two position messages. Its size does not change, so
  // there is no WM_SIZE.
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE,
                                       WM_ACTIVATE, WM_WINDOWPOSCHANGED}));
  EXPECT_EQ(GetActiveWindow(), hwnd);

  SetWindowPos(hwnd, nullptr, 10, 20, 900, 700, SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_GETMINMAXINFO, WM_NCCALCSIZE,
                                       WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  // With SWP_NOSIZE the zero width and height are ignored. The size limits, the frame calculation
  // and WM_SIZE all drop out, unlike in the full change before it.
  SetWindowPos(hwnd, nullptr, 30, 20, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}));

  ShowWindow(hwnd, SW_MAXIMIZE);
  auto max = Take();
  // Only the two ends are compared: the size limits are asked for first and the new size is
  // reported last.
  EXPECT_EQ(max.front(), WM_GETMINMAXINFO);
  EXPECT_EQ(max.back(), WM_SIZE);
  EXPECT_TRUE(IsZoomed(hwnd));
  RECT r;
  GetWindowRect(hwnd, &r);
  // The work area of the default monitor, with the sizing frame outside it.
  EXPECT_EQ(r.left, -8);
  EXPECT_EQ(r.top, -8);
  EXPECT_EQ(r.right, 1928);
  EXPECT_EQ(r.bottom, 1048);
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(hwnd, &wp));
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
  // Maximizing must not lose the earlier rectangle. It began at x 30 and was 900 wide, so its
  // right edge is 930.
  EXPECT_EQ(wp.rcNormalPosition.left, 30);
  EXPECT_EQ(wp.rcNormalPosition.right, 930);

  // Close: SC_CLOSE -> WM_CLOSE -> DestroyWindow.
  ASSERT_TRUE(drivers::Close(hwnd));
  auto close = Take();
  std::vector<UINT> expected_tail{WM_DESTROY, WM_NCDESTROY};
  // Guards the fixed indexes and the two-element tail below. Messages between the start and the
  // tail are not compared.
  ASSERT_GE(close.size(), 4u);
  EXPECT_EQ(close[0], WM_SYSCOMMAND);
  EXPECT_EQ(close[1], WM_CLOSE);
  EXPECT_EQ(std::vector<UINT>(close.end() - 2, close.end()), expected_tail);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(GetActiveWindow(), nullptr);
}

TEST_F(WinShimTest, MinimizeRestoreAndSizeTypes) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  std::vector<WPARAM> sizes;
  // Only watches: it returns false, so the default handling still carries the commands out.
  recorder_.handler = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    if (m == WM_SIZE) sizes.push_back(w);
    return false;
  };
  drivers::SystemCommand(hwnd, SC_MAXIMIZE);
  drivers::SystemCommand(hwnd, SC_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  // A minimized window gives up activation, and with no other window in this test none is active.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  drivers::SystemCommand(hwnd, SC_RESTORE);  // back to maximized
  EXPECT_TRUE(IsZoomed(hwnd));
  drivers::SystemCommand(hwnd, SC_RESTORE);
  EXPECT_FALSE(IsZoomed(hwnd));
  // One entry per command. The first restore reports SIZE_MAXIMIZED because the window goes from
  // minimized back to maximized; only the second reaches its normal size.
  EXPECT_EQ(sizes, (std::vector<WPARAM>{SIZE_MAXIMIZED, SIZE_MINIMIZED, SIZE_MAXIMIZED,
                                        SIZE_RESTORED}));
  RECT r;
  GetWindowRect(hwnd, &r);
  // The rectangle from creation survived the trip through maximized and minimized.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right - r.left, 816);
  // The backend keeps a record of its own, which has to agree with what the shim answers.
  const auto* mirror = backend()->Find(hwnd);
  ASSERT_NE(mirror, nullptr);
  EXPECT_EQ(mirror->state, 1);
  EXPECT_EQ(mirror->rect.right, r.right);
  EXPECT_TRUE(mirror->visible);
}

TEST_F(WinShimTest, OwnedWindowsAreDestroyedFirst) {
  HWND owner = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  // For a popup the parent argument names an owner, while for WS_CHILD below it names a real
  // parent. This builds owner, owned and grand as a chain of owners, with child inside owner.
  HWND owned = MakeWindow(WS_POPUP | WS_VISIBLE, owner);
  HWND grand = MakeWindow(WS_POPUP | WS_VISIBLE, owned);
  HWND child = MakeWindow(WS_CHILD | WS_VISIBLE, owner);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), owner);
  EXPECT_EQ(GetAncestor(child, GA_ROOT), owner);
  std::vector<std::pair<HWND, UINT>> order;
  recorder_.handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_DESTROY || m == WM_NCDESTROY) order.push_back({h, m});
    return false;
  };
  // Drops the events from creating the four windows, leaving only the destruction.
  backend()->ClearEvents();
  ASSERT_TRUE(DestroyWindow(owner));
  // Owned windows go completely, deepest first, before the owner hears of its own end. A child is
  // different: it is destroyed between the owner's WM_DESTROY and WM_NCDESTROY, so the parent
  // still exists while its child goes.
  std::vector<std::pair<HWND, UINT>> expected{
      {grand, WM_DESTROY}, {grand, WM_NCDESTROY}, {owned, WM_DESTROY}, {owned, WM_NCDESTROY},
      {owner, WM_DESTROY}, {child, WM_DESTROY},   {child, WM_NCDESTROY}, {owner, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND h : {owner, owned, grand, child}) EXPECT_FALSE(IsWindow(h));
  auto& events = backend()->events();
  // The backend hears about the owner last, after the windows that depend on it.
  EXPECT_EQ(events.back(), "destroyed " + HandleText(owner));
}

TEST_F(WinShimTest, WindowDestroyedInsideItsOwnHandler) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  Take();
  // Destroyed while a resize is under way: the rest of SetWindowPos and the
  // driver stop there.
  recorder_.handler = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_WINDOWPOSCHANGING) DestroyWindow(h);
    return false;
  };
  EXPECT_FALSE(SetWindowPos(hwnd, nullptr, 0, 0, 500, 500, SWP_NOZORDER));
  EXPECT_FALSE(IsWindow(hwnd));
  auto after = Take();
  EXPECT_EQ(after.back(), static_cast<UINT>(WM_NCDESTROY));
  // Destroying a visible window hides it first, which sends one such message. A second one would
  // mean that the interrupted resize had carried on.
  EXPECT_EQ(std::count(after.begin(), after.end(), WM_WINDOWPOSCHANGED), 1);  // the hide only

  // A subclass destroying the window and then passing the message on.
  HWND second = MakeWindow();
  // Removes the handler that destroys windows, so that from here only the subclass can destroy
  // this one.
  recorder_.handler = nullptr;
  // Static because a lambda converted to a SUBCLASSPROC cannot capture locals.
  static bool passed = false;
  SUBCLASSPROC killer = [](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) -> LRESULT {
    if (m == WM_USER) {
      DestroyWindow(h);
      passed = true;
    }
    // At this point the window may already be gone. Passing WM_USER on must then end quietly with
    // 0 and an invalid-handle error, not touch freed window state.
    return DefSubclassProc(h, m, w, l);
  };
  ASSERT_TRUE(SetWindowSubclass(second, killer, 1, 0));
  EXPECT_EQ(SendMessageW(second, WM_USER, 0, 0), 0);
  EXPECT_TRUE(passed);
  EXPECT_FALSE(IsWindow(second));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WinShimTest, DeadHandlesFailAndAreNeverReused) {
  HWND first = MakeWindow();
  ASSERT_TRUE(DestroyWindow(first));
  // Cleared first, so that the check after the call proves that this call set the error.
  SetLastError(0);
  RECT r;
  EXPECT_FALSE(GetWindowRect(first, &r));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(first));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_FALSE(SetWindowPos(first, nullptr, 0, 0, 1, 1, 0));
  EXPECT_FALSE(PostMessageW(first, WM_USER, 0, 0));
  EXPECT_EQ(SendMessageW(first, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  // DWM functions report through their HRESULT, so the dead handle shows up as E_HANDLE rather
  // than as a last error.
  EXPECT_EQ(DwmSetWindowAttribute(first, DWMWA_USE_IMMERSIVE_DARK_MODE, &r, 4), E_HANDLE);
  // Handle values must stay unique even across a reset, or a handle kept from earlier could come
  // to name a new window.
  ResetForTesting();
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kClass;
  RegisterClassExW(&wc);
  // Each window is destroyed at once, so a scheme that hands freed values out again would be
  // caught.
  for (int i = 0; i < 20; ++i) {
    HWND again = MakeWindow();
    EXPECT_NE(again, first);
    DestroyWindow(again);
  }
}

TEST_F(WinShimTest, SubclassesRunNewestFirstAndCanLeave) {
  HWND hwnd = MakeWindow();
  // Static for the captureless lambda below, and therefore cleared by hand before use.
  static std::vector<int> calls;
  calls.clear();
  SUBCLASSPROC proc = [](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR id, DWORD_PTR) -> LRESULT {
    if (m == WM_USER) {
      calls.push_back(static_cast<int>(id));
    }
    return DefSubclassProc(h, m, w, l);
  };
  // A subclass is identified by procedure and id together, so one procedure with three ids makes
  // three separate entries.
  SetWindowSubclass(hwnd, proc, 1, 0);
  SetWindowSubclass(hwnd, proc, 2, 0);
  SetWindowSubclass(hwnd, proc, 3, 0);
  recorder_.messages.clear();
  SendMessageW(hwnd, WM_USER, 0, 0);
  EXPECT_EQ(calls, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER}));  // the window procedure last
  // Removing the one that runs next, from inside the chain, skips it.
  static SUBCLASSPROC s_proc = proc;
  SUBCLASSPROC remover = [](HWND h, UINT m, WPARAM w, LPARAM l, UINT_PTR, DWORD_PTR) -> LRESULT {
    // The remover was added last and so runs first; at that moment 3 is the next in line. Removing
    // it must not break the walk, which goes on to 2 and then 1.
    if (m == WM_USER) RemoveWindowSubclass(h, s_proc, 3);
    return DefSubclassProc(h, m, w, l);
  };
  SetWindowSubclass(hwnd, remover, 9, 0);
  calls.clear();
  SendMessageW(hwnd, WM_USER, 0, 0);
  EXPECT_EQ(calls, (std::vector<int>{2, 1}));
  DWORD_PTR ref = 0;
  // The removal took out only the entry with id 3; the same procedure under id 2 is still
  // installed.
  EXPECT_FALSE(GetWindowSubclass(hwnd, proc, 3, &ref));
  EXPECT_TRUE(GetWindowSubclass(hwnd, proc, 2, &ref));
}

TEST_F(WinShimTest, RegisteredMessagesPropertiesAndPosting) {
  UINT a = RegisterWindowMessageW(u"TaskbarCreated");
  EXPECT_EQ(a, kFirstRegisteredMessage);
  // Names are matched without regard to case, so this is the same message as above, and the next
  // new name gets the next number.
  EXPECT_EQ(RegisterWindowMessageW(u"taskbarcreated"), a);
  EXPECT_EQ(RegisterWindowMessageW(u"Other"), a + 1);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);

  HWND hwnd = MakeWindow();
  int data = 0;
  EXPECT_TRUE(SetPropW(hwnd, u"Key", &data));
  // Property names ignore case too. RemovePropW returns the stored pointer, which remains the
  // caller's to manage.
  EXPECT_EQ(GetPropW(hwnd, u"key"), &data);
  EXPECT_EQ(RemovePropW(hwnd, u"KEY"), &data);
  EXPECT_EQ(GetPropW(hwnd, u"Key"), nullptr);

  // Exists before anything is posted, because RunUntilIdle on it is what delivers posted messages.
  base::TestThreadEnvironment env;
  HWND other = MakeWindow();
  Take();
  EXPECT_TRUE(PostMessageW(hwnd, WM_USER + 1, 0, 0));
  EXPECT_TRUE(PostMessageW(other, WM_USER + 2, 0, 0));
  DestroyWindow(other);
  // Throws away the messages of the destruction itself, so the last check sees nothing but
  // deliveries.
  Take();
  env.RunUntilIdle();
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_USER + 1}));  // the dead window's is dropped
}

TEST_F(WinShimTest, ResizeDriverWithRefusingSizing) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  RECT start;
  GetWindowRect(hwnd, &start);
  bool refuse = true;
  recorder_.handler = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* result) {
    if (m == WM_SIZING && refuse) {
      // lParam points to the proposed rectangle. Writing the current one over it and returning
      // TRUE refuses the step, so no WM_SIZE follows.
      GetWindowRect(h, reinterpret_cast<RECT*>(l));
      *result = TRUE;
      return true;
    }
    return false;
  };
  Take();
  RECT bigger{start.left, start.top, start.right + 50, start.bottom + 30};
  ASSERT_TRUE(drivers::Resize(hwnd, WMSZ_BOTTOMRIGHT, {bigger}));
  auto msgs = Take();
  // A drag is framed by the enter and exit messages. The size limits are asked for before the
  // first proposal is offered.
  EXPECT_EQ(msgs.front(), static_cast<UINT>(WM_ENTERSIZEMOVE));
  EXPECT_EQ(msgs[1], static_cast<UINT>(WM_GETMINMAXINFO));
  EXPECT_EQ(msgs[2], static_cast<UINT>(WM_SIZING));
  EXPECT_EQ(msgs.back(), static_cast<UINT>(WM_EXITSIZEMOVE));
  EXPECT_EQ(std::count(msgs.begin(), msgs.end(), WM_SIZE), 0);
  RECT now;
  GetWindowRect(hwnd, &now);
  EXPECT_EQ(now.right, start.right);
  EXPECT_EQ(now.bottom, start.bottom);

  // Accepted, and a proposal below the minimum track size is clamped at
  // the dragged edge.
  refuse = false;
  RECT tiny{start.left, start.top, start.left + 10, start.top + 10};
  ASSERT_TRUE(drivers::Resize(hwnd, WMSZ_BOTTOMRIGHT, {bigger, tiny}));
  // Two sizes were proposed and both changed the window: first the bigger one, then the tiny one
  // after clamping.
  EXPECT_EQ(std::count(recorder_.messages.begin(), recorder_.messages.end(), WM_SIZE), 2);
  GetWindowRect(hwnd, &now);
  EXPECT_EQ(now.left, start.left);
  // 136 by 39 is the minimum track size, reached from a proposal of 10 by 10. The bottom right
  // corner is the one dragged, so the left edge stays where it was.
  EXPECT_EQ(now.right - now.left, 136);
  EXPECT_EQ(now.bottom - now.top, 39);

  // Move: WM_MOVING may rewrite the rectangle; what it leaves is applied.
  recorder_.handler = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT*) {
    // Top and bottom change together, 5 and 5 + 39, to keep the height the window has by now.
    if (m == WM_MOVING) reinterpret_cast<RECT*>(l)->left += 0, reinterpret_cast<RECT*>(l)->top = 5,
                        reinterpret_cast<RECT*>(l)->bottom = 5 + 39;
    return false;
  };
  // The proposed rectangle is 136 by 39, the window's present size, so this is purely a move. Left
  // comes from the proposal and top from the handler.
  ASSERT_TRUE(drivers::Move(hwnd, {RECT{300, 300, 436, 339}}));
  GetWindowRect(hwnd, &now);
  EXPECT_EQ(now.left, 300);
  EXPECT_EQ(now.top, 5);

  // No sizing border, no user resize.
  HWND fixed = MakeWindow(WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  EXPECT_FALSE(drivers::Resize(fixed, WMSZ_RIGHT, {bigger}));
}

TEST_F(WinShimTest, SystemMenuCloseGateAndUserMessages) {
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  ASSERT_NE(menu, nullptr);
  // The return value is the item's state before the change, not a success code; an unknown item
  // gives -1, as tested below.
  EXPECT_EQ(EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_DISABLED), MF_ENABLED);
  MENUITEMINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfoW(menu, SC_CLOSE, FALSE, &info));
  EXPECT_EQ(info.fState & MFS_DISABLED, MFS_DISABLED);
  // With the Close item disabled the driver refuses, as a user could not choose it, and the window
  // stays alive.
  EXPECT_FALSE(drivers::Close(hwnd));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(EnableMenuItem(menu, 0x1234, MF_BYCOMMAND), -1);

  std::vector<std::pair<UINT, LPARAM>> seen;
  // Stores one number per message. WM_COMMAND and WM_ENDSESSION carry the interesting part in
  // wParam, the other messages in lParam.
  recorder_.handler = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT*) {
    if (m == WM_CONTEXTMENU || m == WM_APPCOMMAND || m == WM_ENDSESSION || m == WM_COMMAND ||
        m == RegisterWindowMessageW(kTaskbarCreatedMessageName))
      seen.push_back({m, m == WM_COMMAND || m == WM_ENDSESSION ? static_cast<LPARAM>(w) : l});
    return false;
  };
  RECT client;
  GetWindowRect(hwnd, &client);
  drivers::RightClick(hwnd, POINT{5, 6});
  drivers::ContextMenuKey(hwnd);
  drivers::AppCommand(hwnd, APPCOMMAND_BROWSER_BACKWARD);
  drivers::ThumbnailButtonClick(hwnd, 2);
  drivers::TaskbarCreated();
  EXPECT_TRUE(drivers::EndSession());
  // One entry for each of the six driver calls above, in the same order; the indexes below depend
  // on it.
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[0].first, static_cast<UINT>(WM_CONTEXTMENU));
  // The driver takes a client point and the message carries a screen point: window position 100,
  // then 8 of frame on the left or 31 at the top, then the offset.
  EXPECT_EQ(GET_X_LPARAM(seen[0].second), 100 + 8 + 5);  // screen point
  EXPECT_EQ(GET_Y_LPARAM(seen[0].second), 100 + 31 + 6);
  // A menu opened from the keyboard has no mouse position, and -1 stands for that.
  EXPECT_EQ(seen[1].second, -1);
  EXPECT_EQ(GET_APPCOMMAND_LPARAM(seen[2].second), APPCOMMAND_BROWSER_BACKWARD);
  EXPECT_EQ(HIWORD(seen[3].second), THBN_CLICKED);
  EXPECT_EQ(LOWORD(seen[3].second), 2);
  EXPECT_EQ(seen[4].first, kFirstRegisteredMessage);
  EXPECT_EQ(seen[5].second, TRUE);

  // A child window tells its parent it was made.
  std::vector<LPARAM> notified;
  recorder_.handler = [&](HWND, UINT m, WPARAM w, LPARAM l, LRESULT*) {
    // The low word of wParam says what happened to the child, and lParam holds the child's handle.
    if (m == WM_PARENTNOTIFY && LOWORD(w) == WM_CREATE) notified.push_back(l);
    return false;
  };
  HWND child = drivers::CreateChildWindow(hwnd);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(notified.size(), 1u);
  EXPECT_EQ(reinterpret_cast<HWND>(notified[0]), child);
}

TEST_F(WinShimTest, ProcessWideState) {
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 23);
  // Frame 4 plus padding 4 gives the 8-pixel side that other tests rely on; with the caption of 23
  // it gives the 31 pixels at the top.
  EXPECT_EQ(GetSystemMetrics(SM_CXSIZEFRAME), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CXPADDEDBORDER), 4);
  HWND hwnd = MakeWindow(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  MONITORINFO mi{};
  mi.cbSize = sizeof mi;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi));
  EXPECT_EQ(mi.rcWork.bottom, 1040);
  EXPECT_EQ(mi.dwFlags, MONITORINFOF_PRIMARY);
  // The point is outside the screen, and this flag asks for null instead of the nearest monitor.
  EXPECT_EQ(MonitorFromPoint(POINT{5000, 5000}, MONITOR_DEFAULTTONULL), nullptr);

  APPBARDATA abd{};
  abd.cbSize = sizeof abd;
  ASSERT_TRUE(SHAppBarMessage(ABM_GETTASKBARPOS, &abd));
  EXPECT_EQ(abd.uEdge, ABE_BOTTOM);
  // The taskbar starts exactly where the work area ends.
  EXPECT_EQ(abd.rc.top, 1040);
  EXPECT_EQ(abd.hWnd, FindWindowW(kTaskbarClassName, nullptr));

  // The taskbar sits in the top-most band; HWND_TOPMOST joins it.
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(TopLevelWindowsInZOrder().front(), hwnd);
  SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  // Leaving the top-most band puts the window at the head of the ordinary ones, directly behind
  // the taskbar at index 0.
  EXPECT_EQ(TopLevelWindowsInZOrder()[1], hwnd);

  HANDLE m1 = CreateMutexW(nullptr, FALSE, u"probe");
  // A success also sets the last error, which is how a caller tells a new mutex from an existing
  // one.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE m2 = CreateMutexW(nullptr, FALSE, u"probe");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  CloseHandle(m1);
  CloseHandle(m2);
  // The name becomes free only after both handles are closed, so this creates it anew.
  CreateMutexW(nullptr, FALSE, u"probe");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Takes the name without a handle in this test, as if another process held it.
  HoldMutexElsewhereForTesting(u"held");
  CreateMutexW(nullptr, FALSE, u"held");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);

  HMODULE module = nullptr;
  EXPECT_FALSE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"reader", &module));
  AddLoadedModuleForTesting(u"Reader.dll");
  // The lookup ignores case and works without the .dll extension.
  EXPECT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, u"READER", &module));

  // State only: layered alpha needs the layered style; DWM attributes keep values.
  EXPECT_FALSE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, WS_EX_LAYERED);
  EXPECT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
  EXPECT_EQ(backend()->Find(hwnd)->alpha, 128);
  BOOL dark = TRUE, back = FALSE;
  // The last argument is the size of the value in bytes: 4 for a BOOL here, 16 for the RECT below.
  EXPECT_EQ(DwmSetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &dark, 4), S_OK);
  EXPECT_EQ(DwmGetWindowAttribute(hwnd, DWMWA_USE_IMMERSIVE_DARK_MODE, &back, 4), S_OK);
  EXPECT_EQ(back, TRUE);
  RECT buttons;
  EXPECT_EQ(DwmGetWindowAttribute(hwnd, DWMWA_CAPTION_BUTTON_BOUNDS, &buttons, 16), S_OK);
  // The buttons end where the right frame begins, measured from the window's own left edge and not
  // from the screen's.
  EXPECT_EQ(buttons.right, 816 - 8);
}

// The second screen spans x 1920 to 4480 at scale 2.0, and no part of its work area is reserved.
struct TwoMonitors : MonitorSource {
  std::vector<MonitorDesc> GetMonitors() const override {
    return {MonitorDesc{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0},
            MonitorDesc{{1920, 0, 4480, 1440}, {1920, 0, 4480, 1440}, 2.0}};
  }
};

TEST_F(WinShimTest, MonitorSourceAndMouseHooks) {
  TwoMonitors screens;
  SetMonitorSource(&screens);
  // Created directly because MakeWindow always uses x 100; x 2000 puts this window on the second
  // screen.
  HWND hwnd = CreateWindowExW(0, kClass, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 2000, 100, 800,
                              600, nullptr, nullptr, nullptr, nullptr);
  // 96 times the screen's scale of 2.0.
  EXPECT_EQ(GetDpiForWindow(hwnd), 192u);
  ShowWindow(hwnd, SW_MAXIMIZE);
  RECT r;
  GetWindowRect(hwnd, &r);
  // Maximizing fills the window's own screen, not the primary one, and the frame outside it is
  // still 8 pixels at this scale.
  EXPECT_EQ(r.left, 1920 - 8);
  EXPECT_EQ(r.bottom, 1440 + 8);

  // Static because hook procedures are plain functions and cannot capture.
  static int first = 0, second = 0;
  HOOKPROC a = [](int code, WPARAM w, LPARAM l) -> LRESULT {
    ++first;
    // Passing the call on lets the other hook run; both counters reaching 1 depends on it.
    return CallNextHookEx(nullptr, code, w, l);
  };
  HOOKPROC b = [](int code, WPARAM w, LPARAM l) -> LRESULT {
    ++second;
    return CallNextHookEx(nullptr, code, w, l);
  };
  HHOOK ha = SetWindowsHookExW(WH_MOUSE_LL, a, nullptr, 0);
  HHOOK hb = SetWindowsHookExW(WH_MOUSE_LL, b, nullptr, 0);
  base::TestThreadEnvironment env;
  Take();
  EXPECT_TRUE(drivers::MouseMove(POINT{2500, 500}));
  env.RunUntilIdle();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  // Both hooks let the event through, so the maximized window under the point gets it exactly
  // once.
  EXPECT_EQ(Take(), (std::vector<UINT>{WM_MOUSEMOVE}));
  EXPECT_TRUE(UnhookWindowsHookEx(ha));
  EXPECT_FALSE(UnhookWindowsHookEx(ha));
  EXPECT_TRUE(UnhookWindowsHookEx(hb));
  // screens is a local, so the pointer to it is dropped while it is still alive; TearDown runs
  // only after it is gone.
  SetMonitorSource(nullptr);
}

}  // namespace
}  // namespace platform::win
