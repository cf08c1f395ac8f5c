/*
 * Turns cumulative CPU time into a percentage by keeping the previous sample in the object and
 * comparing it with a fresh one on each call, and builds a version string from uname.
 */
#include "platform/base/process_metrics.h"

#include <sys/utsname.h>

namespace platform::base {

std::unique_ptr<ProcessMetrics> ProcessMetrics::CreateCurrentProcessMetrics() {
  return std::unique_ptr<ProcessMetrics>(new ProcessMetrics(GetCurrentProcId()));
}

ProcessMetrics::ProcessMetrics(ProcessId pid)
    : pid_(pid), last_sample_time_(TimeTicks::Now()), last_cpu_times_(GetProcessCPUTimes(pid)) {}

std::optional<double> ProcessMetrics::GetPlatformIndependentCPUUsage() {
  const TimeTicks now = TimeTicks::Now();
  std::optional<ProcessCPUTimes> times = GetProcessCPUTimes(pid_);
  if (!times) return std::nullopt;
  std::optional<ProcessCPUTimes> previous = last_cpu_times_;
  const TimeDelta wall = now - last_sample_time_;
  // Not reached when /proc gave nothing, so the old sample stays and the next interval spans the
  // gap.
  last_sample_time_ = now;
  last_cpu_times_ = times;
  if (!previous || wall.InMicroseconds() <= 0) return 0.0;
  const double used = static_cast<double>((times->total() - previous->total()).count());
  // 3000000 microseconds of CPU over 2000000 of wall time give 150.
  return used < 0 ? 0.0 : 100.0 * used / static_cast<double>(wall.InMicroseconds());
}

std::string GetOperatingSystemVersion() {
  utsname names{};
  if (uname(&names) != 0) return "Linux";
  std::string version = names.sysname;
  version += ' ';
  version += names.release;
  return version;
}

}  // namespace platform::base
