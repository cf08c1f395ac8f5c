// The process environment.
//
// getenv/setenv/unsetenv are not thread-safe: setenv may move the table
// that a concurrent getenv is reading. These functions serialise each other
// with one lock and return copies, so the runtime's own calls are safe from
// any thread. Calls that bypass them (libraries, Node.js, the C library's
// own lookups such as TZ) are not covered: change the environment early,
// before such threads start, wherever possible.
//
// A valid name is not empty and holds neither '=' nor NUL; functions given
// another name fail (or report the variable as unset).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::base {

using EnvironmentMap = std::map<std::string, std::string>;

// The value, or nullopt if the variable is unset. A variable set to the
// empty string is set.
std::optional<std::string> GetEnvVar(std::string_view name);
bool HasEnvVar(std::string_view name);
// Replaces any existing value. False for an invalid name or a value with a
// NUL byte.
bool SetEnvVar(std::string_view name, std::string_view value);
// True if the variable is unset afterwards (also when it was unset before).
bool UnsetEnvVar(std::string_view name);

// A copy of the whole environment.
EnvironmentMap GetEnvironmentSnapshot();

// Sets (a value) or unsets (nullopt) a variable for the life of the object,
// then puts back what was there before. Meant for tests and for launching a
// child with a changed environment from a single-threaded point.
class ScopedEnvVarOverride {
 public:
  ScopedEnvVarOverride(std::string_view name, std::optional<std::string_view> value);
  ~ScopedEnvVarOverride();
  ScopedEnvVarOverride(const ScopedEnvVarOverride&) = delete;
  ScopedEnvVarOverride& operator=(const ScopedEnvVarOverride&) = delete;

  // The value the variable had before.
  const std::optional<std::string>& old_value() const { return old_value_; }

 private:
  std::string name_;
  std::optional<std::string> old_value_;
};

}  // namespace platform::base
