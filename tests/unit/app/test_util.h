// Helpers shared by the app tests.
#pragma once

#include <string>
#include <vector>

#include "platform/base/command_line.h"

namespace brivanel::test {

// Replaces the process's command line for the life of the object.
class ScopedCommandLine {
 public:
  explicit ScopedCommandLine(const std::vector<std::string>& argv)
      : saved_(*platform::base::CommandLine::ForCurrentProcess()) {
    *platform::base::CommandLine::ForCurrentProcess() = platform::base::CommandLine(argv);
  }
  ~ScopedCommandLine() { *platform::base::CommandLine::ForCurrentProcess() = saved_; }
  ScopedCommandLine(const ScopedCommandLine&) = delete;
  ScopedCommandLine& operator=(const ScopedCommandLine&) = delete;

 private:
  platform::base::CommandLine saved_;
};

inline std::string Switch(std::string_view name, std::string_view value) {
  return "--" + std::string(name) + "=" + std::string(value);
}

}  // namespace brivanel::test
