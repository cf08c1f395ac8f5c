/*
 * Checks which hot key registrations the shim refuses, with which error, and which window hears a
 * press. Each test starts from a reset shim with a headless backend and a freshly registered
 * window class, whose procedure copies WM_HOTKEY parameters into a file-level list. Presses are
 * simulated, and the test runs the task loop before it looks at that list.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/base/test_task_runner.h"
#include "platform/win/backend.h"
#include "platform/win/hotkeys.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

// A window procedure is a plain function with no access to the fixture, so the list is global;
// SetUp empties it to keep tests apart.
std::vector<std::pair<WPARAM, LPARAM>> g_hotkeys;

LRESULT Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_HOTKEY) g_hotkeys.emplace_back(w, l);
  return DefWindowProcW(hwnd, message, w, l);
}

constexpr char16_t kClass[] = u"HotKeyTestWindow";
constexpr UINT kCtrlAlt = MOD_CONTROL | MOD_ALT;

class HotKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same class name is registered for each test, and Windows refuses a name that is already
    // taken, so the reset must come before the registration.
    ResetForTesting();
    SetWindowBackend(std::make_unique<HeadlessBackend>());
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = kClass;
    ASSERT_NE(RegisterClassExW(&wc), 0);
    g_hotkeys.clear();
  }
  void TearDown() override { ResetForTesting(); }
  HWND MakeWindow() {
    return CreateWindowExW(0, kClass, u"w", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                           nullptr);
  }
};

TEST_F(HotKeyTest, RefusalsSayWhy) {
  HWND a = MakeWindow();
  HWND b = MakeWindow();
  // Ctrl+Alt+K now belongs to window a under id 1, and the next call marks Ctrl+Alt+H as held
  // outside. The refusals in the table for a taken id or combination depend on these two.
  ASSERT_TRUE(RegisterHotKey(a, 1, kCtrlAlt | MOD_NOREPEAT, 'K'));
  HoldHotKeyElsewhereForTesting(kCtrlAlt, 'H', true);
  struct Case {
    HWND hwnd;
    int32_t id;
    UINT modifiers;
    UINT key;
    DWORD error;
  };
  const Case cases[] = {
      {nullptr, 2, kCtrlAlt, 'J', ERROR_INVALID_WINDOW_HANDLE},
      {a, 2, 0x10, 'J', ERROR_INVALID_PARAMETER},
      {a, 2, kCtrlAlt, 0, ERROR_INVALID_PARAMETER},
      {a, 1, kCtrlAlt, 'J', ERROR_HOTKEY_ALREADY_REGISTERED},  // the id
      {b, 7, kCtrlAlt, 'K', ERROR_HOTKEY_ALREADY_REGISTERED},  // ours, repeat flag aside
      {b, 7, kCtrlAlt | MOD_NOREPEAT, 'H', ERROR_HOTKEY_ALREADY_REGISTERED},  // another program's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_FALSE(RegisterHotKey(c.hwnd, c.id, c.modifiers, c.key));
    // Read straight after the refused call, since a later call may overwrite the thread's last
    // error.
    EXPECT_EQ(GetLastError(), c.error);
  }
  // The same id on another window, and Ctrl+Alt+K with Shift, are others.
  EXPECT_TRUE(RegisterHotKey(b, 1, kCtrlAlt | MOD_SHIFT, 'K'));
  EXPECT_FALSE(UnregisterHotKey(a, 9));
  EXPECT_EQ(GetLastError(), ERROR_HOTKEY_NOT_REGISTERED);
  HoldHotKeyElsewhereForTesting(kCtrlAlt, 'H', false);
  EXPECT_TRUE(RegisterHotKey(b, 2, kCtrlAlt, 'H'));
}

TEST_F(HotKeyTest, PressesReachTheHolderUntilItLetsGoOrDies) {
  base::TestThreadEnvironment env;
  HWND a = MakeWindow();
  ASSERT_TRUE(RegisterHotKey(a, 5, kCtrlAlt | MOD_NOREPEAT, 'K'));
  EXPECT_TRUE(PressHotKeyForTesting(kCtrlAlt, 'K'));
  // The modifiers must match in full: Ctrl+K doesn't reach the holder of Ctrl+Alt+K.
  EXPECT_FALSE(PressHotKeyForTesting(MOD_CONTROL, 'K'));
  env.RunUntilIdle();
  ASSERT_EQ(g_hotkeys.size(), 1u);
  EXPECT_EQ(g_hotkeys[0].first, 5u);
  // The low word carries the modifiers and the high word the key. MOD_CONTROL | MOD_ALT is 3 and
  // 'K' is 0x4B, so the value is 0x004B0003; MOD_NOREPEAT from the registration isn't in it.
  EXPECT_EQ(LOWORD(g_hotkeys[0].second), kCtrlAlt);
  EXPECT_EQ(HIWORD(g_hotkeys[0].second), 'K');

  ASSERT_TRUE(UnregisterHotKey(a, 5));
  EXPECT_FALSE(PressHotKeyForTesting(kCtrlAlt, 'K'));
  // Registered again and deliberately not unregistered, so that only destroying the window can
  // release it.
  ASSERT_TRUE(RegisterHotKey(a, 6, kCtrlAlt, 'K'));
  DestroyWindow(a);
  // Gone with its window: free for the next.
  EXPECT_TRUE(RegisteredHotKeysForTesting().empty());
  HWND b = MakeWindow();
  EXPECT_TRUE(RegisterHotKey(b, 6, kCtrlAlt, 'K'));
}

}  // namespace
}  // namespace platform::win
