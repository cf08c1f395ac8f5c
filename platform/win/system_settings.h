// The system's colour and motion settings with Windows' names and numbers:
// the window manager's colorization colour, the client-area animation
// setting, the device access status per device class, and the
// system-colour-change notification. All are state of the shim: what a
// test driver sets is what the calls answer, and the drivers broadcast the
// messages Windows would send when the settings change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/base/callback.h"
#include "platform/win/types.h"

namespace platform::win {

constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;
constexpr UINT SPI_GETCLIENTAREAANIMATION = 0x1042;
constexpr int32_t SM_REMOTESESSION = 0x1000;
constexpr HRESULT DWM_E_COMPOSITIONDISABLED = static_cast<HRESULT>(0x80263001);

// Device classes of the device access information.
constexpr int32_t kDeviceClassAudioCapture = 1;
constexpr int32_t kDeviceClassVideoCapture = 4;
// Its statuses: unspecified, allowed, denied by the user, by the system.
constexpr int32_t kDeviceAccessUnspecified = 0;
constexpr int32_t kDeviceAccessAllowed = 1;
constexpr int32_t kDeviceAccessDeniedByUser = 2;
constexpr int32_t kDeviceAccessDeniedBySystem = 3;

// The colorization colour (0xAARRGGBB) and whether it is blended opaque.
HRESULT DwmGetColorizationColor(DWORD* colour, BOOL* opaque_blend);
// SPI_GETCLIENTAREAANIMATION only (`value` a BOOL); FALSE, with
// ERROR_INVALID_PARAMETER, for any other action or a null `value`.
BOOL SystemParametersInfoW(UINT action, UINT ui_param, void* value, UINT win_ini);
// The access status of a device class (what the system's access
// information object reports), or the failure of making or reading it.
HRESULT GetDeviceAccessStatus(int32_t device_class, int32_t* status);

// Listens for the system colours' changes while it lives (on the thread
// that made it, which must be the shim's).
class SysColorChangeSubscription {
 public:
  virtual ~SysColorChangeSubscription() = default;
};
std::unique_ptr<SysColorChangeSubscription> SubscribeToSysColorChanges(
    base::RepeatingClosure changed);

// --- The shim's own controls ---------------------------------------------
// None: the query fails (DWM_E_COMPOSITIONDISABLED). 0xC40078D7 at start.
void SetColorizationColorForTesting(std::optional<DWORD> colour);
// None: the query fails. On at start.
void SetClientAreaAnimationForTesting(std::optional<bool> on);
// A status for the class, or a failure (an HRESULT below zero). Allowed
// for every class at start.
void SetDeviceAccessStatusForTesting(int32_t device_class, int32_t status_or_failure);
// Sends `message` to every top-level window (hidden ones too, not
// message-only ones), as a system broadcast does; WM_SYSCOLORCHANGE also
// reaches the subscriptions. How many windows got it.
int32_t BroadcastSystemMessageForTesting(UINT message, WPARAM w_param, LPARAM l_param);

}  // namespace platform::win
