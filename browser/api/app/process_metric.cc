/*
 * Answers questions about one process by checking its pidfd first and then looking the figures up
 * by process id. The check matters because the lookups go by number alone, and a number can be
 * given to a new process. The CPU meter is the one part that keeps state between calls.
 */
#include "browser/api/app/process_metric.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include "platform/base/file_util.h"
#include "platform/base/process_info.h"
#include "platform/base/strings.h"

namespace brivanel {

// When the pidfd cannot be opened the call gives -1, and the record then answers as if the process
// had ended.
ProcessMetric::ProcessMetric(int type, pid_t pid, std::string service_name, std::string name)
    : type_(type),
      pid_(pid),
      pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))),
      service_name_(std::move(service_name)),
      name_(std::move(name)) {}

ProcessMetric::~ProcessMetric() {
  if (pidfd_ >= 0) close(pidfd_);
}

bool ProcessMetric::IsAlive() const {
  if (pidfd_ < 0) return false;
  // A pidfd becomes readable when its process has ended.
  pollfd ended{pidfd_, POLLIN, 0};
  // A zero timeout makes this a check without waiting: 0 means nothing is readable yet, so the
  // process still runs. An error gives -1 and counts as ended.
  return poll(&ended, 1, 0) == 0;
}

ProcessMetric::MemoryInfo ProcessMetric::GetMemoryInfo() const {
  MemoryInfo info;
  if (!IsAlive()) return info;
  if (std::optional<platform::base::ProcessMemoryInfo> memory =
          platform::base::GetProcessMemoryInfo(pid_)) {
    info.working_set_bytes = memory->resident_set_bytes;
    info.peak_working_set_bytes = memory->peak_resident_set_bytes;
    info.private_bytes = memory->private_bytes;
  }
  return info;
}

int ProcessMetric::GetIntegrityLevel() const {
  if (!IsAlive()) return kIntegrityUnknown;
  std::string status;
  if (!platform::base::ReadFileToString(
          platform::base::FilePath("/proc/" + std::to_string(pid_) + "/status"), &status))
    return kIntegrityUnknown;
  int effective_uid = -1;
  int seccomp = -1;
  for (std::string_view line : platform::base::SplitStringPiece(
           status, "\n", platform::base::TRIM_WHITESPACE, platform::base::SPLIT_WANT_NONEMPTY)) {
    std::vector<std::string_view> fields = platform::base::SplitStringPiece(
        line, " \t", platform::base::TRIM_WHITESPACE, platform::base::SPLIT_WANT_NONEMPTY);
    // The Uid line lists the real id first and the effective id second, so "Uid: 1000 0 0 0"
    // yields 0 and the level is high.
    if (fields.size() >= 3 && fields[0] == "Uid:")
      platform::base::StringToInt(fields[2], &effective_uid);
    else if (fields.size() >= 2 && fields[0] == "Seccomp:")
      platform::base::StringToInt(fields[1], &seccomp);
  }
  if (effective_uid < 0) return kIntegrityUnknown;
  // Tested before the filter, so a super-user process is high even when a filter confines it.
  if (effective_uid == 0) return kIntegrityHigh;
  // Mode 2: a system-call filter confines the process.
  if (seccomp == 2) return kIntegrityLow;
  return kIntegrityMedium;
}

double ProcessMetric::GetCreationTime() const {
  if (!IsAlive()) return 0;
  std::optional<std::chrono::system_clock::time_point> created =
      platform::base::GetProcessCreationTime(pid_);
  if (!created) return 0;
  return std::chrono::duration<double, std::milli>(created->time_since_epoch()).count();
}

double ProcessMetric::GetCpuUsage() {
  if (!IsAlive()) return 0;
  std::optional<platform::base::ProcessCPUTimes> times = platform::base::GetProcessCPUTimes(pid_);
  if (!times) return 0;
  const platform::base::TimeTicks now = platform::base::TimeTicks::Now();
  const int64_t cpu = times->total().count();
  double usage = 0;
  // The first call only records a baseline and returns 0. Later, 50,000 microseconds of processor
  // time over 200,000 of wall time give 25; two threads running throughout give about 200.
  if (last_sample_time_) {
    const int64_t wall = (now - *last_sample_time_).InMicroseconds();
    if (wall > 0) usage = 100.0 * static_cast<double>(cpu - last_cpu_microseconds_) /
                          static_cast<double>(wall);
  }
  // Reached only after a successful reading, so a failed one leaves the baseline and the next
  // share covers the longer span.
  last_sample_time_ = now;
  last_cpu_microseconds_ = cpu;
  return usage;
}

}  // namespace brivanel
