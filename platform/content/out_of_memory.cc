#include "platform/content/out_of_memory.h"

#include <unistd.h>

#include "platform/base/logging.h"
#include "platform/content/names.h"

namespace platform::content {

void ExitForOutOfMemory(const char* location, bool is_heap_oom) {
  LOG(ERROR) << (is_heap_oom ? kOutOfHeapMemoryLog : kOutOfMemoryLog)
             << (location ? location : "");
  // No destructors and no exit handlers: they would run on a heap that is
  // full, and the browser hears the end from the exit code alone.
  _exit(kOutOfMemoryExitCode);
}

}  // namespace platform::content
