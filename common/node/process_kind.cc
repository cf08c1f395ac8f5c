#include "common/node/process_kind.h"

#include <atomic>

#include "common/bindings/names.h"
#include "platform/base/command_line.h"

namespace brivanel {
namespace {

std::atomic<bool> g_run_as_node{false};

// The switch does not change after start-up, so the answers are fixed at
// their first use.
const std::string& ProcessType() {
  static const std::string type =
      platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(kProcessTypeSwitch);
  return type;
}

}  // namespace

std::string GetProcessTypeSwitch() {
  // The interpreter's command line is the script's: a switch in it names
  // no process type.
  if (IsRunAsNodeProcess()) return std::string(kRunAsNodeProcessTypeName);
  return platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(
      kProcessTypeSwitch);
}

bool IsRunAsNodeProcess() { return g_run_as_node.load(std::memory_order_relaxed); }

void MarkRunAsNodeProcess() { g_run_as_node.store(true, std::memory_order_relaxed); }

bool IsBrowserProcess() {
  if (IsRunAsNodeProcess()) return false;
  static const bool value = ProcessType().empty();
  return value;
}

bool IsRendererProcess() {
  if (IsRunAsNodeProcess()) return false;
  static const bool value = ProcessType() == kRendererProcessType;
  return value;
}

bool IsUtilityProcess() {
  if (IsRunAsNodeProcess()) return false;
  static const bool value = ProcessType() == kUtilityProcessType;
  return value;
}

}  // namespace brivanel
