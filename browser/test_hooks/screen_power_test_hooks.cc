/*
 * Lets end-to-end tests set up screen and power conditions that a test machine cannot produce on
 * demand. Some hooks call the Screen or PowerMonitor singleton directly, while others act one
 * layer lower, in the Windows platform layer, through its broadcasts and its testing overrides.
 * The state they change belongs to the process, not to a page or session, so it outlasts the call
 * that set it. Hooks that take ScriptArguments check their own input and throw on bad values; the
 * rest have plain signatures and leave conversion to the binding.
 */
#include "browser/test_hooks/screen_power_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/power/power_monitor_names.h"
#include "browser/api/screen/screen_names.h"
#include "common/bindings/geometry_converter.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/ui/power_monitor.h"
#include "platform/ui/screen.h"
#include "platform/win/backend.h"
#include "platform/win/power.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

namespace ui = platform::ui;
namespace win = platform::win;
using platform::binding::ScriptArguments;

// The number under `key` of `object`, when it is one.
std::optional<double> NumberOf(v8::Isolate* isolate, v8::Local<v8::Object> object,
                               std::string_view key) {
  // A property that is missing, fails to read or holds another type gives nullopt, so callers
  // treat all three alike.
  v8::Local<v8::Value> value;
  if (!object->Get(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key))
           .ToLocal(&value) ||
      !value->IsNumber())
    return std::nullopt;
  return value.As<v8::Number>()->Value();
}

// Returns false both for an absent rectangle and for one that V8ToFiniteRect refuses. SetDisplays
// treats that as an error for the bounds but as "not given" for the work area.
bool RectOf(v8::Isolate* isolate, v8::Local<v8::Object> object, std::string_view key,
            ui::Rect* out) {
  v8::Local<v8::Value> value;
  return object->Get(isolate->GetCurrentContext(), platform::binding::StringToSymbol(isolate, key))
             .ToLocal(&value) &&
         !value->IsUndefined() && V8ToFiniteRect(isolate, value, out);
}

// Builds the whole list before touching the screen, so one bad entry throws and leaves the current
// displays as they were. Each entry needs a numeric id and bounds; the other properties are
// optional and, when absent, leave what the Display constructor set.
void SetDisplays(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value) || !value->IsArray()) return args->ThrowError();
  v8::Local<v8::Array> list = value.As<v8::Array>();
  std::vector<ui::Display> displays;
  for (uint32_t i = 0; i < list->Length(); ++i) {
    v8::Local<v8::Value> element;
    if (!list->Get(isolate->GetCurrentContext(), i).ToLocal(&element) || !element->IsObject())
      return args->ThrowError();
    v8::Local<v8::Object> entry = element.As<v8::Object>();
    std::optional<double> id = NumberOf(isolate, entry, kIdKey);
    ui::Rect bounds;
    if (!id || !RectOf(isolate, entry, kBoundsKey, &bounds)) return args->ThrowError();
    ui::Display d(static_cast<int64_t>(*id), bounds);
    ui::Rect work;
    if (RectOf(isolate, entry, kWorkAreaKey, &work)) d.set_work_area(work);
    if (auto scale = NumberOf(isolate, entry, kScaleFactorKey))
      d.set_device_scale_factor(static_cast<float>(*scale));
    if (auto rotation = NumberOf(isolate, entry, kRotationKey))
      d.set_rotation(static_cast<ui::Display::Rotation>((static_cast<int>(*rotation) / 90) & 3));
    if (auto depth = NumberOf(isolate, entry, kColorDepthKey))
      d.set_color_depth(static_cast<int32_t>(*depth));
    if (auto frequency = NumberOf(isolate, entry, kDisplayFrequencyKey))
      d.set_display_frequency(static_cast<float>(*frequency));
    d.set_detected(true);
    displays.push_back(std::move(d));
  }
  // Passes the complete list in one call, so the screen is never given a half-built set.
  ui::Screen::GetScreen()->SetDisplays(std::move(displays));
}

void SetCursor(int32_t x, int32_t y) { win::SetCursorPos(x, y); }

void SetOnBattery(bool on_battery) { ui::PowerMonitor::GetInstance()->NotifyPowerState(on_battery); }
void Suspend() { ui::PowerMonitor::GetInstance()->NotifySuspend(); }
void Resume() { ui::PowerMonitor::GetInstance()->NotifyResume(); }

void SetThermalState(ScriptArguments* args) {
  uint32_t state = 0;
  // The range is checked before the cast, so no number above kCritical reaches the monitor as an
  // enum value.
  if (!args->GetNext(&state) || state > static_cast<uint32_t>(ui::DeviceThermalState::kCritical))
    return args->ThrowError();
  ui::PowerMonitor::GetInstance()->NotifyThermalState(static_cast<ui::DeviceThermalState>(state));
}

void SetSpeedLimit(int32_t limit) { ui::PowerMonitor::GetInstance()->NotifySpeedLimit(limit); }
void SetScreenLocked(bool locked) { ui::PowerMonitor::GetInstance()->SetScreenLocked(locked); }

// Unlike the Suspend and Resume hooks, this one and SessionChange enter through the Windows layer
// instead of calling PowerMonitor, and hand that layer's result back to the test.
int32_t Broadcast(uint32_t event) { return win::BroadcastPowerEvent(event); }
int32_t SessionChange(uint32_t event, uint32_t session) {
  return win::BroadcastSessionChange(event, session);
}

void SetSessionId(ScriptArguments* args) {
  // Peeks first because null has its own meaning here: it passes nullopt in place of an id. A
  // missing argument gives an empty handle, which must be tested before IsNull, and then fails in
  // GetNext and throws.
  v8::Local<v8::Value> value = args->PeekNext();
  if (!value.IsEmpty() && value->IsNull()) return win::SetSessionIdForTesting(std::nullopt);
  uint32_t id = 0;
  if (!args->GetNext(&id)) return args->ThrowError();
  win::SetSessionIdForTesting(id);
}

void FailWindowCreation(bool fail) {
  // The failure is tied to the power window's class name, so it is not requested for windows of
  // other classes.
  win::FailWindowCreationForTesting(kPowerWindowClassName, fail);
}

void NotificationWindows(ScriptArguments* args) {
  std::vector<double> handles;
  // Handles whose window no longer exists are left out. They travel as doubles because script
  // numbers are doubles, exact for integers up to 2^53.
  for (win::HWND hwnd : win::SuspendResumeWindows())
    if (win::IsWindow(hwnd)) handles.push_back(static_cast<double>(reinterpret_cast<uintptr_t>(hwnd)));
  args->Return(handles);
}

void SetLastInputAgo(uint32_t milliseconds) {
  // Unsigned arithmetic wraps just as the 32-bit tick count does, so the distance stays right even
  // when the machine started recently: at tick 1000, 5000 ms ago is 4294963296, and subtracting
  // that from 1000 gives 5000 again.
  win::SetLastInputTickForTesting(win::GetTickCount() - milliseconds);
}

bool UsesX11() {
  win::POINT point;
  // Judged by whether the window backend can answer a pointer query; the position it fills in is
  // discarded.
  return win::GetWindowBackend()->QueryPointer(&point);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kScreenSetDisplaysHook, &SetDisplays);
  SetModuleFunction(exports, kScreenSetCursorHook, &SetCursor);
  SetModuleFunction(exports, kScreenUsesX11Hook, &UsesX11);
  SetModuleFunction(exports, kPowerSetOnBatteryHook, &SetOnBattery);
  SetModuleFunction(exports, kPowerSuspendHook, &Suspend);
  SetModuleFunction(exports, kPowerResumeHook, &Resume);
  SetModuleFunction(exports, kPowerSetThermalStateHook, &SetThermalState);
  SetModuleFunction(exports, kPowerSetSpeedLimitHook, &SetSpeedLimit);
  SetModuleFunction(exports, kPowerSetScreenLockedHook, &SetScreenLocked);
  SetModuleFunction(exports, kPowerBroadcastHook, &Broadcast);
  SetModuleFunction(exports, kPowerSessionChangeHook, &SessionChange);
  SetModuleFunction(exports, kPowerSetSessionIdHook, &SetSessionId);
  SetModuleFunction(exports, kPowerFailWindowHook, &FailWindowCreation);
  SetModuleFunction(exports, kPowerWindowsHook, &NotificationWindows);
  SetModuleFunction(exports, kPowerSetLastInputAgoHook, &SetLastInputAgo);
}

}  // namespace

// Defers the work to InstallHooks, which needs the module's exports object.
void InstallScreenPowerTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the same symbol in builds without test hooks, so callers need no condition of their own.
void InstallScreenPowerTestHooks() {}
}  // namespace brivanel

#endif
