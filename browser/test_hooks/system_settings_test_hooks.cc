/*
 * Gives end-to-end tests script functions that replace the Windows settings the browser sees, send
 * a system message, and read back a few results. InstallSystemSettingsTestHooks registers
 * InstallHooks, which later binds the functions to names on the module's exports object. Functions
 * with plain C++ parameters are bound as they are, while those that must tell null from a value
 * take ScriptArguments and check the types themselves. Nothing is stored here: settings go
 * straight to the platform layer's test setters. Without BRIVANEL_TEST_HOOKS the installer is an
 * empty function, so its callers need no condition.
 */
#include "browser/test_hooks/system_settings_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <optional>
#include <string>

#include <v8.h>

#include "browser/test_hooks/system_settings_test_hook_names.h"
#include "common/api/system_settings_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/binding/arguments.h"
#include "platform/content/desktop_capture.h"
#include "platform/content/desktop_streams_registry.h"
#include "platform/ui/screen.h"
#include "platform/win/shim.h"
#include "platform/win/system_settings.h"

namespace brivanel {
namespace {

namespace win = platform::win;
using platform::binding::ScriptArguments;

// A number, or null for none.
bool TakeOptionalNumber(ScriptArguments* args, std::optional<double>* out) {
  v8::Local<v8::Value> value;
  if (!args->TakeNext(&value)) return false;
  // Null succeeds and leaves *out untouched, so the caller must pass in an empty optional. A
  // missing argument is a failure, not a null.
  if (value->IsNull()) return true;
  if (!value->IsNumber()) return false;
  *out = value.As<v8::Number>()->Value();
  return true;
}

// A COLORREF keeps red in its low byte: 255 sets pure red and 16711680 (0xFF0000) pure blue.
void SetSystemColor(int32_t index, double colorref) {
  win::SetSysColorForTesting(index, static_cast<win::COLORREF>(colorref));
}

// The colour travels as a double because a DWORD with its top bit set, such as 0xC4000000, does
// not fit a signed 32-bit integer. Null passes nullopt to the setter.
void SetColorizationColor(ScriptArguments* args) {
  std::optional<double> colour;
  if (!TakeOptionalNumber(args, &colour)) return args->ThrowError();
  win::SetColorizationColorForTesting(colour ? std::optional<win::DWORD>(static_cast<win::DWORD>(*colour))
                                             : std::nullopt);
}

void SetClientAreaAnimation(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  // The type is checked before the setter runs, so a bad argument throws and changes nothing.
  // Null, true and false remain three separate cases.
  if (!args->TakeNext(&value) || !(value->IsNull() || value->IsBoolean())) return args->ThrowError();
  win::SetClientAreaAnimationForTesting(value->IsNull() ? std::nullopt
                                                        : std::optional<bool>(value->IsTrue()));
}

void SetRemoteSession(bool remote) { win::SetSystemMetricForTesting(win::SM_REMOTESESSION, remote); }

void SetDeviceAccess(int32_t device_class, int32_t status_or_failure) {
  win::SetDeviceAccessStatusForTesting(device_class, status_or_failure);
}

// lParam is fixed at 0, so a message that carries its detail there, such as the section name of
// WM_SETTINGCHANGE, arrives without it.
int32_t BroadcastSystemMessage(uint32_t message, double w_param) {
  return win::BroadcastSystemMessageForTesting(message, static_cast<win::WPARAM>(w_param), 0);
}

void FailSystemSettingsWindow(bool fail) {
  win::FailWindowCreationForTesting(kSystemSettingsWindowClassName, fail);
}

bool SystemSettingsHasWindow() {
  // The temporary string gives FindWindowW a null-terminated name and lives until the call
  // returns. The null title matches a window of that class whatever its title.
  return win::FindWindowW(std::u16string(kSystemSettingsWindowClassName).c_str(), nullptr) != nullptr;
}

void SetReducedTransparency(bool reduced) {
  platform::ui::NativeTheme::SetSystemReducedTransparency(reduced);
}

platform::base::Value DesktopStream(std::string id) {
  const std::optional<platform::content::DesktopStream> stream =
      platform::content::DesktopStreamsRegistry::GetInstance()->PeekStream(id);
  // An id the registry does not know gives an empty value rather than an error, so a test can
  // check that a stream is absent.
  if (!stream) return platform::base::Value();
  platform::base::Value::Dict record;
  record.Set(kStreamSourceTypeKey, static_cast<int>(stream->source.type));
  record.Set(kStreamSourceProcessIdKey, stream->source.render_process_id);
  record.Set(kStreamSourceFrameIdKey, stream->source.render_frame_id);
  record.Set(kStreamProcessIdKey, stream->render_process_id);
  record.Set(kStreamFrameIdKey, stream->render_frame_id);
  record.Set(kStreamOriginKey, stream->origin);
  record.Set(kStreamTypeKey, static_cast<int>(stream->type));
  return platform::base::Value(std::move(record));
}

// Kind 0 selects the screen capturer; any other number, negative ones included, selects the window
// capturer.
void SetCapturerUnavailable(int32_t kind, bool unavailable) {
  platform::content::SetCapturerUnavailableForTesting(
      kind == 0 ? platform::content::DesktopCapturer::Kind::kScreen
                : platform::content::DesktopCapturer::Kind::kWindow,
      unavailable);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSetCapturerUnavailableHook, &SetCapturerUnavailable);
  SetModuleFunction(exports, kDesktopStreamHook, &DesktopStream);
  SetModuleFunction(exports, kSetSystemColorHook, &SetSystemColor);
  SetModuleFunction(exports, kSetColorizationColorHook, &SetColorizationColor);
  SetModuleFunction(exports, kSetClientAreaAnimationHook, &SetClientAreaAnimation);
  SetModuleFunction(exports, kSetRemoteSessionHook, &SetRemoteSession);
  SetModuleFunction(exports, kSetDeviceAccessHook, &SetDeviceAccess);
  SetModuleFunction(exports, kBroadcastSystemMessageHook, &BroadcastSystemMessage);
  SetModuleFunction(exports, kFailSystemSettingsWindowHook, &FailSystemSettingsWindow);
  SetModuleFunction(exports, kSystemSettingsHasWindowHook, &SystemSettingsHasWindow);
  SetModuleFunction(exports, kSetReducedTransparencyHook, &SetReducedTransparency);
}

}  // namespace

// Only hands over the function's address; no hook exists on an exports object until InstallHooks
// is called with it.
void InstallSystemSettingsTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallSystemSettingsTestHooks() {}
}  // namespace brivanel

#endif
