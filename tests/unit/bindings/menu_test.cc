// The menu model and the menu script object. The model's texts are keyed
// by command id, its visibility rule and its answers without a delegate are
// tables; the script object refuses bad indices and cycles, answers no
// where its script has no answer, and keeps submenus alive through its
// items (checked under the sanitizers with full collections in between).
#include "browser/api/menu.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "browser/api/menu_names.h"
#include "common/api/event_emitter_module.h"
#include "common/bindings/accelerator_util.h"
#include "common/ui/app_menu_model.h"
#include "platform/binding/converter.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

using platform::ui::Accelerator;

// Tests the menu model on its own, then the menu object as script sees it. The model tests use
// either no delegate or this one, which hides listed command ids and answers no to the rest. The
// script tests share MenuTest: SetUp publishes the constructor and a table T of member names, and
// counts the menus that already exist. Scripts keep their menus in globals starting with m_, so
// that TearDown can delete those, collect garbage and check that the count is back where it began.
class TableDelegate : public AppMenuModel::Delegate {
 public:
  std::set<int32_t> hidden;
  bool IsCommandIdVisible(int32_t id) const override { return !hidden.count(id); }
  bool GetAcceleratorForCommandIdWithParams(int32_t, bool, Accelerator*) const override {
    return false;
  }
  bool ShouldRegisterAcceleratorForCommandId(int32_t) const override { return false; }
  bool IsCommandIdExtraState(int32_t) const override { return false; }
  void ExecuteCommand(int32_t, int32_t) override {}
};

TEST(AppMenuModelTest, TextsFollowTheCommandIdNotThePosition) {
  AppMenuModel model(nullptr);
  // Positions 0 and 2 share command id 7. The text set at 0 is therefore read back at 2, while
  // position 1, with id 3, stays empty.
  for (int32_t id : {7, 3, 7}) model.AddItem(id, u"item");
  EXPECT_TRUE(model.SetTextCAt(0, u"shared"));
  EXPECT_EQ(model.GetTextCAt(2), u"shared");
  EXPECT_EQ(model.GetTextCAt(1), u"");
  // Inserting before them leaves the texts with their command ids.
  model.InsertItemAt(0, 9, u"first");
  // The ids now run 9, 7, 3, 7, so index 1 is the item that was at 0.
  EXPECT_EQ(model.GetTextCAt(1), u"shared");
  EXPECT_EQ(model.GetTextAAt(1), u"") << "tables are separate";

  ItemTextTable table;
  for (int32_t id : {9, 2, 5}) table.Set(id, u"text");
  // Replaces the text of id 5 and adds no second entry: the ids listed below are still 2, 5, 9,
  // sorted whatever the order of insertion.
  table.Set(5, u"");
  std::vector<int32_t> order;
  for (const auto& entry : table.entries()) order.push_back(entry.command_id);
  EXPECT_EQ(order, (std::vector<int32_t>{2, 5, 9}));
  EXPECT_EQ(table.entries()[1].text, u"") << "an empty text keeps its entry";
  // An id that was never set reads like one with an empty text; only entries() tells them apart.
  EXPECT_EQ(table.Get(4), u"");
}

TEST(AppMenuModelTest, VisibilityAndAnswersWithoutADelegate) {
  TableDelegate delegate;
  // Ids -1 and -2 are hidden here on purpose: their rows still expect the own flag to decide.
  delegate.hidden = {-1, -2, 4};
  AppMenuModel model(&delegate);
  AppMenuModel plain(nullptr);
  const struct {
    int32_t command_id;
    bool own_flag;
    bool visible;
  } cases[] = {
      // Ids -1 and -2: the own flag alone, whatever the delegate says.
      {-1, true, true}, {-2, true, true}, {-2, false, false},
      // Others: the delegate and the flag, both.
      {4, true, false}, {5, true, true}, {5, false, false},
  };
  for (const auto& c : cases) {
    model.AddItem(c.command_id, u"item");
    // The flag belongs to the position, not to the command id: -2 and 5 are each added twice with
    // different flags and must keep both.
    model.SetVisibleAt(model.GetItemCount() - 1, c.own_flag);
    plain.AddItem(c.command_id, u"item");
    plain.SetVisibleAt(plain.GetItemCount() - 1, c.own_flag);
  }
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(model.IsVisibleAt(i), cases[i].visible) << "item " << i;
    EXPECT_EQ(plain.IsVisibleAt(i), cases[i].own_flag) << "no delegate, item " << i;
    // Preset to a real key, so that a lookup that fails but still writes to its output would show.
    Accelerator accelerator(platform::ui::VK_A, 0);
    EXPECT_FALSE(plain.GetAcceleratorAt(i, true, &accelerator));
    EXPECT_EQ(accelerator, Accelerator(platform::ui::VK_A, 0)) << "left as it was";
    // Without a delegate these two answers are yes, the opposite of what TableDelegate returns.
    EXPECT_TRUE(plain.ShouldRegisterAcceleratorAt(i));
    EXPECT_TRUE(plain.IsExtraStateAt(i));
  }
}

TEST(AppMenuModelTest, AnIndexOutsideTheListReadsAndWritesNothing) {
  AppMenuModel model(nullptr);
  model.AddItem(1, u"one");
  // The list holds one item, so 1 is the last index an insertion may use, and 2 would leave a gap.
  EXPECT_FALSE(model.InsertItemAt(2, 2, u"past the end"));
  EXPECT_FALSE(model.SetTextAAt(99, u"x"));
  EXPECT_FALSE(model.SetIcon(99, platform::ui::Image()));
  EXPECT_EQ(model.GetItemCount(), 1u);
  EXPECT_EQ(model.GetLabelAt(99), u"");
  EXPECT_EQ(model.GetCommandIdAt(99), 0);
  EXPECT_FALSE(model.IsEnabledAt(99));
  EXPECT_FALSE(model.IsVisibleAt(99));
  EXPECT_FALSE(model.ShouldRegisterAcceleratorAt(99));
  EXPECT_EQ(model.GetSubmenuModelAt(99), nullptr);
  // Has no result to compare; the call just has to return without reaching for an item.
  model.ActivatedAt(99, 0);
  // The count itself appends.
  EXPECT_TRUE(model.InsertItemAt(1, 2, u"two"));
  EXPECT_EQ(model.GetCommandIdAt(1), 2);
}

class MenuTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    // In Node.js, process inherits from its own prototype object, and that one from
    // EventEmitter.prototype, so two steps up give the emitter prototype.
    StoreEventEmitterPrototype(
        isolate(), Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
    SetGlobal("Menu", Menu::GetConstructor(isolate()));
    // Short names for the member constants, so that scripts can write m[T.item](...) and follow
    // the constants if their texts change.
    SetGlobal("T", Run(std::string("({ item: '") + std::string(kInsertItemMember) +
                       "', check: '" + std::string(kInsertCheckItemMember) + "', radio: '" +
                       std::string(kInsertRadioItemMember) + "', separator: '" +
                       std::string(kInsertSeparatorMember) + "', sub: '" +
                       std::string(kInsertSubMenuMember) + "', clear: '" +
                       std::string(kClearMember) + "', count: '" +
                       std::string(kGetItemCountMember) + "', label: '" +
                       std::string(kGetLabelAtMember) + "', checked: '" +
                       std::string(kIsItemCheckedAtMember) + "', enabled: '" +
                       std::string(kIsEnabledAtMember) + "', visible: '" +
                       std::string(kIsVisibleAtMember) + "', sublabel: '" +
                       std::string(kSetSublabelMember) + "', getSublabel: '" +
                       std::string(kGetSublabelAtMember) + "', accelerator: '" +
                       std::string(kGetAcceleratorTextAtMember) + "', index: '" +
                       std::string(kGetIndexOfCommandIdMember) + "' })"));
    // Menus that exist before the test are left out of Live() and of the check in TearDown.
    base_ = MenuViews::GetAll().size();
  }
  void TearDown() override {
    // Finds the menus by the m_ prefix, so a menu under any other global name has to be removed by
    // its test. The closing 0, here and in the scripts below, makes the result a number, so the
    // returned handle holds no menu.
    Run("for (const k of Object.keys(globalThis)) if (/^m_/.test(k)) delete globalThis[k]; 0;");
    CollectGarbage();
    EXPECT_EQ(MenuViews::GetAll().size(), base_) << "every menu was freed";
  }
  size_t Live() { return MenuViews::GetAll().size() - base_; }
  // No handle to the menu outlives the call: it would keep it alive.
  Menu* Get(std::string_view name) {
    v8::HandleScope scope(isolate());
    // The raw pointer is good only while script or a parent menu still holds the menu.
    return UnwrapNativeObject<Menu>(isolate(), Run(std::string(name)));
  }

  size_t base_ = 0;
};

TEST_F(MenuTest, SubmenuItemsKeepTheirChildAliveASharedChildIsFreedOnce) {
  Run(R"(
    globalThis.m_a = new Menu();
    globalThis.m_b = new Menu();
    {
      const child = new Menu();
      child[T.item](0, 5, 'Leaf');
      m_a[T.sub](0, 1, 'A', child);
      m_b[T.sub](0, 2, 'B', child);
    }
    0;
  )");
  CollectGarbage();
  // The three are m_a, m_b and the child, whose only script name went out of scope with its block.
  EXPECT_EQ(Live(), 3u) << "no script variable holds the child";
  // Walks of the tree reach the child through either parent.
  AppMenuModel* child = Get("m_a")->model()->GetSubmenuModelAt(0);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->GetLabelAt(0), u"Leaf");
  EXPECT_EQ(Get("m_b")->model()->GetSubmenuModelAt(0), child);
  MenuAcceleratorMap map;
  // The map is not inspected; the walk itself has to touch the child after a full collection.
  CollectMenuAccelerators(&map, Get("m_a")->model());

  // One parent lets go by clearing, the other by its end: the child goes
  // with the last of them.
  Run("m_a[T.clear](); 0;");
  CollectGarbage();
  // m_a is empty but alive, and m_b still holds the child.
  EXPECT_EQ(Live(), 3u);
  EXPECT_EQ(Get("m_b")->model()->GetSubmenuModelAt(0)->GetLabelAt(0), u"Leaf");
  Run("m_b = null; 0;");
  CollectGarbage();
  // Only m_a is left: the child went together with m_b, its last holder.
  EXPECT_EQ(Live(), 1u);
}

TEST_F(MenuTest, AMenuInsideItselfIsRefusedAndNothingInserted) {
  Run(R"(
    globalThis.m_top = new Menu();
    globalThis.m_mid = new Menu();
    globalThis.m_leaf = new Menu();
    m_top[T.sub](0, 1, 'Mid', m_mid);
    m_mid[T.sub](0, 2, 'Leaf', m_leaf);
    0;
  )");
  const std::string error = "TypeError: " + std::string(kMenuCycleError);
  // Three depths of the same mistake: a menu in itself, in its grandchild and in its child.
  for (const char* call : {"m_top[T.sub](1, 3, 'Self', m_top)", "m_leaf[T.sub](0, 3, 'Top', m_top)",
                           "m_mid[T.sub](1, 3, 'Top', m_top)"})
    EXPECT_EQ(RunExpectingError(call), error) << call;
  EXPECT_EQ(platform::binding::V8ToString(
                isolate(), Run("JSON.stringify([m_top[T.count](), m_mid[T.count](), m_leaf[T.count]()])")),
            "[1,1,0]");
  // A menu may sit in two branches; that makes no cycle.
  Run("m_top[T.sub](1, 4, 'Leaf again', m_leaf); 0;");
  // A menu in two branches records a single parent, and the later insertion replaces m_mid.
  EXPECT_EQ(Get("m_leaf")->parent(), Get("m_top")) << "the last parent";
}

TEST_F(MenuTest, BadIndicesRaiseTheRangeErrorAndChangeNothing) {
  // The second name, m_m, matches the prefix TearDown looks for; the short one does not and is
  // deleted at the end of the test.
  Run("globalThis.m = new Menu(); m[T.item](0, 1, 'One'); globalThis.m_m = m; 0;");
  const std::string error = "RangeError: " + std::string(kMenuIndexRangeError);
  // With one item, index 1 is out of range for reading and for setting texts, though an insertion
  // may use it.
  for (const char* call :
       {"m[T.item](2, 2, 'x')", "m[T.item](-1, 2, 'x')", "m[T.separator](5)",
        "m[T.label](1)", "m[T.checked](99)", "m[T.sublabel](1, 'x')", "m[T.accelerator](-1)",
        "m[T.sub](3, 2, 'x', new Menu())"})
    EXPECT_EQ(RunExpectingError(call), error) << call;
  // The count appends; a bad entry of another kind is a conversion error.
  Run("m[T.item](1, 2, 'Two'); 0;");
  // rfind with position 0 tests for a prefix: only the kind of error is fixed, not its wording.
  EXPECT_EQ(RunExpectingError("m[T.sub](2, 3, 'x', {})").rfind("TypeError: ", 0), 0u);
  // T.index takes a command id: id 2 sits at position 1, and the unknown id 7 gives -1. The count
  // of 2 shows that no refused call inserted anything.
  EXPECT_EQ(platform::binding::V8ToString(
                isolate(), Run("JSON.stringify([m[T.count](), m[T.label](1), m[T.index](2), m[T.index](7)])")),
            R"([2,"Two",1,-1])");
  Run("delete globalThis.m; 0;");
}

TEST_F(MenuTest, WithoutScriptAnswersTheMenuAnswersNo) {
  // No item methods on this object's script side at all.
  Run("globalThis.m_plain = new Menu(); m_plain[T.check](0, 1, 'Check'); 0;");
  // Unlike the bare model without a delegate, where the own flag decides, a menu whose script has
  // no answer reads as not visible and not enabled.
  EXPECT_EQ(platform::binding::V8ToString(
                isolate(), Run("JSON.stringify([m_plain[T.checked](0), m_plain[T.enabled](0), "
                               "m_plain[T.visible](0), m_plain[T.accelerator](0)])")),
            R"([false,false,false,""])");
  // Answers that throw are no answers either; the menu keeps working.
  Run(R"(
    globalThis.m_throws = new Menu();
    m_throws[T.item](0, 1, 'Item');
    m_throws[')" + std::string(kIsCommandIdEnabledMethod) + R"('] = () => { throw new Error('no'); };
    m_throws[')" + std::string(kGetAcceleratorMethod) + R"('] = () => 'Ctrl+Shift+Z';
    process.once('uncaughtException', () => {});
    0;
  )");
  // The enabled query throws and counts as false; the accelerator query after it still gets its
  // text. The one-time uncaughtException listener is there to take the single error thrown.
  EXPECT_EQ(platform::binding::V8ToString(
                isolate(), Run("JSON.stringify([m_throws[T.enabled](0), m_throws[T.accelerator](0)])")),
            R"([false,"Ctrl+Shift+Z"])");
}

}  // namespace
}  // namespace brivanel
