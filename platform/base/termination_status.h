// How a child process ended, as its host reports it.
#pragma once

#include <cstdint>

namespace platform::base {

enum class TerminationStatus : int32_t {
  kNormalTermination = 0,  // exit code 0
  kAbnormalTermination,    // a non-zero exit code
  kProcessWasKilled,       // a signal sent from outside
  kProcessCrashed,         // a fatal signal of its own (segmentation fault, abort)
  kStillRunning,
  kProcessWasKilledByOom,  // the kernel's out-of-memory killer
  kOom,                    // the process found it had run out of memory
  kLaunchFailed,
  kIntegrityFailure,       // the executable or its resources failed a check
  kReserved9,
  kReserved10,
  kMaxValue = kReserved10,
};

}  // namespace platform::base
