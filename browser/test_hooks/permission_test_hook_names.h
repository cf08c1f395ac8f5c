// Fixed texts of the permission test hooks: what the decisions acted on
// (links handed to the external opener, location services switched on)
// and the questions the device choosers and the serial service would ask.
#pragma once

#include <string_view>

namespace brivanel {

// permissionExternalOpened() -> the links allowed to an external
// application so far, in order.
inline constexpr std::string_view kPermissionExternalOpenedHook = "permissionExternalOpened";
// permissionGeolocationOptIns() -> how often location services were let run.
inline constexpr std::string_view kPermissionGeolocationOptInsHook = "permissionGeolocationOptIns";
// permissionCheckSerial(page, origin) -> whether the page may ask for ports.
inline constexpr std::string_view kPermissionCheckSerialHook = "permissionCheckSerial";
// permissionCheckDevice(page, kind, origin, device) -> the device check.
inline constexpr std::string_view kPermissionCheckDeviceHook = "permissionCheckDevice";
// permissionGrantDevice(page, kind, origin, device): a chooser's grant.
inline constexpr std::string_view kPermissionGrantDeviceHook = "permissionGrantDevice";
// permissionUsbClasses(page, [codes]) -> the protected class codes to use.
inline constexpr std::string_view kPermissionUsbClassesHook = "permissionUsbClasses";
// permissionPairing(page, details) -> promise of the pairing answer.
inline constexpr std::string_view kPermissionPairingHook = "permissionPairing";
// permissionRequest(page, kind) -> promise of whether it was granted,
// asked as the page's main frame would (for the benchmark and tests).
inline constexpr std::string_view kPermissionRequestHook = "permissionRequest";
// permissionPending(page) -> the requests waiting for the application.
inline constexpr std::string_view kPermissionPendingHook = "permissionPending";
inline constexpr std::string_view kPermissionHookArgumentError = "Expected a page and its arguments";

}  // namespace brivanel
