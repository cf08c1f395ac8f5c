/*
 * Exposes to scripts the testing switches of the encryption library and the events recorded by the
 * wake lock. Installing only hands InstallHooks to the test-hook module; the functions become
 * reachable once that callback is given an exports object to fill. They keep no state here: each
 * call goes straight to the platform library. A build without test hooks gets an installer with an
 * empty body, so its callers need no build condition.
 */
#include "browser/test_hooks/secure_storage_power_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <optional>

#include <v8.h>

#include "browser/api/system/safe_storage_names.h"
#include "browser/api/system/sleep_blocker_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "platform/base/file_util.h"
#include "platform/binding/arguments.h"
#include "platform/content/wake_lock.h"
#include "platform/os_crypt/os_crypt.h"

namespace brivanel {
namespace {

using platform::binding::ScriptArguments;

// (true | false | null)
void SetAvailable(ScriptArguments* args) {
  v8::Local<v8::Value> value;
  // Null is a request of its own and passes an empty optional, so true, false and null arrive as
  // three distinct values. A missing argument or another type, such as 1 or 'true', throws.
  if (!args->TakeNext(&value) || !(value->IsBoolean() || value->IsNull()))
    return args->ThrowError();
  platform::os_crypt::SetAvailableForTesting(
      value->IsNull() ? std::nullopt : std::optional<bool>(value->IsTrue()));
}

void FailNextEncryption() { platform::os_crypt::FailNextEncryptionForTesting(); }

void WakeLockEvents(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  std::vector<platform::content::WakeLockEvent> events =
      platform::content::WakeLockEventsForTesting();
  v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(events.size()));
  for (size_t i = 0; i < events.size(); ++i) {
    const platform::content::WakeLockEvent& e = events[i];
    v8::Local<v8::Object> entry = ScriptObjectBuilder(isolate)
                                      .Set(kWakeLockEventLockKey, e.lock_id)
                                      .Set(kWakeLockEventWhatKey, e.what)
                                      .Set(kWakeLockEventTypeKey, e.type)
                                      .Set(kWakeLockEventReasonKey, e.reason)
                                      .Set(kWakeLockEventDescriptionKey, e.description)
                                      .Set(kWakeLockEventInhibitorKey, e.inhibitor_running)
                                      .Set(kWakeLockEventXSuspendedKey, e.x_suspended)
                                      .Build();
    // An empty result means a script exception is pending, so the function leaves without a return
    // value.
    if (list->Set(context, static_cast<uint32_t>(i), entry).IsNothing()) return;
  }
  args->ReturnValue(list);
}

bool InhibitorAvailable() {
  // Searches the path at each call; a found program does not prove that a lock can be taken.
  return !platform::base::FindExecutableOnPath("systemd-inhibit").empty();
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSafeStorageSetAvailableHook, &SetAvailable);
  SetModuleFunction(exports, kSafeStorageFailNextEncryptionHook, &FailNextEncryption);
  SetModuleFunction(exports, kWakeLockEventsHook, &WakeLockEvents);
  SetModuleFunction(exports, kWakeLockInhibitorAvailableHook, &InhibitorAvailable);
}

}  // namespace

void InstallSecureStoragePowerTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallSecureStoragePowerTestHooks() {}
}  // namespace brivanel

#endif
