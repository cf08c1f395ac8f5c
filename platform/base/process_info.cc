/*
 * Answers questions about processes and the machine from /proc text and kernel calls. A /proc
 * query reads a whole file into a string, then takes figures out of it with FindField for "Name:
 * value" lines or StatFields for the one-line stat format. An unreadable file or a missing
 * required figure ends the query with nullopt. Apart from the tick rate nothing is kept between
 * calls, so two queries about one process may describe different moments.
 */
#include "platform/base/process_info.h"

#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/base/strings.h"

namespace platform::base {
namespace {

// /proc files report a size of zero, so read until end of file.
std::optional<std::string> ReadProcFile(const std::string& path) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  std::string contents;
  char buffer[4096];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    // A process can exit between the open and a read. What was read so far is dropped, so callers
    // get the whole text or nullopt.
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    contents.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return contents;
}

std::string ProcPath(ProcessId pid, std::string_view file) {
  return "/proc/" + NumberToString(pid) + "/" + std::string(file);
}

// Finds "Name:   1234 kB" in status-style text; returns the number in bytes
// when the unit is kB, as is, otherwise.
std::optional<uint64_t> FindField(std::string_view text, std::string_view name) {
  for (std::string_view line : SplitStringPiece(text, "\n", KEEP_WHITESPACE,
                                                SPLIT_WANT_NONEMPTY)) {
    // The colon must follow directly, so that "Swap" does not match "SwapTotal:". The size test
    // comes first to keep the index in range.
    if (!line.starts_with(name) || line.size() <= name.size() ||
        line[name.size()] != ':') {
      continue;
    }
    std::vector<std::string_view> parts =
        SplitStringPiece(line.substr(name.size() + 1), " \t", KEEP_WHITESPACE,
                         SPLIT_WANT_NONEMPTY);
    uint64_t value;
    if (parts.empty() || !StringToUint64(parts[0], &value)) return std::nullopt;
    // "VmRSS:   1234 kB" splits into "1234" and "kB" and yields 1234 * 1024 = 1263616.
    if (parts.size() > 1 && parts[1] == "kB") value *= 1024;
    return value;
  }
  return std::nullopt;
}

// The fields of /proc/<pid>/stat after the command name, which sits in
// parentheses and may itself hold spaces and parentheses: field 3 (state) is
// element 0.
std::optional<std::vector<std::string_view>> StatFields(
    const std::string& stat) {
  // For "42 (a) b) S 7" the last parenthesis leaves "S" and "7", so the parent pid, field 4, is
  // element 1.
  size_t close = stat.rfind(')');
  if (close == stat.npos) return std::nullopt;
  // The pieces point into `stat`, so the caller's string must outlive them. Calling substr on a
  // string_view avoids a temporary string that would leave them dangling.
  return SplitStringPiece(std::string_view(stat).substr(close + 1), " \n",
                          KEEP_WHITESPACE, SPLIT_WANT_NONEMPTY);
}

// Field numbers as in proc(5).
constexpr size_t kStatPpid = 4;
constexpr size_t kStatUtime = 14;
constexpr size_t kStatStime = 15;
constexpr size_t kStatStartTime = 22;

std::optional<uint64_t> ReadStatField(ProcessId pid, size_t field) {
  if (pid <= 0) return std::nullopt;
  std::optional<std::string> stat = ReadProcFile(ProcPath(pid, "stat"));
  if (!stat) return std::nullopt;
  auto fields = StatFields(*stat);
  // Field 22 is element 19, so it needs at least 20 elements. A field below 3 would wrap to a huge
  // index and fail here too.
  if (!fields || fields->size() <= field - 3) return std::nullopt;
  uint64_t value;
  if (!StringToUint64((*fields)[field - 3], &value)) return std::nullopt;
  return value;
}

std::chrono::microseconds TicksToMicroseconds(uint64_t ticks) {
  static const uint64_t kTicksPerSecond = [] {
    long hz = sysconf(_SC_CLK_TCK);
    return hz > 0 ? static_cast<uint64_t>(hz) : uint64_t{100};
  }();
  // Multiplying first keeps fractions of a second: at 100 ticks a second, 250 ticks give 2500000,
  // where dividing first would give 2000000.
  return std::chrono::microseconds(
      static_cast<int64_t>(ticks * 1000000 / kTicksPerSecond));
}

}  // namespace

int NumberOfProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  // More processors than cpu_set_t can hold: fall back on the online count.
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

ProcessId GetCurrentProcId() { return getpid(); }

std::optional<ProcessId> GetParentProcId(ProcessId pid) {
  std::optional<uint64_t> ppid = ReadStatField(pid, kStatPpid);
  if (!ppid) return std::nullopt;
  // Process 1 has parent 0, so the result can hold 0, which is not the same as nullopt.
  return static_cast<ProcessId>(*ppid);
}

std::optional<ProcessMemoryInfo> GetProcessMemoryInfo(ProcessId pid) {
  if (pid <= 0) return std::nullopt;
  std::optional<std::string> status = ReadProcFile(ProcPath(pid, "status"));
  if (!status) return std::nullopt;
  std::optional<uint64_t> rss = FindField(*status, "VmRSS");
  if (!rss) return std::nullopt;
  // Unlike VmRSS above, these lines are optional: one that is absent or does not parse counts as
  // 0.
  auto field = [&](std::string_view name) {
    return FindField(*status, name).value_or(0);
  };
  ProcessMemoryInfo info;
  info.resident_set_bytes = *rss;
  info.peak_resident_set_bytes = field("VmHWM");
  info.swap_bytes = field("VmSwap");
  // Reads swap_bytes, which must be filled in before this. With RssAnon at 3000 kB and VmSwap at
  // 1000 kB the sum is 4096000 bytes.
  info.private_bytes = field("RssAnon") + info.swap_bytes;
  info.shared_bytes = field("RssFile") + field("RssShmem");
  info.virtual_bytes = field("VmSize");
  return info;
}

std::optional<SystemMemoryInfo> GetSystemMemoryInfo() {
  std::optional<std::string> meminfo = ReadProcFile("/proc/meminfo");
  if (!meminfo) return std::nullopt;
  std::optional<uint64_t> total = FindField(*meminfo, "MemTotal");
  if (!total) return std::nullopt;
  auto field = [&](std::string_view name) {
    return FindField(*meminfo, name).value_or(0);
  };
  SystemMemoryInfo info;
  info.total_bytes = *total;
  info.free_bytes = field("MemFree");
  info.available_bytes = field("MemAvailable");
  info.buffers_bytes = field("Buffers");
  info.cached_bytes = field("Cached");
  info.swap_total_bytes = field("SwapTotal");
  info.swap_free_bytes = field("SwapFree");
  return info;
}

std::optional<ProcessCPUTimes> GetProcessCPUTimes(ProcessId pid) {
  if (pid <= 0) return std::nullopt;
  // One read serves both figures, so they belong to the same snapshot; two ReadStatField calls
  // could straddle a change.
  std::optional<std::string> stat = ReadProcFile(ProcPath(pid, "stat"));
  if (!stat) return std::nullopt;
  auto fields = StatFields(*stat);
  uint64_t user, system;
  if (!fields || fields->size() <= kStatStime - 3 ||
      !StringToUint64((*fields)[kStatUtime - 3], &user) ||
      !StringToUint64((*fields)[kStatStime - 3], &system)) {
    return std::nullopt;
  }
  return ProcessCPUTimes{TicksToMicroseconds(user), TicksToMicroseconds(system)};
}

std::optional<std::chrono::system_clock::time_point> GetProcessCreationTime(
    ProcessId pid) {
  std::optional<uint64_t> start_ticks = ReadStatField(pid, kStatStartTime);
  if (!start_ticks) return std::nullopt;
  // The kernel gives the start as time since boot (suspend included); the
  // wall-clock start is now minus how long ago that was.
  timespec boot_now;
  if (clock_gettime(CLOCK_BOOTTIME, &boot_now) != 0) return std::nullopt;
  auto since_boot = std::chrono::seconds(boot_now.tv_sec) +
                    std::chrono::nanoseconds(boot_now.tv_nsec);
  // With 1000 s since boot and a start at tick 25000, at 100 ticks a second, the process started
  // at 250 s and is 750 s old.
  auto age = since_boot - TicksToMicroseconds(*start_ticks);
  // The two clocks are read moments apart and the wall clock can be set, so repeated calls for one
  // process may differ slightly or more; do not compare results for equality.
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::system_clock::now() - age);
}

}  // namespace platform::base
