// The application object's record of one process: its type, a handle of
// its own to the process, a CPU meter and two names; it answers the
// memory figures and the integrity level of the process.
//
// On Linux the handle is a pidfd: it keeps naming the process it was
// opened for, so a record never reports figures of a later process that
// was given the same id. Figures of a process that has ended are zeros.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/time.h"

namespace brivanel {

// The integrity levels of processes; 0 when it cannot be told.
enum IntegrityLevel : int {
  kIntegrityUnknown = 0,
  kIntegrityUntrusted = 1,
  kIntegrityLow = 2,
  kIntegrityMedium = 3,
  kIntegrityHigh = 4,
};

class ProcessMetric {
 public:
  struct MemoryInfo {
    uint64_t working_set_bytes = 0;
    uint64_t peak_working_set_bytes = 0;
    uint64_t private_bytes = 0;
  };

  // `pid` must be a live process; `type` is one of the engine's process
  // types.
  ProcessMetric(int type, pid_t pid, std::string service_name, std::string name);
  ~ProcessMetric();
  ProcessMetric(const ProcessMetric&) = delete;
  ProcessMetric& operator=(const ProcessMetric&) = delete;

  int type() const { return type_; }
  pid_t pid() const { return pid_; }
  const std::string& service_name() const { return service_name_; }
  const std::string& name() const { return name_; }

  MemoryInfo GetMemoryInfo() const;
  // From what the kernel says of the process: a process of the super-user
  // is high, one confined by a system-call filter low, any other medium.
  int GetIntegrityLevel() const;
  static bool IsSandboxedLevel(int level) {
    return level == kIntegrityUntrusted || level == kIntegrityLow;
  }
  // Milliseconds since the Unix epoch; 0 when unknown.
  double GetCreationTime() const;
  // The share of one processor the process used since the last call (0 on
  // the first call and when it cannot be measured), in percent.
  double GetCpuUsage();

 private:
  bool IsAlive() const;

  const int type_;
  const pid_t pid_;
  int pidfd_ = -1;
  const std::string service_name_;
  const std::string name_;
  std::optional<platform::base::TimeTicks> last_sample_time_;
  int64_t last_cpu_microseconds_ = 0;
};

}  // namespace brivanel
