// Owns a V8 isolate's lifetime together with its per-isolate binding data.
// The process's V8 set-up (flags, platform, allocator) goes through
// IsolateHolder::Initialize once, before the first holder.
#pragma once

#include <memory>
#include <string_view>

#include <v8-forward.h>
#include <v8-isolate.h>

#include "platform/binding/per_isolate_data.h"

namespace platform::binding {

// What one isolate starts from, over the process's settings: a start-up
// snapshot of its own (it must outlive the isolate) and the table of the
// native functions that snapshot refers to. None: V8's own.
struct IsolateStartupParams {
  v8::StartupData* snapshot_blob;
  const intptr_t* external_references;
  // Sizes the heap as Node.js sizes its isolates: from the machine's
  // physical memory, or the cgroup's limit when that is smaller, in
  // place of V8's fixed default. V8's heap flags still take precedence.
  bool heap_from_physical_memory = false;
};

class IsolateHolder {
 public:
  enum class ScriptMode { kNonStrict, kStrict };
  enum class AccessMode { kSingleThread, kUseLocker };
  // Who the isolate serves; the embedder's own isolates are kEmbedder.
  enum class IsolateType : int { kMainThread = 0, kWorker = 1, kUtility = 2, kEmbedder = 3 };

  // Once per process. `platform` may be null when the embedder has already
  // initialised V8 with its own platform.
  static void Initialize(ScriptMode mode, v8::ArrayBuffer::Allocator* allocator,
                         const intptr_t* external_references, std::string_view js_flags,
                         v8::FatalErrorCallback fatal_error_callback,
                         v8::OOMErrorCallback oom_error_callback, v8::Platform* platform);
  // The process's array-buffer allocator, made on first use.
  static v8::ArrayBuffer::Allocator* SharedArrayBufferAllocator();

  using StartupParams = IsolateStartupParams;

  // Sets the heap limits Node.js gives an isolate on this machine; leaves
  // V8's defaults where the memory cannot be read or a limit is set.
  static void ConfigureHeapFromPhysicalMemory(v8::ResourceConstraints* constraints);

  // Initialises `isolate`, allocated but not yet initialised by the caller
  // (so that it could be registered with a platform first), and owns it.
  IsolateHolder(v8::Isolate* isolate,
                TaskRunnerPtr task_runner,
                AccessMode access_mode, IsolateType type,
                const StartupParams& startup = StartupParams{nullptr, nullptr});
  // Allocates and initialises an isolate of its own.
  IsolateHolder(TaskRunnerPtr task_runner,
                AccessMode access_mode, IsolateType type);
  // Tells the dispose observers, disposes of the isolate, frees the data.
  ~IsolateHolder();
  IsolateHolder(const IsolateHolder&) = delete;
  IsolateHolder& operator=(const IsolateHolder&) = delete;

  v8::Isolate* isolate() const { return isolate_; }
  PerIsolateData* data() const { return data_.get(); }
  AccessMode access_mode() const { return access_mode_; }
  IsolateType type() const { return type_; }
  // The task runner of the thread the isolate belongs to.
  const TaskRunnerPtr& task_runner() const {
    return task_runner_;
  }

 private:
  void Init(v8::Isolate* isolate, const StartupParams& startup);

  v8::Isolate* isolate_ = nullptr;
  TaskRunnerPtr task_runner_;
  AccessMode access_mode_;
  IsolateType type_;
  std::unique_ptr<PerIsolateData> data_;
};

}  // namespace platform::binding
