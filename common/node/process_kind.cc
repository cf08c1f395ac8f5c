#include "common/node/process_kind.h"

#include "platform/base/command_line.h"

namespace brivanel {
namespace {

// The switch does not change after start-up, so the answers are fixed at
// their first use.
const std::string& ProcessType() {
  static const std::string type =
      platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(kProcessTypeSwitch);
  return type;
}

}  // namespace

std::string GetProcessTypeSwitch() {
  return platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(
      kProcessTypeSwitch);
}

bool IsBrowserProcess() {
  static const bool value = ProcessType().empty();
  return value;
}

bool IsRendererProcess() {
  static const bool value = ProcessType() == kRendererProcessType;
  return value;
}

bool IsUtilityProcess() {
  static const bool value = ProcessType() == kUtilityProcessType;
  return value;
}

}  // namespace brivanel
