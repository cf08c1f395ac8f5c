// Crash keys: named texts that travel with a crash report, registered by
// name on first use; and the process's arguments as it was started.
//
// Every function may be called from any thread, the fatal-error path
// included: registration is serialised, and the crash reporter reads the
// keys without locks while they change.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace platform::base {
class CommandLine;
}

namespace brivanel {

// Longer values are cut to this many bytes (on a character boundary).
inline constexpr size_t kCrashKeyValueCapacity = 20320;
// The process-type key keeps at most this many bytes.
inline constexpr size_t kProcessTypeCrashKeyCapacity = 16;

// Registers `name` on first use and sets its value. A name of
// kCrashKeyNameLimit bytes or more is refused with a warning: nothing is
// stored.
void SetCrashKeyValue(std::string_view name, std::string_view value);
// Leaves the name registered, without a value. Unknown names are ignored.
void ClearCrashKey(std::string_view name);
// Adds name -> value for every registered key with a value, in
// registration order; entries already in `values` stay as they are.
void CollectCrashKeyValues(std::map<std::string, std::string>* values);

// The run-as-Node type when the run-as-Node fuse is on and its variable is
// set, else the process-type switch's value, else the browser's name.
void SetProcessTypeCrashKey(const platform::base::CommandLine& command_line);
void SetPlatformCrashKey();
// The values of the two fixed keys (empty until set).
std::string GetProcessTypeCrashKeyValue();
std::string GetPlatformCrashKeyValue();

// The warning SetCrashKeyValue gives for a name that is too long.
std::string FormatCrashKeyNameWarning(std::string_view name);

// The longest prefix of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 character.
std::string_view TruncateUTF8(std::string_view text, size_t max_bytes);

// Replaces the stored arguments with copies of argv[0 .. argc). A null
// argument is a fatal error.
void StoreProcessArguments(int argc, const char* const* argv);
std::vector<std::string> GetStoredProcessArguments();

}  // namespace brivanel
