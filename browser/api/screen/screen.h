// The screen script object: the displays, the cursor, and conversions
// between screen pixels and DIP, with events for displays that come, go or
// change. It observes the process's screen; each notification becomes a
// task on the UI thread that emits the event, so listeners never run
// inside the screen's notification, and a task that runs after the object
// is gone does nothing. UI thread only.
#pragma once

#include <string>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_event.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/display.h"
#include "platform/ui/geometry.h"
#include "platform/ui/screen.h"

namespace brivanel {

class Screen : public PlatformWrappable<Screen>,
               public EventSourceMixin<Screen>,
               public platform::ui::DisplayObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new object observing the process's screen, and its wrapper; empty,
  // with an Error raised, before the application is ready or without a
  // screen.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  platform::ui::Point GetCursorScreenPoint();
  platform::ui::Display GetPrimaryDisplay();
  void GetAllDisplays(platform::binding::ScriptArguments* args);
  platform::ui::Display GetDisplayNearestPoint(const platform::ui::Point& point);
  platform::ui::Display GetDisplayMatching(const platform::ui::Rect& rect);

  // The names of the changed metrics, in the order applications get them.
  static std::vector<std::string> MetricNames(uint32_t changed_metrics);

  // DisplayObserver:
  void OnDisplaysChanged() override {}
  void OnScreenDestroying(platform::ui::Screen* screen) override;
  void OnDisplaysRemoved(const std::vector<platform::ui::Display>& removed) override;
  void OnDisplayAdded(const platform::ui::Display& added) override;
  void OnDisplayMetricsChanged(const platform::ui::Display& display,
                               uint32_t changed_metrics) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit Screen(platform::ui::Screen* screen);
  ~Screen() override;

  static void EmitDisplayEvent(platform::base::WeakPtr<Screen> self, std::string_view name,
                               platform::ui::Display display, std::vector<std::string> metrics,
                               bool with_metrics);

  platform::ui::Screen* screen_;
  platform::base::WeakPtrFactory<Screen> weak_factory_{this};
};

void RegisterScreenModule();

}  // namespace brivanel
