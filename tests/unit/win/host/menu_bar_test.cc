// The menu bar and the root view's menu keys on a headless window: the
// mnemonics of the titles, presses, drop-downs fed by the window's key
// messages, the accelerator table after script let go of a submenu, and
// frameless windows.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/ui/menu_bar.h"
#include "browser/ui/names.h"
#include "browser/ui/root_view.h"
#include "common/ui/app_menu_model.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/views/focus_manager.h"
#include "platform/win/keyboard.h"
#include "tests/unit/win/host/window_test_fixture.h"

namespace brivanel::test {
namespace {

namespace ui = platform::ui;
namespace keyboard = platform::win::keyboard;

// Answers as a script menu would: Ctrl plus the letter in `keys` for a
// command id, everything enabled except `disabled`; runs are recorded.
class Delegate : public AppMenuModel::Delegate {
 public:
  std::vector<int32_t> ran;
  int32_t disabled = -1;
  std::vector<std::pair<int32_t, uint16_t>> keys;

  bool IsCommandIdEnabled(int32_t id) const override { return id != disabled; }
  bool GetAcceleratorForCommandIdWithParams(int32_t id, bool, ui::Accelerator* out) const override {
    for (const auto& [command, key] : keys) {
      if (command != id) continue;
      *out = ui::Accelerator(key, ui::EF_CONTROL_DOWN);
      return true;
    }
    return false;
  }
  bool ShouldRegisterAcceleratorForCommandId(int32_t) const override { return true; }
  bool IsCommandIdExtraState(int32_t) const override { return false; }
  void ExecuteCommand(int32_t id, int32_t) override { ran.push_back(id); }
};

class MenuBarTest : public WindowTest {
 protected:
  // File (Open, Save) and a plain Help item.
  void Build() {
    file_.AddItem(1, u"&Open");
    file_.AddItem(2, u"&Save");
    menu_.AddSubMenu(100, u"&File", &file_);
    menu_.AddItem(30, u"&Help");
    delegate_.keys = {{1, 'O'}, {2, 'S'}};
  }
  HostWindowViews* MakeWithContent(const std::vector<std::pair<std::string_view, OptionValue>>& o = {}) {
    HostWindowViews* window = Make(o);
    content_.set_owned_by_client(true);
    window->SetContentView(&content_);
    return window;
  }
  void Key(HostWindowViews* window, uint16_t vk, bool down) {
    keyboard::SendKey(window->GetAcceleratedWidget(), vk, down);
  }
  void Press(HostWindowViews* window, uint16_t vk, std::vector<uint16_t> held = {}) {
    for (uint16_t h : held) Key(window, h, true);
    Key(window, vk, true);
    Key(window, vk, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) Key(window, *it, false);
  }
  void TearDown() override { keyboard::ReleaseAllKeys(); }

  platform::views::View content_;
  Delegate delegate_;
  AppMenuModel file_{&delegate_};
  AppMenuModel menu_{&delegate_};
};

TEST_F(MenuBarTest, MnemonicsOfTitles) {
  struct Case {
    std::u16string title;
    char16_t accelerator;
  };
  const Case cases[] = {
      {u"&File", u'F'}, {u"e&dit", u'D'}, {u"No marker", 0},
      {u"&&Amp", 0},    {u"A&&B &c", u'C'}, {u"&1", u'1'},
  };
  for (const Case& c : cases) {
    SubmenuButton button(c.title, 0, {});
    EXPECT_EQ(button.accelerator(), c.accelerator) << std::string(c.title.begin(), c.title.end());
  }
}

TEST_F(MenuBarTest, ButtonsPressAndDropDownsTakeTheWindowsKeys) {
  Build();
  HostWindowViews* window = MakeWithContent();
  RootView& root = window->root_view();
  EXPECT_EQ(root.GetMenuBarHeight(), 0);
  window->SetMenu(&menu_);
  MenuBar* bar = root.menu_bar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->button_count(), 2u);
  EXPECT_TRUE(root.menu_bar_visible());
  EXPECT_EQ(bar->parent(), &root);
  EXPECT_EQ(root.GetMenuBarHeight(), MenuBar::kMenuBarHeight);
  EXPECT_TRUE(bar->HasAccelerator(u'F'));
  EXPECT_FALSE(bar->HasAccelerator(u'Q'));

  // A plain item runs at once; a submenu drops down under its button.
  bar->ButtonPressed(1, /*by_keyboard=*/false);
  EXPECT_EQ(delegate_.ran, std::vector<int32_t>({30}));
  bar->ButtonPressed(0, /*by_keyboard=*/false);
  ASSERT_NE(bar->open_menu(), nullptr);
  EXPECT_EQ(bar->open_menu()->levels().front().model, &file_);
  // The window's keys reach the drop-down: Down twice, Enter runs Save.
  Press(window, ui::VK_DOWN);
  Press(window, ui::VK_DOWN);
  Press(window, ui::VK_RETURN);
  RunUntilIdle();
  EXPECT_EQ(delegate_.ran, std::vector<int32_t>({30, 2}));
  EXPECT_FALSE(bar->open_index().has_value());

  // Ctrl+O by key messages; a disabled item's accelerator runs nothing.
  delegate_.disabled = 2;
  Press(window, 'O', {ui::VK_CONTROL});
  Press(window, 'S', {ui::VK_CONTROL});
  EXPECT_EQ(delegate_.ran, std::vector<int32_t>({30, 2, 1}));

  // No menu: no bar, no accelerators.
  window->SetMenu(nullptr);
  EXPECT_EQ(root.menu_bar(), nullptr);
  EXPECT_FALSE(root.menu_bar_visible());
  Press(window, 'O', {ui::VK_CONTROL});
  EXPECT_EQ(delegate_.ran.size(), 3u);
}

TEST_F(MenuBarTest, AnAcceleratorOfASubmenuThatWentRunsNothing) {
  Build();
  auto recent = std::make_unique<AppMenuModel>(&delegate_);
  recent->AddItem(7, u"&Clear");
  delegate_.keys.push_back({7, 'K'});
  menu_.AddSubMenu(101, u"&Recent", recent.get());
  HostWindowViews* window = MakeWithContent();
  window->SetMenu(&menu_);
  ASSERT_EQ(window->root_view().accelerator_table().size(), 3u);
  // Script cleared the menu and the submenu was collected; the window's
  // table is as it was until the menu is set again.
  menu_.Clear();
  recent.reset();
  Press(window, 'K', {ui::VK_CONTROL});
  Press(window, 'O', {ui::VK_CONTROL});
  EXPECT_TRUE(delegate_.ran.empty());
}

TEST_F(MenuBarTest, FramelessWindowsKeepAcceleratorsWithoutABar) {
  Build();
  HostWindowViews* window = MakeWithContent({{kFrameOption, false}});
  window->SetMenu(&menu_);
  EXPECT_EQ(window->root_view().menu_bar(), nullptr);
  EXPECT_EQ(window->root_view().GetMenuBarHeight(), 0);
  Press(window, ui::VK_MENU);
  Press(window, 'F', {ui::VK_MENU});
  Press(window, 'O', {ui::VK_CONTROL});
  EXPECT_EQ(delegate_.ran, std::vector<int32_t>({1}));
}

TEST_F(MenuBarTest, AnAutoHiddenBarKeepsItsHeightAndShowsOnAlt) {
  Build();
  HostWindowViews* window = MakeWithContent({{kAutoHideMenuBarOption, true}});
  window->SetMenu(&menu_);
  RootView& root = window->root_view();
  ASSERT_NE(root.menu_bar(), nullptr);
  EXPECT_FALSE(root.menu_bar_visible());
  EXPECT_EQ(root.GetMenuBarHeight(), MenuBar::kMenuBarHeight);
  Press(window, ui::VK_MENU);
  EXPECT_TRUE(root.menu_bar_visible());
  EXPECT_TRUE(root.menu_bar()->pane_has_focus());
  // Escape leaves the bar: it hides again.
  Press(window, ui::VK_ESCAPE);
  EXPECT_FALSE(root.menu_bar_visible());
  EXPECT_FALSE(root.menu_bar()->pane_has_focus());
  // Alt shows it, Alt hides it; the bar's keys leave the focus manager
  // although the bar was out of the window's tree by then, so a key after
  // the bar has gone finds nothing of it.
  platform::views::FocusManager* focus_manager = window->GetWidget()->GetFocusManager();
  const ui::Accelerator left(ui::VK_LEFT, ui::EF_NONE);
  Press(window, ui::VK_MENU);
  EXPECT_TRUE(focus_manager->IsAcceleratorRegistered(left));
  Press(window, ui::VK_MENU);
  EXPECT_FALSE(root.menu_bar_visible());
  EXPECT_FALSE(focus_manager->IsAcceleratorRegistered(left));
  Press(window, ui::VK_MENU);
  ASSERT_TRUE(root.menu_bar()->pane_has_focus());
  window->SetMenu(nullptr);
  EXPECT_FALSE(focus_manager->IsAcceleratorRegistered(left));
  Press(window, ui::VK_LEFT);
  EXPECT_TRUE(delegate_.ran.empty());
}

}  // namespace
}  // namespace brivanel::test
