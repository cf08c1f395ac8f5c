/*
 * Answers a memory request from a posted task, so the figures are those of the moment the task
 * runs, not of the call. The calling thread needs a current default task runner. The callback gets
 * either true with a dump of exactly one process, or false with null.
 */
#include "platform/content/memory_instrumentation.h"

#include <limits>

#include "platform/base/task_runner.h"

namespace platform::content {

uint32_t BytesToDumpKiB(uint64_t bytes) {
  const uint64_t kib = bytes / 1024;
  // Held at the limit instead of wrapping: 4 TiB is 2^32 KiB, which a plain cast would turn into
  // 0. Below that the division rounds down, so 2047 bytes give 1.
  return kib > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                    : static_cast<uint32_t>(kib);
}

void RequestGlobalDumpForPid(base::ProcessId pid, GlobalMemoryDumpCallback callback) {
  auto collect = [](base::ProcessId pid, GlobalMemoryDumpCallback callback) {
    std::optional<base::ProcessMemoryInfo> info = base::GetProcessMemoryInfo(pid);
    if (!info) {
      std::move(callback).Run(false, nullptr);
      return;
    }
    auto dump = std::make_unique<GlobalMemoryDump>();
    ProcessMemoryDump process;
    process.pid = pid;
    process.os_dump.resident_set_kb = BytesToDumpKiB(info->resident_set_bytes);
    process.os_dump.private_footprint_kb = BytesToDumpKiB(info->private_bytes);
    process.os_dump.shared_footprint_kb = BytesToDumpKiB(info->shared_bytes);
    dump->process_dumps.push_back(process);
    std::move(callback).Run(true, std::move(dump));
  };
  base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(collect, pid, std::move(callback)));
}

}  // namespace platform::content
