/*
 * Passes power changes on to script as events and answers one-off questions about idle time,
 * thermal state and power source. PowerEvents::Create makes the notification window, signs the
 * object up as three kinds of platform observer and then makes the wrapper script receives. From
 * there each observer callback turns its argument into an event name or a one-key dictionary and
 * emits it on that wrapper, while the window's messages come in through EmitPowerEvent. The query
 * functions read the platform directly and work without any PowerEvents object.
 */
#include "browser/api/power/power_monitor.h"

#include <v8.h>

#include "browser/api/power/power_monitor_names.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_scopes.h"
#include "common/node/linked_module.h"
#include "platform/binding/disposable_global.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/converter.h"

namespace brivanel {

namespace ui = platform::ui;
using platform::binding::ScriptArguments;

namespace {

ui::PowerMonitor* Monitor() { return ui::PowerMonitor::GetInstance(); }

}  // namespace

// A state beyond the table reads as "unknown", the entry at index 0, so script gets a name even
// for a value added later. State 3 gives "serious"; 5 or more, or a negative value turned huge by
// the cast, gives "unknown".
std::string_view ThermalStateName(ui::DeviceThermalState state) {
  const size_t index = static_cast<size_t>(state);
  return index < std::size(kThermalStateNames) ? kThermalStateNames[index] : kThermalStateNames[0];
}

platform::binding::WrapperInfo PowerEvents::kWrapperInfo{kPowerMonitorClassName.data()};

PowerEvents::PowerEvents() = default;

PowerEvents::~PowerEvents() {
  // The window first: no later message finds this object.
  DestroyPowerEventWindow(&window_);
  // Events already queued hold weak pointers from GetPowerEventSinkWeakPtr; cutting those here
  // keeps them from reaching an object that is partly torn down.
  weak_factory_.InvalidateWeakPtrs();
  // This also runs for an object that Create deletes when its window fails, so the three removals
  // can name an observer that was never added.
  Monitor()->RemovePowerStateObserver(this);
  Monitor()->RemovePowerSuspendObserver(this);
  Monitor()->RemovePowerThermalObserver(this);
  self_.reset();
}

// The window comes first because it is the step that can fail with an Error: at that point nothing
// is registered yet and a plain delete undoes everything.
v8::MaybeLocal<v8::Object> PowerEvents::Create(v8::Isolate* isolate) {
  auto* events = new PowerEvents();
  if (!CreatePowerEventWindow(events, &events->window_)) {
    delete events;
    ExceptionRaiser(isolate).ThrowError(kPowerWindowError);
    return {};
  }
  Monitor()->AddPowerStateObserver(events);
  Monitor()->AddPowerSuspendObserver(events);
  Monitor()->AddPowerThermalObserver(events);
  v8::Local<v8::Object> wrapper;
  if (!events->GetWrapper(isolate).ToLocal(&wrapper)) return {};
  // Without this hold the wrapper could be collected as soon as script dropped it, and events
  // would stop. Until it is set, the emitting methods see a null self_ and drop whatever arrives.
  events->self_ = std::make_unique<platform::binding::DisposableGlobal>(isolate, wrapper);
  return wrapper;
}

const char* PowerEvents::GetTypeName() { return kPowerMonitorClassName.data(); }

PowerEvents::Builder PowerEvents::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  return Builder(isolate, GetTypeName(),
                 GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kPowerMonitorClassName));
}

// Returns false, the same answer as when no listener prevented the default, if the wrapper is not
// held yet or is held no longer.
template <typename... Args>
bool PowerEvents::EmitInContext(std::string_view name, Args&&... args) {
  if (!self_ || self_->IsEmpty()) return false;
  return EmitFromNative(name, std::forward<Args>(args)...);
}

bool PowerEvents::EmitEvent(std::string_view name) { return EmitInContext(name); }

void PowerEvents::OnPowerStateChange(bool on_battery) {
  EmitEvent(on_battery ? kOnBatteryEvent : kOnMainsEvent);
}

void PowerEvents::OnSuspend() { EmitEvent(kSuspendEvent); }

void PowerEvents::OnResume() { EmitEvent(kResumeEvent); }

// The platform calls in from native code, so the isolate lock, a handle scope and the wrapper's
// own context have to be entered before the dictionary can be built. A state of 4 reaches
// listeners as {state: "critical"}.
void PowerEvents::OnThermalStateChange(ui::DeviceThermalState state) {
  if (!self_ || self_->IsEmpty()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context;
  if (!self_->Get()->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  (void)details->Set(context, platform::binding::StringToSymbol(isolate, kThermalStateKey),
                     platform::binding::StringToV8(isolate, ThermalStateName(state)));
  Emit(kThermalStateChangeEvent, v8::Local<v8::Value>(details));
}

// Takes the same steps as OnThermalStateChange, but passes the number on as it came, with no range
// check: 80 becomes {limit: 80}.
void PowerEvents::OnSpeedLimitChange(int32_t speed_limit) {
  if (!self_ || self_->IsEmpty()) return;
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  IsolateLockScope lock(isolate);
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context;
  if (!self_->Get()->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> details = v8::Object::New(isolate);
  (void)details->Set(context, platform::binding::StringToSymbol(isolate, kSpeedLimitKey),
                     v8::Integer::New(isolate, speed_limit));
  Emit(kSpeedLimitChangeEvent, v8::Local<v8::Value>(details));
}

namespace {

void CreatePowerMonitor(ScriptArguments* args) {
  v8::Local<v8::Object> object;
  // When Create comes back empty the return value stays unset, and an Error it raised is what
  // script sees.
  if (PowerEvents::Create(args->isolate()).ToLocal(&object)) args->ReturnValue(object);
}

std::string GetSystemIdleState(ExceptionRaiser raiser, int32_t idle_threshold) {
  if (idle_threshold <= 0) {
    raiser.ThrowTypeError(kIdleThresholdError);
    // The exception is already pending here; the name only gives the function something to return.
    return std::string(kIdleStateNames[static_cast<size_t>(ui::IdleState::kUnknown)]);
  }
  const size_t state = static_cast<size_t>(ui::CalculateIdleState(idle_threshold));
  // Index 3 is "unknown", the stand-by for a state the table does not cover: 1 gives "idle", 7
  // gives "unknown".
  return std::string(kIdleStateNames[state < std::size(kIdleStateNames) ? state : 3]);
}

// Uses the same name table as the thermal event, so script can compare the two texts directly.
std::string GetCurrentThermalState() {
  return std::string(ThermalStateName(Monitor()->GetCurrentThermalState()));
}

double GetSystemIdleTime() { return static_cast<double>(ui::CalculateIdleTime()); }

bool IsOnBatteryPower() { return Monitor()->IsOnBatteryPower(); }

void InitPowerEventsModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context> context, void*) {
  SetModuleFunction(exports, kCreatePowerMonitorFunction, &CreatePowerMonitor);
  SetModuleFunction(exports, kGetSystemIdleStateFunction, &GetSystemIdleState);
  SetModuleFunction(exports, kGetCurrentThermalStateFunction, &GetCurrentThermalState);
  SetModuleFunction(exports, kGetSystemIdleTimeFunction, &GetSystemIdleTime);
  SetModuleFunction(exports, kIsOnBatteryPowerFunction, &IsOnBatteryPower);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterPowerEventsModule, kPowerMonitorModule, InitPowerEventsModule)

}  // namespace brivanel
