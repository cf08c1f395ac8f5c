/*
 * Sets V8 up once for the process, then creates and ends isolates on those settings. Initialize
 * fills a process-wide record that Init later reads for every holder, so a holder built before it
 * fails a CHECK. Init configures and initialises the isolate, then attaches its PerIsolateData;
 * the destructor undoes this in a fixed order around the disposal.
 */
#include "platform/binding/isolate_holder.h"

#include <uv.h>
#include <v8.h>

#include <algorithm>

#include "platform/base/logging.h"
#include "platform/binding/per_isolate_data.h"

namespace platform::binding {
namespace {

// Written once by Initialize and read by each Init. The pointers are kept as given, so the
// allocator and the reference table must outlive the isolates that use them.
struct ProcessSettings {
  bool initialized = false;
  IsolateHolder::ScriptMode mode = IsolateHolder::ScriptMode::kNonStrict;
  v8::ArrayBuffer::Allocator* allocator = nullptr;
  const intptr_t* external_references = nullptr;
  v8::FatalErrorCallback fatal_error_callback = nullptr;
  v8::OOMErrorCallback oom_error_callback = nullptr;
};

ProcessSettings& Settings() {
  static ProcessSettings settings;
  return settings;
}

}  // namespace

void IsolateHolder::Initialize(ScriptMode mode, v8::ArrayBuffer::Allocator* allocator,
                               const intptr_t* external_references, std::string_view js_flags,
                               v8::FatalErrorCallback fatal_error_callback,
                               v8::OOMErrorCallback oom_error_callback, v8::Platform* platform) {
  ProcessSettings& settings = Settings();
  CHECK(!settings.initialized) << "the binding library is initialised once per process";
  settings.initialized = true;
  settings.mode = mode;
  settings.allocator = allocator ? allocator : SharedArrayBufferAllocator();
  settings.external_references = external_references;
  settings.fatal_error_callback = fatal_error_callback;
  settings.oom_error_callback = oom_error_callback;
  // Flags are set before V8::Initialize below, because V8 reads many of them while starting up.
  if (mode == ScriptMode::kStrict) v8::V8::SetFlagsFromString("--use-strict");
  if (!js_flags.empty())
    v8::V8::SetFlagsFromString(js_flags.data(), js_flags.size());
  if (platform) {
    v8::V8::InitializePlatform(platform);
    v8::V8::Initialize();
  }
}

// The function-local static makes one allocator on the first call and it is never deleted, so
// isolates may share it until the process ends.
v8::ArrayBuffer::Allocator* IsolateHolder::SharedArrayBufferAllocator() {
  static v8::ArrayBuffer::Allocator* allocator = v8::ArrayBuffer::Allocator::NewDefaultAllocator();
  return allocator;
}

void IsolateHolder::ConfigureHeapFromPhysicalMemory(v8::ResourceConstraints* constraints) {
  // The inputs Node.js takes: the total memory, bounded by the constrained
  // memory where a cgroup sets one.
  const uint64_t constrained = uv_get_constrained_memory();
  uint64_t total = uv_get_total_memory();
  // A constrained value of 0 means no known limit. With 16 GiB in total and a 4 GiB limit the
  // result is 4 GiB; with 0 it stays 16 GiB.
  if (constrained > 0) total = std::min(total, constrained);
  if (total > 0 && constraints->max_old_generation_size_in_bytes() == 0)
    constraints->ConfigureDefaults(total, 0);
}

IsolateHolder::IsolateHolder(v8::Isolate* isolate, TaskRunnerPtr task_runner,
                             AccessMode access_mode, IsolateType type,
                             const StartupParams& startup)
    : task_runner_(std::move(task_runner)), access_mode_(access_mode), type_(type) {
  Init(isolate, startup);
}

IsolateHolder::IsolateHolder(TaskRunnerPtr task_runner, AccessMode access_mode, IsolateType type)
    : task_runner_(std::move(task_runner)), access_mode_(access_mode), type_(type) {
  Init(v8::Isolate::Allocate(), StartupParams{nullptr, nullptr});
}

void IsolateHolder::Init(v8::Isolate* isolate, const StartupParams& startup) {
  ProcessSettings& settings = Settings();
  CHECK(settings.initialized) << "IsolateHolder::Initialize must come first";
  v8::Isolate::CreateParams params;
  params.array_buffer_allocator = settings.allocator;
  params.external_references = settings.external_references;
  // The reference table follows the snapshot: with a blob the caller's table replaces the
  // process's, even if null; without one the caller's table is ignored.
  if (startup.snapshot_blob) {
    params.snapshot_blob = startup.snapshot_blob;
    params.external_references = startup.external_references;
  }
  if (startup.heap_from_physical_memory) ConfigureHeapFromPhysicalMemory(&params.constraints);
  v8::Isolate::Initialize(isolate, params);
  isolate_ = isolate;
  if (settings.fatal_error_callback) isolate->SetFatalErrorHandler(settings.fatal_error_callback);
  if (settings.oom_error_callback) isolate->SetOOMErrorHandler(settings.oom_error_callback);
  // Needs the initialised isolate. Until this runs PerIsolateData::From yields null, and a
  // callback holder made earlier would register no observer.
  data_ = std::make_unique<PerIsolateData>(isolate, settings.allocator, task_runner_);
}

IsolateHolder::~IsolateHolder() {
  // Observers release their V8 handles here, the last point at which the isolate exists.
  data_->NotifyBeforeDispose();
  isolate_->Dispose();
  // The data must still be alive at this step: a callback holder deletes itself when told, and its
  // destructor calls RemoveDisposeObserver on the data.
  data_->NotifyDisposed();
  data_.reset();
  isolate_ = nullptr;
}

}  // namespace platform::binding
