// Key names and accelerator texts to key codes and accelerators, and the
// menu accelerator map.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/ui/app_menu_model.h"
#include "common/bindings/accelerator_util.h"
#include "common/bindings/names.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"

namespace brivanel {
namespace {

using platform::ui::Accelerator;
using namespace platform::ui;  // key codes and event flags

std::vector<std::string>* g_logged = nullptr;
bool CaptureLog(int, const char*, int, std::string_view message) {
  g_logged->emplace_back(message);
  return true;
}

class AcceleratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logged = &logged_;
    platform::base::SetLogMessageHandler(&CaptureLog);
  }
  void TearDown() override {
    platform::base::SetLogMessageHandler(nullptr);
    g_logged = nullptr;
  }
  std::vector<std::string> logged_;
};

TEST_F(AcceleratorTest, KeyNamesToKeyCodes) {
  struct Case {
    std::string name;
    uint16_t key_code;
    std::optional<char16_t> shifted;
  } cases[] = {
      {"a", VK_A, {}},
      {"A", VK_A, {}},
      {"z", VK_Z, {}},
      {"7", VK_7, {}},
      {"!", VK_1, u'!'},
      {")", VK_0, u')'},
      {"^", VK_6, u'^'},
      {";", VK_OEM_1, {}},
      {":", VK_OEM_1, u':'},
      {"\"", VK_OEM_7, u'"'},
      {"~", VK_OEM_3, u'~'},
      {"\\", VK_OEM_5, {}},
      {"|", VK_OEM_5, u'|'},
      {" ", VK_SPACE, {}},
      {"\t", VK_TAB, {}},
      {"\x7F", VK_DELETE, {}},
      {"Plus", VK_OEM_PLUS, u'+'},
      {"PageDown", VK_NEXT, {}},
      {"F24", VK_F24, {}},
      {"num5", VK_NUMPAD5, {}},
      {"MediaPlayPause", VK_MEDIA_PLAY_PAUSE, {}},
      {"CmdOrCtrl", VK_CONTROL, {}},
      {"AltGr", VK_ALTGR, {}},
      // Unknown: characters outside the table, near misses, non-ASCII.
      {"\x01", 0, {}},
      {"\x80", 0, {}},
      {"f25", 0, {}},
      {"pagedow", 0, {}},
      {"pagedownn", 0, {}},
      {"\xC3\xA9", 0, {}},
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    std::optional<char16_t> shifted = u'x';
    EXPECT_EQ(KeyboardCodeFromText(c.name, &shifted), c.key_code) << c.name;
    EXPECT_EQ(shifted, c.shifted) << c.name;
  }
}

TEST_F(AcceleratorTest, EveryNamedKeyInAnyCaseAndOnlyThose) {
  ASSERT_EQ(NamedKeyTable().size(), 80u);
  for (const NamedKey& key : NamedKeyTable()) {
    std::optional<char16_t> shifted;
    EXPECT_EQ(KeyboardCodeFromText(key.name, &shifted), key.key_code) << key.name;
    EXPECT_EQ(shifted, key.shifted_char) << key.name;
    EXPECT_EQ(KeyboardCodeFromText(platform::base::ToUpperASCII(key.name), &shifted), key.key_code)
        << key.name;
  }
  logged_.clear();
  std::optional<char16_t> shifted;
  EXPECT_EQ(KeyboardCodeFromText("nokey", &shifted), 0);
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], std::string(kUnknownKeyNameWarning) + "nokey");
}

TEST_F(AcceleratorTest, AcceleratorTexts) {
  struct Case {
    const char* text;
    bool parses;
    uint16_t key_code;
    int32_t modifiers;
    std::optional<char16_t> shifted;
  } cases[] = {
      {"A", true, VK_A, 0, {}},
      {"Ctrl+A", true, VK_A, EF_CONTROL_DOWN, {}},
      {" control + shift + z ", true, VK_Z, EF_CONTROL_DOWN | EF_SHIFT_DOWN, {}},
      {"CommandOrControl+Alt+Delete", true, VK_DELETE, EF_CONTROL_DOWN | EF_ALT_DOWN, {}},
      {"Super+Option+F5", true, VK_F5, EF_COMMAND_DOWN | EF_ALT_DOWN, {}},
      {"Cmd+Meta+Command+X", true, VK_X, EF_COMMAND_DOWN, {}},
      {"AltGr+E", true, VK_E, EF_ALTGR_DOWN, {}},
      // Implied shift, and its character kept.
      {"Ctrl+!", true, VK_1, EF_CONTROL_DOWN | EF_SHIFT_DOWN, u'!'},
      {"Plus", true, VK_OEM_PLUS, EF_SHIFT_DOWN, u'+'},
      // The last key wins; a shifted key before it still adds shift.
      {"A+B", true, VK_B, 0, {}},
      {"!+B", true, VK_B, EF_SHIFT_DOWN, {}},
      {"Nokey+B", true, VK_B, 0, {}},
      {"B+Nokey", false, 0, 0, {}},
      // The shifted character is that of the last piece.
      {"!+Ctrl", true, VK_1, EF_SHIFT_DOWN | EF_CONTROL_DOWN, {}},
      {"Ctrl++", false, 0, 0, {}},
      {"Ctrl+Shift", false, 0, 0, {}},
      {"", false, 0, 0, {}},
      {" + + ", false, 0, 0, {}},
      {"Ctrl+\xC3\xA9", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    Accelerator accelerator(VK_Q, EF_ALT_DOWN);
    EXPECT_EQ(ParseAcceleratorText(c.text, &accelerator), c.parses) << c.text;
    if (!c.parses) {
      EXPECT_EQ(accelerator, Accelerator(VK_Q, EF_ALT_DOWN)) << "left as it was: " << c.text;
      continue;
    }
    EXPECT_EQ(accelerator.key_code(), c.key_code) << c.text;
    EXPECT_EQ(accelerator.modifiers(), c.modifiers) << c.text;
    EXPECT_EQ(accelerator.shifted_char(), c.shifted) << c.text;
    EXPECT_EQ(accelerator.key_state(), Accelerator::KeyState::kPressed);
  }
}

TEST_F(AcceleratorTest, RefusedTextsAreLogged) {
  Accelerator accelerator;
  EXPECT_FALSE(ParseAcceleratorText("Ctrl+Shift", &accelerator));
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], std::string("Ctrl+Shift") + std::string(kInvalidAcceleratorWarning));

  logged_.clear();
  // Refused before splitting: the unknown piece is never looked up.
  EXPECT_FALSE(ParseAcceleratorText("Nokey+\xC3\xA9", &accelerator));
  ASSERT_EQ(logged_.size(), 1u);
  EXPECT_EQ(logged_[0], std::string(kNonAsciiAcceleratorError) + std::string(kAcceleratorQuote) +
                            "Nokey+\xC3\xA9" + std::string(kAcceleratorQuote));
}

// A menu whose items' accelerators, enabled states and activations come
// from tables.
class TestMenuDelegate : public AppMenuModel::Delegate {
 public:
  std::map<int32_t, Accelerator> accelerators;
  std::set<int32_t> disabled;
  std::set<int32_t> unregistered;
  std::vector<std::pair<int32_t, int32_t>> executed;

  bool IsCommandIdEnabled(int32_t id) const override { return !disabled.count(id); }
  bool GetAcceleratorForCommandIdWithParams(int32_t id, bool use_default,
                                            Accelerator* out) const override {
    EXPECT_TRUE(use_default);
    auto it = accelerators.find(id);
    if (it == accelerators.end()) return false;
    *out = it->second;
    return true;
  }
  bool ShouldRegisterAcceleratorForCommandId(int32_t id) const override {
    return !unregistered.count(id);
  }
  bool IsCommandIdExtraState(int32_t) const override { return false; }
  void ExecuteCommand(int32_t id, int32_t event_flags) override {
    executed.emplace_back(id, event_flags);
  }
};

TEST_F(AcceleratorTest, MenuAcceleratorsAreCollectedDepthFirstAndTriggered) {
  TestMenuDelegate delegate;
  const Accelerator ctrl_s(VK_S, EF_CONTROL_DOWN);
  const Accelerator ctrl_shift_n(VK_N, EF_CONTROL_DOWN | EF_SHIFT_DOWN);
  const Accelerator f5(VK_F5, 0);
  const Accelerator f6(VK_F6, 0);
  delegate.accelerators = {{1, ctrl_s}, {2, ctrl_shift_n}, {3, ctrl_s}, {4, f5}, {5, f6}};
  delegate.disabled = {4};
  delegate.unregistered = {5};

  AppMenuModel root(&delegate), file(&delegate), recent(&delegate);
  root.AddItem(1, u"Save");
  root.AddSeparator();
  root.AddSubMenu(10, u"File", &file);
  file.AddItem(2, u"New window");
  file.AddSubMenu(11, u"Recent", &recent);
  recent.AddItem(3, u"Save again");  // takes ctrl+S over from item 1
  file.AddItem(4, u"Reload");
  file.AddItem(5, u"Hidden");

  MenuAcceleratorMap map;
  CollectMenuAccelerators(&map, &root);
  EXPECT_EQ(map.size(), 3u);
  EXPECT_EQ(map.at(ctrl_s).model, &recent);
  EXPECT_EQ(map.at(ctrl_s).index, 0);

  // The shifted character and time stamp are not part of the shortcut.
  Accelerator pressed(VK_N, EF_CONTROL_DOWN | EF_SHIFT_DOWN);
  pressed.set_shifted_char(u'N');
  EXPECT_TRUE(TriggerMenuAccelerator(map, pressed));
  EXPECT_TRUE(TriggerMenuAccelerator(map, ctrl_s));
  EXPECT_FALSE(TriggerMenuAccelerator(map, f5)) << "disabled";
  EXPECT_FALSE(TriggerMenuAccelerator(map, f6)) << "not registered";
  EXPECT_FALSE(TriggerMenuAccelerator(map, Accelerator(VK_S, 0)));
  using Executed = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(delegate.executed,
            (Executed{{2, EF_CONTROL_DOWN | EF_SHIFT_DOWN}, {3, EF_CONTROL_DOWN}}));
}

TEST_F(AcceleratorTest, MenuWithoutDelegateRegistersNothing) {
  AppMenuModel root(nullptr);
  root.AddItem(1, u"Item");
  Accelerator accelerator(VK_A, 0);
  EXPECT_FALSE(root.GetAcceleratorAt(0, true, &accelerator));
  EXPECT_EQ(accelerator, Accelerator(VK_A, 0));
  EXPECT_TRUE(root.ShouldRegisterAcceleratorAt(0));
  MenuAcceleratorMap map;
  CollectMenuAccelerators(&map, &root);
  EXPECT_TRUE(map.empty());
}

}  // namespace
}  // namespace brivanel
