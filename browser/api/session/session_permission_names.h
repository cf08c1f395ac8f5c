// The names of the session's permission-decider setters.
#pragma once

#include <string_view>

namespace brivanel {

// Names the five setters through which script installs a session's permission deciders. The texts
// are the script-side spelling, and the assertions below stop the build when a name's length
// leaves 24 to 31 characters.
inline constexpr std::string_view kSetPermissionRequestHandlerMethod = "setPermissionRequestHandler";
inline constexpr std::string_view kSetPermissionCheckHandlerMethod = "setPermissionCheckHandler";
inline constexpr std::string_view kSetDevicePermissionHandlerMethod = "setDevicePermissionHandler";
inline constexpr std::string_view kSetUsbProtectedClassesHandlerMethod =
    "setUSBProtectedClassesHandler";
inline constexpr std::string_view kSetBluetoothPairingHandlerMethod = "setBluetoothPairingHandler";
static_assert(kSetPermissionRequestHandlerMethod.size() >= 24 &&
              kSetPermissionRequestHandlerMethod.size() <= 31);
static_assert(kSetPermissionCheckHandlerMethod.size() >= 24 &&
              kSetPermissionCheckHandlerMethod.size() <= 31);
static_assert(kSetDevicePermissionHandlerMethod.size() >= 24 &&
              kSetDevicePermissionHandlerMethod.size() <= 31);
// The longest of the five with 29 characters, so it can grow by two. The shortest,
// setPermissionCheckHandler, has 25 and can lose one.
static_assert(kSetUsbProtectedClassesHandlerMethod.size() >= 24 &&
              kSetUsbProtectedClassesHandlerMethod.size() <= 31);
static_assert(kSetBluetoothPairingHandlerMethod.size() >= 24 &&
              kSetBluetoothPairingHandlerMethod.size() <= 31);

}  // namespace brivanel
