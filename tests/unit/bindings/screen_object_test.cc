// The screen script object's display events: posted as tasks that carry a
// weak pointer, so that an object collected while its events are queued
// is never touched (checked under the sanitizers), while a live one hears
// them in order.
#include "browser/api/screen/screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "browser/api/screen/screen_names.h"
#include "browser/app_lifecycle.h"
#include "common/bindings/names.h"
#include "common/api/event_emitter_module.h"
#include "platform/base/test_task_runner.h"
#include "platform/binding/converter.h"
#include "platform/ui/screen.h"
#include "tests/unit/bindings/script_test_environment.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;

// Each test drives its own screen_ and reads the events through a mock task runner, so it decides
// when queued events are delivered.
class ScreenObjectTest : public test::ScriptTest {
 protected:
  void SetUp() override {
    // Two steps up from process is Node's EventEmitter.prototype, which gives the screen object
    // its on method.
    StoreEventEmitterPrototype(
        isolate(), Run("Object.getPrototypeOf(Object.getPrototypeOf(process))").As<v8::Object>());
    ui::Screen::SetScreenInstance(&screen_);
    lifecycle_.emplace([](int) { return false; });
    lifecycle_->NotifyLaunchFinished({});
    // From here tasks posted to the current default runner wait in mock_ until a test runs it.
    use_mock_.emplace(mock_);
  }
  void TearDown() override {
    // Dropping the globals makes the script object collectable while screen_, the lifecycle and
    // the mock runner still exist. Tasks left over are run before the override goes.
    Run("delete globalThis.s; delete globalThis.heard; 0;");
    CollectGarbage();
    mock_->RunUntilIdle();
    use_mock_.reset();
    lifecycle_.reset();
    ui::Screen::SetScreenInstance(nullptr);
  }

  static ui::Display Make(int64_t id, int x) { return ui::Display(id, ui::Rect(x, 0, 100, 100)); }

  ui::Screen screen_;
  std::optional<AppLifecycle> lifecycle_;
  std::shared_ptr<platform::base::TestMockTimeTaskRunner> mock_ =
      std::make_shared<platform::base::TestMockTimeTaskRunner>();
  std::optional<platform::base::SingleThreadTaskRunner::CurrentDefaultHandleOverride> use_mock_;
};

TEST_F(ScreenObjectTest, CollectedWithEventsQueuedTouchesNothing) {
  screen_.SetDisplays({Make(1, 0)});
  {
    // The wrapper's handle ends with this inner scope; the fixture's scope would keep the object
    // alive for the whole test.
    v8::HandleScope scope(isolate());
    ASSERT_FALSE(Screen::Create(isolate()).IsEmpty());
  }
  // Added, removed and changed, all queued; then the object goes.
  screen_.SetDisplays({Make(2, 0)});
  // Display 2 replaces display 1, then moves from x 0 to 50.
  screen_.SetDisplays({Make(2, 50)});
  CollectGarbage();
  mock_->RunUntilIdle();
  EXPECT_EQ(screen_.GetAllDisplays().size(), 1u);
}

TEST_F(ScreenObjectTest, ALiveObjectHearsOnALaterTaskInOrder) {
  screen_.SetDisplays({Make(1, 0), Make(2, 100), Make(3, 200)});
  SetGlobal("s", Screen::Create(isolate()).ToLocalChecked());
  Run("globalThis.heard = [];"
      "for (const name of ['" + std::string(kDisplayAddedEvent) + "', '" +
      std::string(kDisplayRemovedEvent) + "', '" + std::string(kDisplayMetricsChangedEvent) +
      "']) s.on(name, (e, d, m) => heard.push(name + ' ' + d.id + (m ? ' ' + m.join('+') : '')));");
  // Display 1 moves from x 0 to 10, displays 2 and 3 disappear and 4 is new. Delivery goes
  // removed, added, changed, whatever order the listeners were added in.
  screen_.SetDisplays({Make(1, 10), Make(4, 300)});
  // Nothing is heard inside SetDisplays itself.
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("heard.join()")), "");
  mock_->RunUntilIdle();
  const std::string bounds(kBoundsKey);
  EXPECT_EQ(platform::binding::V8ToString(isolate(), Run("heard.join()")),
            std::string(kDisplayRemovedEvent) + " 2," + std::string(kDisplayRemovedEvent) + " 3," +
                std::string(kDisplayAddedEvent) + " 4," +
                std::string(kDisplayMetricsChangedEvent) + " 1 " + bounds + "+" + std::string(kWorkAreaKey));
}

}  // namespace
}  // namespace brivanel
