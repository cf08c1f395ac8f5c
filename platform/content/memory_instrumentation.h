// Memory dumps of processes: the figures the operating system keeps for
// each (from /proc), delivered asynchronously like a dump collected from
// every process of the application would be.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/process_info.h"

namespace platform::content {

// The operating system's part of one process's dump, in KiB.
struct OsMemoryDump {
  uint32_t resident_set_kb = 0;
  uint32_t private_footprint_kb = 0;
  uint32_t shared_footprint_kb = 0;
};

struct ProcessMemoryDump {
  base::ProcessId pid = base::kNullProcessId;
  OsMemoryDump os_dump;
};

struct GlobalMemoryDump {
  std::vector<ProcessMemoryDump> process_dumps;
};

using GlobalMemoryDumpCallback =
    base::OnceCallback<void(bool success, std::unique_ptr<GlobalMemoryDump> dump)>;

// Dumps the process `pid` (no allocator dumps) and answers on the calling
// thread's task runner, never before this returns. The dump fails when the
// process has no figures (it does not exist, or has no address space).
void RequestGlobalDumpForPid(base::ProcessId pid, GlobalMemoryDumpCallback callback);

// Figures in KiB as the dump keeps them: bytes / 1024, at most UINT32_MAX.
uint32_t BytesToDumpKiB(uint64_t bytes);

}  // namespace platform::content
