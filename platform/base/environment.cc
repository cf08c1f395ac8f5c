/*
 * Reads and changes the process environment through the C library, with one mutex held around each
 * access. Names are checked and copied before the lock is taken, and results are copied before it
 * is released. ScopedEnvVarOverride builds on these functions and locks separately for its read
 * and its write, so the pair is not atomic.
 */
#include "platform/base/environment.h"

#include <stdlib.h>

#include <mutex>

extern char** environ;

namespace platform::base {

namespace {

std::mutex& EnvironmentLock() {
  // Never destroyed: other static destructors may still read the
  // environment at exit.
  static std::mutex* lock = new std::mutex;
  return *lock;
}

bool IsValidName(std::string_view name) {
  // The explicit length 2 is needed to include the NUL, at which a plain literal would end.
  return !name.empty() && name.find_first_of(std::string_view("=\0", 2)) == std::string_view::npos;
}

}  // namespace

std::optional<std::string> GetEnvVar(std::string_view name) {
  if (!IsValidName(name)) return std::nullopt;
  std::string key(name);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  const char* value = getenv(key.c_str());
  if (!value) return std::nullopt;
  // Copied under the lock, because a later setenv may invalidate the pointer from getenv.
  return std::string(value);
}

bool HasEnvVar(std::string_view name) { return GetEnvVar(name).has_value(); }

bool SetEnvVar(std::string_view name, std::string_view value) {
  // The C call would cut the value at a NUL.
  if (!IsValidName(name) || value.find('\0') != std::string_view::npos) return false;
  std::string key(name);
  std::string copy(value);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  return setenv(key.c_str(), copy.c_str(), 1) == 0;
}

bool UnsetEnvVar(std::string_view name) {
  if (!IsValidName(name)) return false;
  std::string key(name);
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  return unsetenv(key.c_str()) == 0;
}

EnvironmentMap GetEnvironmentSnapshot() {
  EnvironmentMap result;
  std::lock_guard<std::mutex> hold(EnvironmentLock());
  // environ itself can be null, for instance after clearenv.
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // The first definition wins, as getenv sees it.
    result.emplace(std::string(text.substr(0, eq)), std::string(text.substr(eq + 1)));
  }
  return result;
}

ScopedEnvVarOverride::ScopedEnvVarOverride(std::string_view name,
                                           std::optional<std::string_view> value)
    : name_(name), old_value_(GetEnvVar(name)) {
  if (value) {
    SetEnvVar(name_, *value);
  } else {
    UnsetEnvVar(name_);
  }
}

// Overrides of the same name must end in reverse order of creation, or an inner one puts back a
// value that the outer one had set.
ScopedEnvVarOverride::~ScopedEnvVarOverride() {
  if (old_value_) {
    SetEnvVar(name_, *old_value_);
  } else {
    UnsetEnvVar(name_);
  }
}

}  // namespace platform::base
