// The menu runner as the key path and clicks drive it: highlight moves over
// the items that show, submenus open and close with their models told,
// mnemonics choose, and every way a run ends tells the models, runs the
// chosen command after that and posts the closed callback exactly once.
#include "platform/views/menu_runner.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"

namespace platform::views {
namespace {

using ui::SimpleMenuModel;
using Log = std::vector<std::string>;

class RecordingDelegate : public SimpleMenuModel::Delegate {
 public:
  explicit RecordingDelegate(Log* log) : log_(log) {}
  bool IsCommandIdEnabled(int32_t id) const override { return !disabled.count(id); }
  bool IsCommandIdVisible(int32_t id) const override { return !hidden.count(id); }
  void ExecuteCommand(int32_t id, int32_t flags) override {
    log_->push_back("run " + std::to_string(id) + " " + std::to_string(flags));
    if (on_execute) on_execute();
  }
  std::set<int32_t> disabled, hidden;
  std::function<void()> on_execute;

 private:
  Log* log_;
};

// A model that logs its showing and closing.
class LoggingModel : public SimpleMenuModel {
 public:
  LoggingModel(Delegate* delegate, std::string name, Log* log)
      : SimpleMenuModel(delegate), name_(std::move(name)), log_(log) {}
  void MenuWillShow() override { log_->push_back(name_ + " shows"); }
  void MenuWillClose() override { log_->push_back(name_ + " closes"); }

 private:
  std::string name_;
  Log* log_;
};

class MenuRunnerTest : public ::testing::Test {
 protected:
  MenuRunnerTest() : delegate_(&log_), root_(&delegate_, "root", &log_), sub_(&delegate_, "sub", &log_) {
    root_.AddItem(1, u"&Open");
    root_.AddSeparator();
    root_.AddItem(2, u"Hidden");
    root_.AddSubMenu(3, u"&Recent", &sub_);
    root_.AddItem(4, u"&Ready");
    root_.AddItem(5, u"Save && &quit");
    sub_.AddItem(10, u"One");
    sub_.AddItem(11, u"Two");
    delegate_.hidden = {2};
  }

  std::unique_ptr<MenuRunner> Start() {
    auto runner = std::make_unique<MenuRunner>(&root_, MenuRunner::kHasMnemonics |
                                                           MenuRunner::kContextMenu,
                                               base::BindRepeating([this] { ++closed_; }));
    runner->RunMenuAt(nullptr, nullptr, ui::Rect(5, 6, 0, 0), MenuAnchorPosition::kTopLeft, 1);
    return runner;
  }
  std::optional<size_t> Highlighted(const MenuRunner& runner) {
    return runner.levels().back().highlighted;
  }
  void Flush() { base::RunLoop().RunUntilIdle(); }

  base::SingleThreadTaskExecutor executor_;
  Log log_;
  RecordingDelegate delegate_;
  LoggingModel root_, sub_;
  int closed_ = 0;
};

TEST_F(MenuRunnerTest, KeysWalkTheItemsThatShowAndOpenSubmenus) {
  auto runner = Start();
  ASSERT_TRUE(runner->IsRunning());
  EXPECT_EQ(MenuRunner::GetRunningMenus(), std::vector<MenuRunner*>{runner.get()});
  EXPECT_EQ(runner->anchor(), ui::Rect(5, 6, 0, 0));

  // Down from nothing: the first item; the separator and the hidden item
  // are passed over; Up from the first wraps to the last.
  const struct {
    uint16_t key;
    size_t highlighted;
  } steps[] = {{ui::VK_DOWN, 0}, {ui::VK_DOWN, 3}, {ui::VK_DOWN, 4}, {ui::VK_DOWN, 5},
               {ui::VK_DOWN, 0}, {ui::VK_UP, 5},   {ui::VK_UP, 4},   {ui::VK_UP, 3}};
  for (const auto& step : steps) {
    EXPECT_TRUE(runner->OnKeyPressed(step.key, 0));
    EXPECT_EQ(Highlighted(*runner), step.highlighted) << step.key;
  }
  // Right opens the highlighted submenu with its first item highlighted;
  // Left closes it again, Escape closes a submenu before the menu.
  EXPECT_TRUE(runner->OnKeyPressed(ui::VK_RIGHT, 0));
  ASSERT_EQ(runner->levels().size(), 2u);
  EXPECT_EQ(runner->levels()[1].model, &sub_);
  EXPECT_EQ(Highlighted(*runner), 0u);
  EXPECT_TRUE(runner->OnKeyPressed(ui::VK_LEFT, 0));
  EXPECT_EQ(runner->levels().size(), 1u);
  EXPECT_TRUE(runner->OnKeyPressed(ui::VK_RETURN, 0));
  EXPECT_EQ(runner->levels().size(), 2u);
  EXPECT_TRUE(runner->OnKeyPressed(ui::VK_ESCAPE, 0));
  EXPECT_TRUE(runner->IsRunning());
  EXPECT_TRUE(runner->OnKeyPressed(ui::VK_ESCAPE, 0));
  EXPECT_FALSE(runner->IsRunning());
  EXPECT_EQ(log_, (Log{"root shows", "sub shows", "sub closes", "sub shows", "sub closes",
                       "root closes"}));
  EXPECT_TRUE(MenuRunner::GetRunningMenus().empty());
  EXPECT_EQ(closed_, 0) << "posted, not run at once";
  Flush();
  EXPECT_EQ(closed_, 1);
}

TEST_F(MenuRunnerTest, MnemonicsAndClicksChooseAfterTheMenuClosed) {
  struct Case {
    const char* name;
    std::function<void(MenuRunner*)> act;
    Log log;
  };
  const Case cases[] = {
      {"a unique mnemonic chooses",
       [](MenuRunner* r) { r->OnKeyPressed(ui::VK_O, 0); },
       {"root shows", "root closes", "run 1 0"}},
      {"one mnemonic of two moves the highlight, Enter chooses",
       [](MenuRunner* r) {
         r->OnKeyPressed(ui::VK_R, 0);
         r->OnKeyPressed(ui::VK_R, 0);
         r->OnKeyPressed(ui::VK_RETURN, 0);
       },
       {"root shows", "root closes", "run 4 0"}},
      {"a doubled ampersand is no mnemonic",
       [](MenuRunner* r) { r->OnKeyPressed(ui::VK_Q, 0); },
       {"root shows", "root closes", "run 5 0"}},
      {"a click in a submenu closes both, deepest first",
       [](MenuRunner* r) {
         r->ClickItem(0, 3, 0);
         r->ClickItem(1, 1, ui::EF_LEFT_MOUSE_BUTTON);
       },
       {"root shows", "sub shows", "sub closes", "root closes", "run 11 2048"}},
      {"disabled, hidden and separator items take no click",
       [this](MenuRunner* r) {
         delegate_.disabled = {1};
         EXPECT_FALSE(r->ClickItem(0, 0, 0));
         EXPECT_FALSE(r->ClickItem(0, 1, 0));
         EXPECT_FALSE(r->ClickItem(0, 2, 0));
         EXPECT_FALSE(r->ClickItem(0, 99, 0));
         r->OnKeyPressed(ui::VK_O, 0);
         EXPECT_TRUE(r->IsRunning()) << "the mnemonic's item is disabled";
         delegate_.disabled.clear();
         r->Cancel();
       },
       {"root shows", "root closes"}},
  };
  for (const Case& c : cases) {
    log_.clear();
    closed_ = 0;
    auto runner = Start();
    c.act(runner.get());
    EXPECT_FALSE(runner->IsRunning()) << c.name;
    EXPECT_EQ(log_, c.log) << c.name;
    Flush();
    EXPECT_EQ(closed_, 1) << c.name;
  }
}

TEST_F(MenuRunnerTest, RunnerDestroyedByTheCommandOrWhileOpen) {
  // The chosen command destroys the runner: the close is done already and
  // its callback still runs, once.
  std::unique_ptr<MenuRunner> runner = Start();
  delegate_.on_execute = [&] { runner.reset(); };
  EXPECT_TRUE(runner->ClickItem(0, 0, 0));
  EXPECT_EQ(runner, nullptr);
  delegate_.on_execute = nullptr;
  Flush();
  EXPECT_EQ(closed_, 1);

  // Destroyed while a submenu is open: both models hear it, nothing runs.
  log_.clear();
  runner = Start();
  runner->ClickItem(0, 3, 0);
  runner.reset();
  EXPECT_EQ(log_, (Log{"root shows", "sub shows", "sub closes", "root closes"}));
  EXPECT_TRUE(MenuRunner::GetRunningMenus().empty());
  Flush();
  EXPECT_EQ(closed_, 2);
}

TEST(MenuMnemonicTest, Labels) {
  const struct {
    std::u16string label;
    std::optional<char16_t> mnemonic;
  } cases[] = {{u"&File", u'f'}, {u"E&xit", u'x'}, {u"A && B", std::nullopt},
               {u"&&&Edit", u'e'}, {u"Trailing&", std::nullopt}, {u"", std::nullopt}};
  for (const auto& c : cases)
    EXPECT_EQ(MenuRunner::MnemonicOf(c.label), c.mnemonic) << std::string(c.label.begin(), c.label.end());
}

}  // namespace
}  // namespace platform::views
