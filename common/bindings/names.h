// Fixed texts of the binding layer.
#pragma once

#include <string_view>

#include "platform/binding/names.h"

namespace brivanel {

// Using an object whose native side is gone: one text everywhere.
inline constexpr std::string_view kDestroyedObjectError = platform::binding::kDestroyedObjectError;

// A one-time callback given to script was called a second time.
inline constexpr std::string_view kOneTimeCallbackError =
    "A one-time callback cannot be called twice.";
static_assert(kOneTimeCallbackError.size() == 43);

// The method a window or view class may define to run once its native
// object is bound.
inline constexpr std::string_view kInitMethodKey = "_init";
static_assert(kInitMethodKey.size() == 5);

// The destroy methods every window object carries on its prototype.
inline constexpr std::string_view kDestroyMethodName = "destroy";
inline constexpr std::string_view kIsDestroyedMethodName = "isDestroyed";

// V8 flags the runtime always sets; the JavaScript-flags switch's value
// follows directly.
inline constexpr std::string_view kV8FlagsPrefix = "--baseline-batch-compilation ";
static_assert(kV8FlagsPrefix.size() == 29);
inline constexpr std::string_view kJsFlagsSwitch = "js-flags";

// Thrown when a value cannot be written as a structured clone.
inline constexpr std::string_view kCloneFailedError = "The value could not be cloned.";
static_assert(kCloneFailedError.size() == 30);

// The class name of the native image object.
inline constexpr std::string_view kScriptImageTypeName = "ScriptImage";
static_assert(kScriptImageTypeName.size() == 11);

// How a child process ended, as the exit details give it to script.
inline constexpr std::string_view kTerminationCleanExit = "clean-exit";
static_assert(kTerminationCleanExit.size() == 10);
inline constexpr std::string_view kTerminationAbnormalExit = "abnormal-exit";
static_assert(kTerminationAbnormalExit.size() == 13);
inline constexpr std::string_view kTerminationKilled = "killed";
static_assert(kTerminationKilled.size() == 6);
inline constexpr std::string_view kTerminationCrashed = "crashed";
static_assert(kTerminationCrashed.size() == 7);
inline constexpr std::string_view kTerminationKilledByOom = "killed-by-oom";
static_assert(kTerminationKilledByOom.size() == 13);
inline constexpr std::string_view kTerminationOom = "oom";
static_assert(kTerminationOom.size() == 3);
inline constexpr std::string_view kTerminationLaunchFailed = "launch-failed";
static_assert(kTerminationLaunchFailed.size() == 13);
inline constexpr std::string_view kTerminationIntegrityFailure = "integrity-failure";
static_assert(kTerminationIntegrityFailure.size() == 17);

// Events: the emitter's method that native code calls by name, the event
// object's class name, its prevent-default method and its read-only flag.
inline constexpr std::string_view kEmitMethodName = "emit";
static_assert(kEmitMethodName.size() == 4);
inline constexpr std::string_view kScriptEventTypeName = "Event";
inline constexpr std::string_view kPreventDefaultMethodName = "preventDefault";
inline constexpr std::string_view kDefaultPreventedPropertyName = "defaultPrevented";

// The event-emitter module and the one function it exports, through which
// the built-in initialisation script hands over the emitter prototype.
inline constexpr std::string_view kEventEmitterModuleName = "event_emitter";
inline constexpr std::string_view kSetEventEmitterPrototypeName = "setEventEmitterPrototype";
static_assert(kSetEventEmitterPrototypeName.size() == 24 &&
              kSetEventEmitterPrototypeName.ends_with("rototype"));

// Crash keys: the two every process sets, their values where they are
// fixed, and the warning for a name that is too long (formatted with the
// name and kCrashKeyNameLimit).
inline constexpr std::string_view kProcessTypeCrashKey = "process_type";
inline constexpr std::string_view kPlatformCrashKey = "platform";
inline constexpr std::string_view kPlatformCrashKeyValue = "linux";
inline constexpr std::string_view kRunAsNodeProcessTypeName = "node";
static_assert(kRunAsNodeProcessTypeName.size() == 4);
inline constexpr std::string_view kBrowserProcessTypeName = "browser";
static_assert(kBrowserProcessTypeName.size() == 7);
inline constexpr int kCrashKeyNameLimit = 40;
inline constexpr std::string_view kCrashKeyWarningType = "brivanel";
inline constexpr std::string_view kCrashKeyNameTooLongFormat =
    "The crash key name \"%s\" is too long: names must be shorter than %d bytes.";

// Logging: where messages go is chosen by the enable-logging switch, else
// its variable; the log-file switch, else its variable, names the file.
inline constexpr std::string_view kEnableLoggingSwitch = "brivanel-enable-logging";
inline constexpr std::string_view kEnableLoggingEnvVar = "BRIVANEL_ENABLE_LOGGING";
inline constexpr std::string_view kLogFileSwitch = "brivanel-log-file";
inline constexpr std::string_view kLogFileEnvVar = "BRIVANEL_LOG_FILE";
// The lowest severity written: 0 info, 1 warning, 2 error, 3 fatal.
inline constexpr std::string_view kLogLevelSwitch = "brivanel-log-level";
// The enable-logging value that asks for a file.
inline constexpr std::string_view kLogToFileValue = "file";
static_assert(kLogToFileValue.size() == 4);
inline constexpr std::string_view kDefaultLogFileName = "brivanel_debug.log";
static_assert(kDefaultLogFileName.size() == 18);
inline constexpr std::string_view kLoggingSetupFailed = "Could not set up logs.";
static_assert(kLoggingSetupFailed.size() == 22);

}  // namespace brivanel
