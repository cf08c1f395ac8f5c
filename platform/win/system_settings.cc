/*
 * Answers Windows settings queries from one in-process state, so a query returns whatever the
 * ForTesting setters last stored. The setters only store; windows and listeners hear of a change
 * when BroadcastSystemMessageForTesting is called afterwards. Subscriptions join the same state
 * when constructed and leave it when destroyed. Nothing here locks, so queries, setters and
 * subscriptions belong on one thread.
 */
#include "platform/win/system_settings.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/base/strings.h"
#include "platform/win/internal.h"
#include "platform/win/shim.h"

namespace platform::win {
namespace {

struct Subscription;

struct SettingsState {
  std::optional<DWORD> colorization = 0xC40078D7;
  std::optional<bool> client_area_animation = true;
  std::map<int32_t, int32_t> device_access;
  std::vector<Subscription*> subscriptions;
};

// Allocated once and never destroyed, so a subscription that dies during process exit still finds
// its list.
SettingsState& State() {
  static SettingsState* state = new SettingsState();
  return *state;
}

struct Subscription : SysColorChangeSubscription {
  explicit Subscription(base::RepeatingClosure changed) : changed(std::move(changed)) {
    State().subscriptions.push_back(this);
  }
  ~Subscription() override {
    auto& list = State().subscriptions;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  base::RepeatingClosure changed;
};

}  // namespace

// The blend flag is derived from the alpha byte: 0xC40078D7 >> 24 is 0xC4, so FALSE; 0xFF102030
// gives 0xFF, so TRUE. On failure neither output is written.
HRESULT DwmGetColorizationColor(DWORD* colour, BOOL* opaque_blend) {
  internal::LogCall("DwmGetColorizationColor", "");
  if (!colour || !opaque_blend) return E_POINTER;
  if (!State().colorization) return DWM_E_COMPOSITIONDISABLED;
  *colour = *State().colorization;
  *opaque_blend = (*colour >> 24) == 0xff ? TRUE : FALSE;
  return S_OK;
}

BOOL SystemParametersInfoW(UINT action, UINT ui_param, void* value, UINT win_ini) {
  internal::LogCall("SystemParametersInfoW", base::StringPrintf("0x%x", action));
  if (action != SPI_GETCLIENTAREAANIMATION || !value) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!State().client_area_animation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<BOOL*>(value) = *State().client_area_animation ? TRUE : FALSE;
  return TRUE;
}

HRESULT GetDeviceAccessStatus(int32_t device_class, int32_t* status) {
  internal::LogCall("GetDeviceAccessStatus", base::StringPrintf("%d", device_class));
  if (!status) return E_POINTER;
  auto it = State().device_access.find(device_class);
  const int32_t value = it == State().device_access.end() ? kDeviceAccessAllowed : it->second;
  // One stored number serves as status or failure: 2 is written to `status` with S_OK, while a
  // negative value is returned as the HRESULT and `status` stays untouched.
  if (value < 0) return static_cast<HRESULT>(value);
  *status = value;
  return S_OK;
}

std::unique_ptr<SysColorChangeSubscription> SubscribeToSysColorChanges(
    base::RepeatingClosure changed) {
  return std::make_unique<Subscription>(std::move(changed));
}

void SetColorizationColorForTesting(std::optional<DWORD> colour) {
  State().colorization = colour;
}

void SetClientAreaAnimationForTesting(std::optional<bool> on) {
  State().client_area_animation = on;
}

void SetDeviceAccessStatusForTesting(int32_t device_class, int32_t status_or_failure) {
  State().device_access[device_class] = status_or_failure;
}

int32_t BroadcastSystemMessageForTesting(UINT message, WPARAM w_param, LPARAM l_param) {
  int32_t sent = 0;
  for (HWND hwnd : TopLevelWindowsInZOrder()) {
    // A handler run by an earlier SendMessageW may have destroyed this window; it is then neither
    // sent to nor counted.
    if (!IsWindow(hwnd)) continue;
    SendMessageW(hwnd, message, w_param, l_param);
    ++sent;
  }
  if (message == WM_SYSCOLORCHANGE) {
    // A copy: a listener may end its own subscription, or another's.
    const std::vector<Subscription*> listeners = State().subscriptions;
    for (Subscription* subscription : listeners) {
      // The copied pointer may dangle by now, so it is only compared with the live list and
      // dereferenced once found there. A listener added during the loop waits for the next
      // broadcast.
      const auto& now = State().subscriptions;
      if (std::find(now.begin(), now.end(), subscription) != now.end())
        subscription->changed.Run();
    }
  }
  return sent;
}

}  // namespace platform::win
