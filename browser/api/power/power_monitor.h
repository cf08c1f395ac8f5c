// The power-events script object: the power source, suspend and resume,
// thermal state and speed limit from the platform's power monitor, and
// suspend, resume, lock and unlock from its own notification window. It
// keeps its own wrapper, so it lives until the process ends; should it go
// earlier, its window goes first and its queued events are dropped.
#pragma once

#include <memory>
#include <string_view>

#include <v8-forward.h>

#include "browser/win/power_event_window.h"
#include "common/bindings/bound_method.h"
#include "common/bindings/script_event.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/power_monitor.h"

namespace platform::binding {
class DisposableGlobal;
}

namespace brivanel {

class PowerEvents : public PlatformWrappable<PowerEvents>,
                    public EventSourceMixin<PowerEvents>,
                    public platform::ui::PowerStateObserver,
                    public platform::ui::PowerSuspendObserver,
                    public platform::ui::PowerThermalObserver,
                    public PowerEventSink {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // A new object and its wrapper; empty, with an Error raised and no
  // object left, when its notification window cannot be created.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate);

  const char* GetTypeName() override;

  // Emits `name` without arguments; true when a listener prevented the
  // default.
  bool EmitEvent(std::string_view name);

  const PowerEventWindowHandles& window() const { return window_; }

  // PowerStateObserver, PowerSuspendObserver, PowerThermalObserver:
  void OnPowerStateChange(bool on_battery) override;
  void OnSuspend() override;
  void OnResume() override;
  void OnThermalStateChange(platform::ui::DeviceThermalState state) override;
  void OnSpeedLimitChange(int32_t speed_limit) override;

  // PowerEventSink:
  void EmitPowerEvent(std::string_view name) override { EmitEvent(name); }
  platform::base::WeakPtr<PowerEventSink> GetPowerEventSinkWeakPtr() override {
    return weak_factory_.GetWeakPtr();
  }

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  PowerEvents();
  ~PowerEvents() override;

  template <typename... Args>
  bool EmitInContext(std::string_view name, Args&&... args);

  // The strong hold on the wrapper, let go before the isolate goes.
  std::unique_ptr<platform::binding::DisposableGlobal> self_;
  PowerEventWindowHandles window_;
  platform::base::WeakPtrFactory<PowerEvents> weak_factory_{this};
};

std::string_view ThermalStateName(platform::ui::DeviceThermalState state);

void RegisterPowerEventsModule();

}  // namespace brivanel
