// Fixed texts of the power-events module: its name and export, its
// functions, the object's class and events, the two event-dictionary
// keys, the idle and thermal state names, its errors, the notification
// window's class and log line, and the test hooks.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kPowerMonitorModule = "brivanel_power_monitor";
// The module's key in the public API.
inline constexpr std::string_view kPowerMonitorExportKey = "powerMonitor";
inline constexpr std::string_view kPowerMonitorClassName = "PowerMonitor";
static_assert(kPowerMonitorClassName.size() == 12);

// ---- Functions, in the order they are set ---------------------------------------
inline constexpr std::string_view kCreatePowerMonitorFunction = "createPowerMonitor";
static_assert(kCreatePowerMonitorFunction.size() == 18);
inline constexpr std::string_view kGetSystemIdleStateFunction = "getSystemIdleState";
static_assert(kGetSystemIdleStateFunction.size() == 18);
inline constexpr std::string_view kGetCurrentThermalStateFunction = "getCurrentThermalState";
static_assert(kGetCurrentThermalStateFunction.size() == 22);
inline constexpr std::string_view kGetSystemIdleTimeFunction = "getSystemIdleTime";
static_assert(kGetSystemIdleTimeFunction.size() == 17);
inline constexpr std::string_view kIsOnBatteryPowerFunction = "isOnBatteryPower";
static_assert(kIsOnBatteryPowerFunction.size() == 16);

// ---- Events -----------------------------------------------------------------------------
inline constexpr std::string_view kOnBatteryEvent = "on-battery";
static_assert(kOnBatteryEvent.size() == 10);
inline constexpr std::string_view kOnMainsEvent = "on-ac";
static_assert(kOnMainsEvent.size() == 5);
inline constexpr std::string_view kSuspendEvent = "suspend";
static_assert(kSuspendEvent.size() == 7);
inline constexpr std::string_view kResumeEvent = "resume";
static_assert(kResumeEvent.size() == 6);
inline constexpr std::string_view kThermalStateChangeEvent = "thermal-state-change";
static_assert(kThermalStateChangeEvent.size() == 20);
inline constexpr std::string_view kSpeedLimitChangeEvent = "speed-limit-change";
static_assert(kSpeedLimitChangeEvent.size() == 18);
inline constexpr std::string_view kLockScreenEvent = "lock-screen";
static_assert(kLockScreenEvent.size() == 11);
inline constexpr std::string_view kUnlockScreenEvent = "unlock-screen";
static_assert(kUnlockScreenEvent.size() == 13);

// The one key of the thermal and of the speed-limit event's dictionary.
inline constexpr std::string_view kThermalStateKey = "state";
static_assert(kThermalStateKey.size() == 5);
inline constexpr std::string_view kSpeedLimitKey = "limit";
static_assert(kSpeedLimitKey.size() == 5);

// By idle state: active, idle, locked, unknown.
inline constexpr std::string_view kIdleStateNames[] = {"active", "idle", "locked", "unknown"};
// By thermal state: unknown, nominal, fair, serious, critical.
inline constexpr std::string_view kThermalStateNames[] = {"unknown", "nominal", "fair", "serious",
                                                          "critical"};

// ---- Errors and log lines -----------------------------------------------------------
inline constexpr std::string_view kIdleThresholdError =
    "The idle threshold must be greater than zero";
// Raised by the creator when the notification window cannot be made; no
// object is made then.
inline constexpr std::string_view kPowerWindowError =
    "The power notification window could not be created";
static_assert(kPowerWindowError.size() == 50);
// Logged when a session change arrives and the process's session cannot be
// read; the change is still reported.
inline constexpr std::string_view kSessionIdLogLine =
    "Could not read the session id of this running process";
static_assert(kSessionIdLogLine.size() == 53);
// The notification window's class.
inline constexpr std::u16string_view kPowerWindowClassName = u"Brivanel_PowerNotificationWindow";

// ---- Test hooks -------------------------------------------------------------------------
// powerSetOnBattery(bool): the platform says the source changed.
inline constexpr std::string_view kPowerSetOnBatteryHook = "powerSetOnBattery";
// powerSuspend(), powerResume(): the platform's suspend and resume.
inline constexpr std::string_view kPowerSuspendHook = "powerSuspend";
inline constexpr std::string_view kPowerResumeHook = "powerResume";
// powerSetThermalState(index of a thermal state), powerSetSpeedLimit(n).
inline constexpr std::string_view kPowerSetThermalStateHook = "powerSetThermalState";
inline constexpr std::string_view kPowerSetSpeedLimitHook = "powerSetSpeedLimit";
// powerSetScreenLocked(bool): what the idle state reads.
inline constexpr std::string_view kPowerSetScreenLockedHook = "powerSetScreenLocked";
// powerBroadcast(event) sends WM_POWERBROADCAST to each registered window;
// powerSessionChange(event, session) sends WM_WTSSESSION_CHANGE. Both
// answer how many windows got it.
inline constexpr std::string_view kPowerBroadcastHook = "powerBroadcast";
inline constexpr std::string_view kPowerSessionChangeHook = "powerSessionChange";
// powerSetSessionId(id, or null: unreadable).
inline constexpr std::string_view kPowerSetSessionIdHook = "powerSetSessionId";
// powerFailWindowCreation(bool): the next notification windows fail.
inline constexpr std::string_view kPowerFailWindowHook = "powerFailWindowCreation";
// powerNotificationWindows() -> the handles of the live notification
// windows, as numbers (for the window send-message hook).
inline constexpr std::string_view kPowerWindowsHook = "powerNotificationWindows";
// powerSetLastInputAgo(ms): the headless last input that long ago.
inline constexpr std::string_view kPowerSetLastInputAgoHook = "powerSetLastInputAgo";

}  // namespace brivanel
