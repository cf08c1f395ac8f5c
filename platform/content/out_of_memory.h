// How a renderer ends when V8 runs out of heap: with an exit code of its
// own, so that its host reports the end as out of memory rather than as
// the crash V8's own handler would make of it (a trap, or an abort).
#pragma once

namespace platform::content {

// Not the exit of any other end of a renderer (0, 1), nor of a death by
// signal (128 + n), nor one Node.js gives for its own failures.
inline constexpr int kOutOfMemoryExitCode = 88;

// V8's out-of-memory callback for every isolate of a renderer process
// (v8::OOMErrorCallback): one line in the log, then the process ends at
// once with kOutOfMemoryExitCode. Nothing of the heap is touched.
[[noreturn]] void ExitForOutOfMemory(const char* location, bool is_heap_oom);

}  // namespace platform::content
