// A page window's unresponsive and responsive events as a user meets them:
// a real page window over a scripted renderer that can hang, the close
// button pressed through the native window, and every timer (the window's
// report and the page's hang watch) on mock time, so each event's moment
// is exact.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <v8.h>

#include "browser/api/window/page_window.h"
#include "browser/api/window/page_window_names.h"
#include "browser/api/window/top_level_window.h"
#include "browser/api/window/top_level_window_names.h"
#include "browser/api/page/web_page_delegate_names.h"
#include "browser/app_lifecycle.h"
#include "browser/ui/names.h"
#include "platform/base/test_task_runner.h"
#include "platform/content/content_paths.h"
#include "platform/ui/input_event.h"
#include "platform/ui/screen.h"
#include "platform/win/drivers.h"
#include "platform/win/shim.h"
#include "tests/unit/bindings/scripted_page_test.h"

namespace brivanel {
namespace {

using platform::base::TimeDelta;

std::string Key(std::string_view key) { return "'" + std::string(key) + "'"; }

class PageWindowUnresponsiveTest : public test::ScriptedPageTest {
 protected:
  void SetUp() override {
    test::ScriptedPageTest::SetUp();
    platform::win::ResetForTesting();
    platform::ui::Screen::SetScreenInstance(&screen_);
    platform::base::PathService::Override(platform::content::DIR_USER_DATA, user_data_.GetPath());
    lifecycle_.emplace([](int) { return false; });
    lifecycle_->NotifyLaunchFinished({});
    // The page-window script module's class chain, bare: window members and
    // events on a page window.
    SetGlobal("PageWindow", PageWindow::GetConstructorTemplate(isolate())
                                ->GetFunction(context())
                                .ToLocalChecked());
    SetGlobal("BaseWindow", TopLevelWindow::GetConstructorTemplate(isolate())
                                ->GetFunction(context())
                                .ToLocalChecked());
    Run("Object.setPrototypeOf(BaseWindow.prototype,"
        "    Object.getPrototypeOf(Object.getPrototypeOf(process)));"
        "Object.setPrototypeOf(PageWindow.prototype, BaseWindow.prototype);");
  }
  void TearDown() override {
    lifecycle_.reset();
    platform::base::PathService::RemoveOverrideForTests(platform::content::DIR_USER_DATA);
    platform::ui::Screen::SetScreenInstance(nullptr);
    test::ScriptedPageTest::TearDown();
    platform::win::ResetForTesting();
  }

  // A shown page window whose page has loaded a document with a
  // before-unload handler; its wrapper in `win`, the window's hang events
  // with their mock-time moments in `heard`. Time starts at 0 here.
  PageWindow* LoadedWindow() {
    platform::content::DocumentScript script;
    script.before_unload_handler = true;
    renderers_.SetScript(kMain, script);
    Run("globalThis.win = new PageWindow({" + Key(kShowOption) + ": true, " +
        Key(kWebPreferencesOption) + ": {" + Key(kPartitionOption) + ": 'unresponsive-test'}});");
    auto* window = UnwrapNativeObject<PageWindow>(isolate(), Run("win"));
    CHECK(window && window->page());
    WebPage* page = window->page();
    SetGlobal("page", page->GetOrCreateWrapper(isolate()).ToLocalChecked());
    platform::base::RunLoop loop;
    SetQuitGlobal(&loop);
    Run("page.once(" + Key(kPageStopLoadingEvent) + ", () => quit());");
    CHECK(LoadUrlInPage(page->web_contents(), page, kMain, {}));
    loop.Run();

    mock_ = std::make_shared<platform::base::TestMockTimeTaskRunner>();
    use_mock_.emplace(mock_);
    start_ = mock_->NowTicks();
    SetGlobal("now", v8::Function::New(
                         context(),
                         [](const v8::FunctionCallbackInfo<v8::Value>& info) {
                           auto* self = static_cast<PageWindowUnresponsiveTest*>(
                               info.Data().As<v8::External>()->Value());
                           info.GetReturnValue().Set(static_cast<double>(
                               (self->mock_->NowTicks() - self->start_).InMilliseconds()));
                         },
                         v8::External::New(isolate(), this))
                         .ToLocalChecked());
    // The page-window script module keeps a page whose handlers said no.
    Run("page.on(" + Key(kPageBeforeUnloadAnswerEvent) +
        ", (e, proceed) => { if (!proceed) e.preventDefault(); });"
        "globalThis.heard = [];"
        "for (const name of [" + Key(kWindowUnresponsiveEvent) + ", " +
        Key(kWindowResponsiveEvent) + "])"
        "  win.on(name, () => heard.push(name + '@' + now()));");
    return window;
  }

  // Runs what is due up to `ms` after the start, in order: mock-time tasks
  // at their moments, and what they hand the real loop right after each.
  void AdvanceTo(int64_t ms) {
    const platform::base::TimeTicks end = start_ + TimeDelta::FromMilliseconds(ms);
    for (;;) {
      RunUntilIdle();
      mock_->RunUntilIdle();
      RunUntilIdle();
      TimeDelta next = std::min(mock_->NextPendingTaskDelay(), end - mock_->NowTicks());
      if (next <= TimeDelta()) break;
      mock_->FastForwardBy(next);
    }
  }

  // Ends the window on mock time and lets its posted ends run (the
  // answers still held go to a page already gone), then the real loop
  // again.
  void Finish(PageWindow* window) {
    if (!window->host_window()->IsClosed()) window->CloseImmediately();
    for (int i = 0; i < 3; ++i) {
      RunUntilIdle();
      mock_->RunUntilIdle();
      if (i == 0) renderers_.ReleaseHeld();
    }
    use_mock_.reset();
    renderers_.SetHung(false);
  }

  std::string Heard() { return platform::binding::V8ToString(isolate(), Run("heard.join()")); }

  static constexpr char kMain[] = "data:text/html,hangs";
  platform::ui::Screen screen_;
  std::optional<AppLifecycle> lifecycle_;
  std::shared_ptr<platform::base::TestMockTimeTaskRunner> mock_;
  std::optional<platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride> use_mock_;
  platform::base::TimeTicks start_;
};

TEST_F(PageWindowUnresponsiveTest, ReportsFollowTheCloseClickAndTheHangNotice) {
  const std::string unresponsive(kWindowUnresponsiveEvent), responsive(kWindowResponsiveEvent);
  const int64_t click = kCloseUnresponsiveDelayMs, hang = kHangUnresponsiveDelayMs;
  enum Action { kClick, kKey, kAnswer, kDisable };
  struct Step {
    int64_t at;
    Action action;
  };
  const struct {
    const char* name;
    int64_t hang_timeout;
    std::vector<Step> steps;
    std::string heard;  // by the end, twice the close delay
  } cases[] = {
      // The click's report comes first; the hang notice that follows
      // arms a report of its own.
      {"click on a hung page", click + 3000, {{0, kClick}},
       unresponsive + "@" + std::to_string(click) + "," + unresponsive + "@" +
           std::to_string(click + 3000 + hang)},
      // A second click leaves the first click's deadline alone.
      {"two clicks", 3 * click, {{0, kClick}, {click - 1000, kClick}},
       unresponsive + "@" + std::to_string(click)},
      // A hang notice while the click's report waits changes nothing; the
      // renderer's answer cancels that report.
      {"click, hang, answer", 1000, {{0, kClick}, {2000, kAnswer}}, responsive + "@2000"},
      // Without a click the hang notice alone reports, 50 ms later.
      {"hung key", 1000, {{0, kKey}, {1500, kAnswer}},
       unresponsive + "@" + std::to_string(1000 + hang) + "," + responsive + "@1500"},
      {"hung key answered in time", 1000, {{0, kKey}, {1000 + hang - 10, kAnswer}},
       responsive + "@" + std::to_string(1000 + hang - 10)},
      // A window disabled meanwhile (a modal child up) reports nothing.
      {"click, then disabled", 3 * click, {{0, kClick}, {1000, kDisable}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    renderers_.SetHung(true);
    renderers_.SetBeforeUnloadProceed(false);
    PageWindow* window = LoadedWindow();
    window->page()->web_contents()->SetHangTimeout(TimeDelta::FromMilliseconds(c.hang_timeout));
    window->page()->web_contents()->SetHangClockForTesting(mock_->GetMockTickClock());
    for (const Step& step : c.steps) {
      AdvanceTo(step.at);
      switch (step.action) {
        case kClick:
          ASSERT_TRUE(platform::win::drivers::Close(window->host_window()->GetAcceleratedWidget()));
          break;
        case kKey: {
          platform::ui::NativeKeyboardEvent key;
          key.set_type(platform::ui::InputEvent::kRawKeyDown);
          window->page()->web_contents()->ForwardKeyboardEvent(key);
          break;
        }
        case kAnswer:
          renderers_.ReleaseHeld();
          break;
        case kDisable:
          Run("win." + std::string(kWindowSetEnabledMember) + "(false);");
          break;
      }
    }
    AdvanceTo(2 * click);
    EXPECT_EQ(Heard(), c.heard);
    // Whatever the page answered, it kept its window.
    EXPECT_FALSE(window->host_window()->IsClosed());
    Finish(window);
  }
}

}  // namespace
}  // namespace brivanel
