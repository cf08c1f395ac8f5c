// Notification-area icons below the script object: the observer walk, the
// shell's record of each icon, the window's callback messages turned into
// notifications after the message returns, hover tracking on mock time,
// and texts cut for the shell's fixed fields where a character ends.
#include "browser/ui/tray_icon.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "browser/ui/tray_icon_win.h"
#include "browser/win/taskbar_controller.h"
#include "platform/base/strings.h"
#include "platform/base/test_task_runner.h"
#include "platform/win/notify_icon.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace win = platform::win;
namespace base = platform::base;
using platform::ui::Point;
using platform::ui::Rect;

class Recorder : public TrayIconObserver {
 public:
  explicit Recorder(std::vector<std::string>* log, std::string tag = "")
      : log_(log), tag_(std::move(tag)) {}
  void OnClicked(const Rect&, const Point& cursor, ModifierFlags modifiers) override {
    Add("click " + std::to_string(cursor.x) + "," + std::to_string(cursor.y) + " " +
        std::to_string(modifiers));
    if (on_click) on_click();
  }
  void OnRightClicked(const Rect&, ModifierFlags) override { Add("right"); }
  void OnMouseEntered(const Point&, ModifierFlags) override { Add("entered"); }
  void OnMouseExited(const Point&, ModifierFlags) override { Add("left"); }
  void OnMouseMoved(const Point&, ModifierFlags) override { Add("moved"); }
  void OnBalloonShow() override { Add("balloon"); }
  std::function<void()> on_click;

 private:
  void Add(const std::string& what) { log_->push_back(tag_ + what); }
  std::vector<std::string>* log_;
  std::string tag_;
};

// Only the base's walk: the virtual operations do nothing.
class BareIcon : public TrayIconBase {
 public:
  void SetImage(win::HICON) override {}
  void SetPressedImage(win::HICON) override {}
  void SetToolTip(const std::string&) override {}
  void DisplayBalloon(const BalloonOptions&) override {}
  void RemoveBalloon() override {}
  void Focus() override {}
  void PopUpContextMenu(const Point&, base::WeakPtr<AppMenuModel>) override {}
  void CloseContextMenu() override {}
  void SetContextMenu(AppMenuModel*) override {}
  Rect GetBounds() override { return Rect(); }
};

TEST(TrayIconBaseTest, WalkTellsLateObserversAndStopsWithTheIcon) {
  std::vector<std::string> log;
  auto icon = std::make_unique<BareIcon>();
  Recorder first(&log, "1 "), late(&log, "late "), last(&log, "3 ");
  first.on_click = [&] { icon->AddObserver(&late); };
  icon->AddObserver(&first);
  icon->AddObserver(&first);  // refused
  icon->AddObserver(&last);
  icon->NotifyClicked(Rect(), Point{1, 2}, kTrayModifierShift);
  EXPECT_EQ(log, (std::vector<std::string>{"1 click 1,2 2", "3 click 1,2 2", "late click 1,2 2"}));

  // An observer that destroys the icon: the ones after it are not told.
  log.clear();
  first.on_click = [&] { icon.reset(); };
  icon->NotifyClicked(Rect(), Point{0, 0}, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"1 click 0,0 0"}));
  EXPECT_EQ(icon, nullptr);

  const BalloonOptions defaults;
  EXPECT_EQ(defaults.icon_kind, BalloonIconKind::kCustom);
  EXPECT_TRUE(defaults.large_icon);
  EXPECT_FALSE(defaults.no_sound);
  EXPECT_FALSE(defaults.respect_quiet_time);
}

class ShellNotifyIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTesting();
    win::SetCursorPos(500, 500);
  }
  void TearDown() override {
    TrayMessageWindow::DestroyForTesting();
    runner_->ClearPendingTasks();
    win::ResetForTesting();
  }
  // The shell's callback message for `icon`, as the user's pointer makes it.
  void Send(ShellNotifyIcon* icon, win::UINT event) {
    win::SendMessageW(TrayMessageWindow::Get()->hwnd(), TrayMessageWindow::kCallbackMessage,
                      icon->icon_id(), event);
  }
  std::unique_ptr<ShellNotifyIcon> Make(std::optional<win::GUID> guid = std::nullopt) {
    return TrayMessageWindow::Get()->CreateNotifyIcon(guid);
  }
  void Place(ShellNotifyIcon* icon, win::LONG x) {
    win::SetNotifyIconRectForTesting(TrayMessageWindow::Get()->hwnd(), icon->icon_id(),
                                     win::RECT{x, 1000, x + 32, 1032});
  }

  std::shared_ptr<base::TestMockTimeTaskRunner> runner_ =
      std::make_shared<base::TestMockTimeTaskRunner>();
  base::SingleThreadTaskRunner::CurrentDefaultHandleOverride use_mock_{runner_};
};

TEST_F(ShellNotifyIconTest, IdsRecordsAndTaskbarRecreation) {
  auto a = Make(), b = Make(), c = Make();
  EXPECT_EQ(std::vector<win::UINT>({a->icon_id(), b->icon_id(), c->icon_id()}),
            std::vector<win::UINT>({3, 4, 5}));
  b.reset();
  EXPECT_EQ(Make()->icon_id(), 6u);

  // The shell keeps its own copy of the image; a re-made taskbar brings
  // back the image, not the tip.
  win::HICON image = win::CreateIconForTesting();
  a->SetImage(image);
  win::DestroyIcon(image);
  a->SetToolTip("tip");
  win::HWND hwnd = TrayMessageWindow::Get()->hwnd();
  ASSERT_TRUE(win::FindNotifyIconForTesting(hwnd, a->icon_id()));
  EXPECT_EQ(win::FindNotifyIconForTesting(hwnd, a->icon_id())->tip, u"tip");
  win::RecreateTaskbarForTesting();
  auto back = win::FindNotifyIconForTesting(hwnd, a->icon_id());
  ASSERT_TRUE(back);
  EXPECT_NE(back->icon, nullptr);
  EXPECT_EQ(back->tip, u"");
  EXPECT_TRUE(win::FindNotifyIconForTesting(hwnd, c->icon_id()));

  // Shell failures are only logged: the icon keeps its state.
  win::SetNotifyIconFailureForTesting(true);
  a->SetToolTip("lost");
  win::SetNotifyIconFailureForTesting(false);
  EXPECT_EQ(win::FindNotifyIconForTesting(hwnd, a->icon_id())->tip, u"");

  // Ids and GUIDs name icons to the shell; a GUID icon by its GUID alone.
  const win::GUID guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  auto named = Make(guid);
  EXPECT_TRUE(named->has_guid());
  auto twin = Make(guid);  // made, with a warning; the shell refuses its add
  EXPECT_FALSE(win::FindNotifyIconForTesting(hwnd, twin->icon_id()));
  a.reset();
  c.reset();
  named.reset();
  twin.reset();
  EXPECT_TRUE(win::GetNotifyIconsForTesting().empty());
  EXPECT_EQ(win::LiveIconCount(), 0u) << "the shell's copies went with their icons";
}

TEST_F(ShellNotifyIconTest, NotificationsRunAfterTheMessage) {
  std::vector<std::string> log;
  Recorder recorder(&log);
  auto icon = Make();
  icon->AddObserver(&recorder);
  Place(icon.get(), 100);
  win::SetCursorPos(110, 1010);
  win::SetKeyStateForTesting(win::VK_CONTROL, true);
  win::SetKeyStateForTesting(win::VK_RWIN, true);
  Send(icon.get(), win::WM_LBUTTONDOWN);
  win::SetKeyStateForTesting(win::VK_CONTROL, false);
  win::SetKeyStateForTesting(win::VK_RWIN, false);
  Send(icon.get(), win::WM_LBUTTONUP);
  Send(icon.get(), win::WM_RBUTTONDOWN);
  EXPECT_TRUE(log.empty()) << "nothing inside the window message";
  // Gone before its task runs: nothing.
  auto gone = Make();
  gone->AddObserver(&recorder);
  Send(gone.get(), win::WM_RBUTTONDOWN);
  gone.reset();
  runner_->RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"click 110,1010 20", "right"}));
}

TEST_F(ShellNotifyIconTest, HoverOnMockTime) {
  std::vector<std::string> log;
  Recorder ra(&log, "a "), rb(&log, "b ");
  auto a = Make(), b = Make();
  a->AddObserver(&ra);
  b->AddObserver(&rb);
  Place(a.get(), 100);
  Place(b.get(), 140);
  TrayHoverTracker* tracker = TrayMessageWindow::Get()->hover_tracker();

  // A move outside the icon's bounds changes nothing.
  Send(a.get(), win::WM_MOUSEMOVE);
  runner_->RunUntilIdle();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(tracker->IsHovering());

  win::SetCursorPos(110, 1010);
  Send(a.get(), win::WM_MOUSEMOVE);
  Send(a.get(), win::WM_MOUSEMOVE);
  // The tasks read the cursor when they run.
  runner_->RunUntilIdle();
  win::SetCursorPos(150, 1010);
  Send(b.get(), win::WM_MOUSEMOVE);
  runner_->RunUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"a entered", "a moved", "a moved", "a left",
                                            "b entered", "b moved"}));
  log.clear();

  // Away: left at the next check, not before.
  win::SetCursorPos(500, 500);
  runner_->FastForwardBy(TrayHoverTracker::kCheckPeriod - base::TimeDelta::FromMilliseconds(1));
  EXPECT_TRUE(log.empty());
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1));
  EXPECT_EQ(log, (std::vector<std::string>{"b left"}));
  EXPECT_FALSE(tracker->IsHovering());
  log.clear();

  // Destroyed while hovered: the timer stops, no left arrives.
  win::SetCursorPos(110, 1010);
  Send(a.get(), win::WM_MOUSEMOVE);
  runner_->RunUntilIdle();
  log.clear();
  a.reset();
  EXPECT_FALSE(tracker->IsHovering());
  runner_->FastForwardBy(base::TimeDelta::FromMilliseconds(1000));
  EXPECT_TRUE(log.empty());
}

TEST(TruncateAtCodePointTest, CutsNeverSplitAPair) {
  const std::u16string pair = u"\U0001F600";
  struct Case {
    std::u16string text;
    size_t max;
    size_t kept;
  } cases[] = {
      {u"abc", 5, 3},
      {u"abc", 3, 3},
      {u"abcdef", 4, 4},
      {u"abc" + pair, 4, 3},   // the high half would be last: dropped with its pair
      {u"abc" + pair, 5, 5},   // the whole pair fits
      {u"ab" + pair + u"c", 4, 4},
      {pair, 1, 0},
      {u"a\xDC00" u"bc", 2, 2},  // a lone low half is left as it is
  };
  for (const Case& c : cases)
    EXPECT_EQ(base::TruncateUTF16AtCodePoint(c.text, c.max).size(), c.kept)
        << base::UTF16ToUTF8(c.text) << " " << c.max;
}

TEST(TruncateAtCodePointTest, ThumbnailTooltipsKeepPairsWhole) {
  win::ResetForTesting();
  win::WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof(window_class);
  window_class.lpfnWndProc = &win::DefWindowProcW;
  window_class.lpszClassName = u"TipTest";
  ASSERT_TRUE(win::RegisterClassExW(&window_class));
  win::HWND hwnd = win::CreateWindowExW(0, u"TipTest", nullptr, win::WS_OVERLAPPEDWINDOW, 0, 0,
                                        100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(hwnd);
  TaskbarController controller;
  ThumbnailToolbarButton button;
  button.tooltip = std::string(258, 'a') + "\xF0\x9F\x98\x80";  // the pair at units 258 and 259
  controller.SetThumbnailButtonsForTesting(hwnd, {button});
  win::TaskbarButtonState state;
  ASSERT_TRUE(win::GetTaskbarButtonForTesting(hwnd, &state));
  ASSERT_FALSE(state.buttons.empty());
  EXPECT_EQ(state.buttons[0].tooltip, std::u16string(258, u'a'));
  win::DestroyWindow(hwnd);
  win::ResetForTesting();
}

}  // namespace
}  // namespace brivanel
