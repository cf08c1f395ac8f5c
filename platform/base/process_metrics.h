// Measurements of the current process that need state between calls: CPU
// usage over the interval since the previous question.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/base/process_info.h"
#include "platform/base/time.h"

namespace platform::base {

class ProcessMetrics {
 public:
  static std::unique_ptr<ProcessMetrics> CreateCurrentProcessMetrics();
  ProcessMetrics(const ProcessMetrics&) = delete;
  ProcessMetrics& operator=(const ProcessMetrics&) = delete;

  // The CPU the process used since the previous call on this object (since
  // the object was made, for the first), in percent of one processor: 200
  // means two processors kept busy. nullopt when /proc has no figure.
  std::optional<double> GetPlatformIndependentCPUUsage();

 private:
  explicit ProcessMetrics(ProcessId pid);

  const ProcessId pid_;
  TimeTicks last_sample_time_;
  std::optional<ProcessCPUTimes> last_cpu_times_;
};

// The operating system's name and release, "Linux 6.1.0-18-amd64".
std::string GetOperatingSystemVersion();

}  // namespace platform::base
