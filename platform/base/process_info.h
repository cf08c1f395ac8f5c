// Facts about processes and the machine, read from /proc and the kernel.
//
// Every query about another process can fail: the process may not exist, may
// have exited (a zombie has no memory figures), or may belong to another user
// in a way /proc hides. Failures come back as nullopt, never as a crash.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>

namespace platform::base {

using ProcessId = pid_t;
inline constexpr ProcessId kNullProcessId = 0;

// The processors this process may run on (its affinity mask), at least 1.
int NumberOfProcessors();

ProcessId GetCurrentProcId();

// nullopt if `pid` does not name a live or zombie process.
std::optional<ProcessId> GetParentProcId(ProcessId pid);

// From /proc/<pid>/status.
struct ProcessMemoryInfo {
  uint64_t resident_set_bytes = 0;       // VmRSS: in RAM now
  uint64_t peak_resident_set_bytes = 0;  // VmHWM: the peak working set
  // RssAnon + VmSwap: memory no other process could account for, resident or
  // swapped out; the closest Linux has to committed private bytes.
  uint64_t private_bytes = 0;
  uint64_t shared_bytes = 0;   // RssFile + RssShmem
  uint64_t virtual_bytes = 0;  // VmSize
  uint64_t swap_bytes = 0;     // VmSwap
};
// nullopt for a pid that does not exist and for processes without a user
// address space (zombies, kernel threads).
std::optional<ProcessMemoryInfo> GetProcessMemoryInfo(ProcessId pid);

// From /proc/meminfo.
struct SystemMemoryInfo {
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
  // What could be handed to new work without swapping (MemAvailable).
  uint64_t available_bytes = 0;
  uint64_t buffers_bytes = 0;
  uint64_t cached_bytes = 0;
  uint64_t swap_total_bytes = 0;
  uint64_t swap_free_bytes = 0;
};
std::optional<SystemMemoryInfo> GetSystemMemoryInfo();

// Cumulative CPU time since the process started, from /proc/<pid>/stat. The
// kernel counts in clock ticks (usually 10 ms), so small intervals read as
// zero; usage over an interval is the difference of two samples.
struct ProcessCPUTimes {
  std::chrono::microseconds user{0};
  std::chrono::microseconds system{0};
  std::chrono::microseconds total() const { return user + system; }
};
std::optional<ProcessCPUTimes> GetProcessCPUTimes(ProcessId pid);

// When the process started, to clock-tick precision.
std::optional<std::chrono::system_clock::time_point> GetProcessCreationTime(
    ProcessId pid);

}  // namespace platform::base
