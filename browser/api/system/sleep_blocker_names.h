// Fixed texts of the sleep-blocker module: its name, the key of its one
// object on the exports (also its public name), the type name, methods,
// the two kinds, the wake lock's description, and the test hook that reads
// what the wake lock did.
#pragma once

#include <string_view>

namespace brivanel {

inline constexpr std::string_view kSleepBlockerModule = "brivanel_power_save_blocker";
inline constexpr std::string_view kSleepBlockerExportKey = "powerSaveBlocker";
static_assert(kSleepBlockerExportKey.size() == 16);
inline constexpr std::string_view kSleepBlockerTypeName = "PowerSaveBlocker";

inline constexpr std::string_view kSleepBlockerStartMethod = "start";
inline constexpr std::string_view kSleepBlockerStopMethod = "stop";
inline constexpr std::string_view kSleepBlockerIsStartedMethod = "isStarted";

// The kinds, compared exactly.
inline constexpr std::string_view kPreventAppSuspensionKind = "prevent-app-suspension";
static_assert(kPreventAppSuspensionKind.size() == 22);
inline constexpr std::string_view kPreventDisplaySleepKind = "prevent-display-sleep";
static_assert(kPreventDisplaySleepKind.size() == 21);

// The wake lock's reason code and description.
inline constexpr int32_t kSleepBlockerWakeLockReason = 2;
inline constexpr std::string_view kSleepBlockerWakeLockDescription = "Brivanel";

// Test hook: wakeLockEvents() -> [{ lock, what, type, reason, description,
// inhibitor, xSuspended }] in order (what: "create", "request", "cancel",
// "type", "destroy"); wakeLockInhibitorAvailable() -> whether a sleep lock
// can be real here (systemd-inhibit is installed).
inline constexpr std::string_view kWakeLockEventsHook = "wakeLockEvents";
inline constexpr std::string_view kWakeLockInhibitorAvailableHook = "wakeLockInhibitorAvailable";
inline constexpr std::string_view kWakeLockEventLockKey = "lock";
inline constexpr std::string_view kWakeLockEventWhatKey = "what";
inline constexpr std::string_view kWakeLockEventTypeKey = "type";
inline constexpr std::string_view kWakeLockEventReasonKey = "reason";
inline constexpr std::string_view kWakeLockEventDescriptionKey = "description";
inline constexpr std::string_view kWakeLockEventInhibitorKey = "inhibitor";
inline constexpr std::string_view kWakeLockEventXSuspendedKey = "xSuspended";

}  // namespace brivanel
