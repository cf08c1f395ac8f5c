// The runtime's native methods on Node.js's `process` object, and the state
// they keep: a process-metrics object for CPU usage, and the environments
// whose next-tick queue and microtasks must run at the loop's next turn.
// One per owner of a Node.js loop, created and destroyed on that loop's
// thread. An owner calls ForgetEnvironment before it frees an environment
// it bound.
#pragma once

#include <memory>
#include <vector>

#include <uv.h>
#include <v8-forward.h>
#include <v8-persistent-handle.h>

#include "platform/base/process_info.h"

namespace node {
class Environment;
}

namespace platform::base {
class ProcessMetrics;
}
namespace platform::content {
struct GlobalMemoryDump;
}

namespace brivanel {

class PendingPromise;

// Settles `promise`, in `context` (the one that asked), from a memory dump
// of `pid`: the process's resident set, private and shared footprints in
// KiB, or the failed dump's or missing process's Error.
void ResolveProcessMemoryInfo(v8::Global<v8::Context> context, PendingPromise promise,
                              platform::base::ProcessId pid, bool success,
                              std::unique_ptr<platform::content::GlobalMemoryDump> dump);

class ProcessBindings {
 public:
  // Whether the application is ready; the browser's lifecycle answers.
  using AppReadyQuery = bool (*)();

  explicit ProcessBindings(uv_loop_t* loop);
  virtual ~ProcessBindings();
  ProcessBindings(const ProcessBindings&) = delete;
  ProcessBindings& operator=(const ProcessBindings&) = delete;

  // Installs every method on `process`, before the environment loads: those
  // of BindProcessMethods, then the heap-snapshot and activate methods.
  void BindTo(v8::Isolate* isolate, v8::Local<v8::Object> process);
  // The methods of every process kind (the process-memory method in the
  // browser process only) on any object, the CPU-usage method measuring
  // with `metrics`, which must outlive the object's functions.
  static void BindProcessMethods(v8::Local<v8::Object> target,
                                 platform::base::ProcessMetrics* metrics);

  // Ends the process as a crash would, by the signal of a write through a
  // null address; nothing is cleaned up first.
  [[noreturn]] static void Crash();

  // The browser process says how to learn that the application is ready;
  // until it does, process memory is refused as before ready.
  static void SetAppReadyQuery(AppReadyQuery query);

  // Before an environment is freed: no flush may reach it afterwards.
  void ForgetEnvironment(node::Environment* environment);

  // Adds the current context's environment to the pending list (once) and
  // signals the loop; the script method.
  void ActivateEnvironment(v8::Isolate* isolate);
  size_t pending_count_for_testing() const { return pending_.size(); }

 private:
  static void FlushPendingEnvironments(uv_async_t* handle);

  uv_async_t* async_ = nullptr;
  std::vector<node::Environment*> pending_;
  std::unique_ptr<platform::base::ProcessMetrics> metrics_;
};

}  // namespace brivanel
