// The key messages the shim sends for keys going down and up: which
// message, the generic key of a modifier, and the l_param bits Windows
// sets (scan code, extended, Alt context, previous state, transition).
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/keyboard_codes.h"
#include "platform/win/keyboard.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

struct Sent {
  UINT message;
  WPARAM w_param;
  // Cut to 32 bits so that the flag masks compare cleanly: with bit 31 set, a 64-bit LPARAM may be
  // sign-extended.
  uint32_t l_param;
};
// Points at the running test's list only from the end of SetUp to the start of TearDown; outside
// that span Record just passes messages on.
std::vector<Sent>* g_sent = nullptr;

LRESULT Record(HWND hwnd, UINT message, WPARAM w_param, LPARAM l_param) {
  if (g_sent && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN ||
                 message == WM_SYSKEYUP))
    g_sent->push_back({message, w_param, static_cast<uint32_t>(l_param)});
  return DefWindowProcW(hwnd, message, w_param, l_param);
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetForTesting();
    // Which keys are down is kept outside the fixture. A key left down by an earlier test, as
    // VK_DOWN is at the end of the sequence below, would make its next press look like a repeat.
    keyboard::ReleaseAllKeys();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = Record;
    wc.lpszClassName = u"KeyTestWindow";
    ASSERT_NE(RegisterClassExW(&wc), 0);
    hwnd_ = CreateWindowExW(0, u"KeyTestWindow", u"keys", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                            nullptr, nullptr, nullptr, nullptr);
    g_sent = &sent_;
  }
  void TearDown() override {
    // Cleared first, because releasing keys or resetting the shim must not write to a list that
    // dies with the fixture.
    g_sent = nullptr;
    keyboard::ReleaseAllKeys();
    ResetForTesting();
  }
  HWND hwnd_ = nullptr;
  std::vector<Sent> sent_;
};

// Flag bits of a key message's l_param. The release of F under Alt, for example, has kAlt |
// kWasDown | kUp, which is 0xE0000000.
constexpr uint32_t kAlt = 1u << 29;
constexpr uint32_t kWasDown = 1u << 30;
constexpr uint32_t kUp = 1u << 31;
constexpr uint32_t kExtended = 1u << 24;

// The steps form one sequence and aren't independent cases: each expected value depends on the
// keys left down by the steps before it. F pressed a second time without a release gains kWasDown,
// and Alt pressed while Ctrl is down gives WM_KEYDOWN instead of WM_SYSKEYDOWN. Moving or removing
// a row changes what later rows must expect.
TEST_F(KeyboardTest, MessagesAndBitsOfASequence) {
  struct Step {
    uint16_t vk;
    bool down;
    UINT message;
    WPARAM w_param;
    uint32_t flags;  // bits 24-31
  };
  const Step steps[] = {
      // Alt+F: system keys while Alt is down, Alt's own release too.
      {ui::VK_LMENU, true, WM_SYSKEYDOWN, ui::VK_MENU, kAlt},
      {'F', true, WM_SYSKEYDOWN, 'F', kAlt},
      {'F', true, WM_SYSKEYDOWN, 'F', kAlt | kWasDown},  // auto-repeat
      {'F', false, WM_SYSKEYUP, 'F', kAlt | kWasDown | kUp},
      {ui::VK_LMENU, false, WM_SYSKEYUP, ui::VK_MENU, kAlt | kWasDown | kUp},
      // Ctrl+Alt is no system key; the right Ctrl is extended.
      {ui::VK_RCONTROL, true, WM_KEYDOWN, ui::VK_CONTROL, kExtended},
      {ui::VK_MENU, true, WM_KEYDOWN, ui::VK_MENU, kAlt},
      {'K', true, WM_KEYDOWN, 'K', kAlt},
      {'K', false, WM_KEYUP, 'K', kAlt | kWasDown | kUp},
      {ui::VK_MENU, false, WM_KEYUP, ui::VK_MENU, kAlt | kWasDown | kUp},
      {ui::VK_RCONTROL, false, WM_KEYUP, ui::VK_CONTROL, kExtended | kWasDown | kUp},
      {ui::VK_DOWN, true, WM_KEYDOWN, ui::VK_DOWN, kExtended},
  };
  for (const Step& step : steps) {
    sent_.clear();
    ASSERT_TRUE(keyboard::SendKey(hwnd_, step.vk, step.down));
    // Exactly one message per call; the assertion also guards the sent_[0] reads below.
    ASSERT_EQ(sent_.size(), 1u) << step.vk;
    EXPECT_EQ(sent_[0].message, step.message) << step.vk << " " << step.down;
    EXPECT_EQ(sent_[0].w_param, step.w_param) << step.vk;
    // The mask keeps bits 24 to 31, so the bits without a named constant must be zero. The scan
    // code in bits 16 to 23 is left out here and checked for Shift in the next test.
    EXPECT_EQ(sent_[0].l_param & 0xFF000000u, step.flags) << step.vk << " " << step.down;
    // The low word stays 1 even for the auto-repeat step: a held key sends further messages, not a
    // higher count.
    EXPECT_EQ(sent_[0].l_param & 0xFFFFu, 1u) << "repeat count";
    keyboard::KeyMessage read;
    // Decodes the message just sent, so sender and reader must agree on the direction of the key.
    ASSERT_TRUE(keyboard::ReadKeyMessage(sent_[0].message, sent_[0].w_param, sent_[0].l_param, &read));
    EXPECT_EQ(read.down, step.down);
  }
  EXPECT_TRUE(keyboard::IsKeyDown(ui::VK_DOWN));
  EXPECT_FALSE(keyboard::IsKeyDown(ui::VK_MENU));
}

TEST_F(KeyboardTest, ShiftSidesByScanCodeAndDeadWindows) {
  keyboard::SendKey(hwnd_, ui::VK_RSHIFT, true);
  keyboard::SendKey(hwnd_, ui::VK_LSHIFT, true);
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[0].w_param, WPARAM{ui::VK_SHIFT});
  // Both Shift keys arrive as VK_SHIFT, so the side can only be told from the scan code, which is
  // bits 16 to 23 of l_param.
  EXPECT_EQ((sent_[0].l_param >> 16) & 0xFF, keyboard::kRightShiftScanCode);
  EXPECT_EQ((sent_[1].l_param >> 16) & 0xFF, keyboard::kLeftShiftScanCode);
  // No window: nothing is sent, but the key is up again.
  DestroyWindow(hwnd_);
  EXPECT_FALSE(keyboard::SendKey(hwnd_, ui::VK_LSHIFT, false));
  EXPECT_FALSE(keyboard::SendKey(nullptr, 0, true));
  keyboard::KeyMessage read;
  // WM_COMMAND is no key message, so the reader reports false even though the w_param could pass
  // for a key.
  EXPECT_FALSE(keyboard::ReadKeyMessage(WM_COMMAND, 'a', 0, &read));
}

}  // namespace
}  // namespace platform::win
