/*
 * Installs native functions on a script object and keeps what they need between calls. Most answer
 * at once from V8 or the system; two paths finish later. A memory request hands its promise and
 * context to ResolveProcessMemoryInfo, which settles it when the dump arrives. An activate call
 * queues the caller's environment in pending_ and signals async_, whose callback
 * FlushPendingEnvironments then drains the queue on the loop. The installed functions hold unowned
 * pointers to the ProcessBindings and its metrics, so neither may be destroyed while script can
 * still call them.
 */
#include "common/node/process_bindings.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>

#include <node.h>
#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "common/application_identity.h"
#include "common/heap_snapshot.h"
#include "common/node/names.h"
#include "common/node/node_environment.h"
#include "common/node/process_kind.h"
#include "platform/base/logging.h"
#include "platform/base/process_info.h"
#include "platform/base/process_metrics.h"
#include "platform/binding/converter.h"
#include "platform/content/memory_instrumentation.h"

// The process-wide counters of V8's garbage-collected object heap. This
// Node.js's headers leave their class out; its library defines them.
namespace cppgc {
// The names must match the library's symbols or the link fails. A static member's type is not part
// of its symbol under the Itanium C++ ABI, so a wrong type here could link and misread the
// counter.
class ProcessHeapStatistics {
 public:
  static std::atomic<size_t> total_allocated_space_;
  static std::atomic<size_t> total_allocated_object_size_;
};
}  // namespace cppgc

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::binding::ScriptArguments;

// Null until SetAppReadyQuery is called; GetProcessMemoryInfo takes null as not ready.
ProcessBindings::AppReadyQuery g_app_ready_query = nullptr;

// The shift drops the remainder before the conversion, so 2047 bytes give 1, not 1.999.
double KiB(uint64_t bytes) { return static_cast<double>(bytes >> 10); }

// The system's figures in KiB as they are reported: at most the largest
// 32-bit signed integer.
double ClampedKiB(uint64_t bytes) {
  // Reached at 2 TiB: 2^41 bytes are 2^31 KiB, one above the limit, and are reported as
  // 2147483647.
  constexpr uint64_t kLimit = std::numeric_limits<int32_t>::max();
  return static_cast<double>(std::min<uint64_t>(bytes / 1024, kLimit));
}

// Blocks the calling thread for good, so the script that called it never resumes. Sleeping in the
// loop keeps the thread from using up a processor.
[[noreturn]] void Hang() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

v8::Local<v8::Value> GetCreationTime(v8::Isolate* isolate) {
  auto created = platform::base::GetProcessCreationTime(platform::base::GetCurrentProcId());
  if (!created) return v8::Null(isolate);
  // Whole microseconds divided by 1000.0 give milliseconds with a fraction: 1500 microseconds
  // become 1.5. Casting straight to milliseconds would lose the fraction.
  const auto since_epoch = std::chrono::duration_cast<std::chrono::microseconds>(
      created->time_since_epoch());
  return v8::Number::New(isolate, static_cast<double>(since_epoch.count()) / 1000.0);
}

// Covers the heap of the given isolate only. Sizes are rounded down to KiB; the zap flag is a
// number in V8 and becomes a boolean here.
v8::Local<v8::Value> GetHeapStatistics(v8::Isolate* isolate) {
  v8::HeapStatistics stats;
  isolate->GetHeapStatistics(&stats);
  ScriptDictionary record = ScriptDictionary::CreateEmpty(isolate);
  record.Set(kTotalHeapSizeKey, KiB(stats.total_heap_size()));
  record.Set(kTotalHeapSizeExecutableKey, KiB(stats.total_heap_size_executable()));
  record.Set(kTotalPhysicalSizeKey, KiB(stats.total_physical_size()));
  record.Set(kTotalAvailableSizeKey, KiB(stats.total_available_size()));
  record.Set(kUsedHeapSizeKey, KiB(stats.used_heap_size()));
  record.Set(kHeapSizeLimitKey, KiB(stats.heap_size_limit()));
  record.Set(kMallocedMemoryKey, KiB(stats.malloced_memory()));
  record.Set(kPeakMallocedMemoryKey, KiB(stats.peak_malloced_memory()));
  record.Set(kDoesZapGarbageKey, stats.does_zap_garbage() != 0);
  return record.GetHandle();
}

// These figures are for the whole process, not for the isolate, which only creates the record. The
// two relaxed loads are independent, so the pair need not belong to the same instant while
// allocation goes on.
v8::Local<v8::Value> GetObjectHeapInfo(v8::Isolate* isolate) {
  ScriptDictionary record = ScriptDictionary::CreateEmpty(isolate);
  record.Set(kAllocatedKey,
             KiB(cppgc::ProcessHeapStatistics::total_allocated_object_size_.load(
                 std::memory_order_relaxed)));
  record.Set(kTotalKey, KiB(cppgc::ProcessHeapStatistics::total_allocated_space_.load(
                            std::memory_order_relaxed)));
  return record.GetHandle();
}

}  // namespace

void ResolveProcessMemoryInfo(v8::Global<v8::Context> persistent_context, PendingPromise promise,
                              platform::base::ProcessId pid, bool success,
                              std::unique_ptr<platform::content::GlobalMemoryDump> dump) {
  v8::Isolate* isolate = promise.isolate();
  // Without an isolate there is nothing to settle the promise in, so it is left as it is.
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = persistent_context.Get(isolate);
  // Opened before the context scope and therefore closed after it: the promise is settled inside,
  // and its reactions can run when this scope ends instead of waiting for some later script call.
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), true,
                            v8::MicrotasksScope::kRunMicrotasks);
  v8::Context::Scope context_scope(context);
  if (!success || !dump) {
    promise.RejectWithErrorMessage(kMemoryDumpFailedError);
    return;
  }
  for (const platform::content::ProcessMemoryDump& process : dump->process_dumps) {
    // The dump may list other processes; the first entry with the requested pid settles the
    // promise, and running out of entries rejects it below.
    if (process.pid != pid) continue;
    ScriptDictionary record = ScriptDictionary::CreateEmpty(isolate);
    record.Set(kResidentSetKey, process.os_dump.resident_set_kb);
    record.Set(kPrivateKey, process.os_dump.private_footprint_kb);
    record.Set(kSharedKey, process.os_dump.shared_footprint_kb);
    promise.ResolveWithConverted(record);
    return;
  }
  promise.RejectWithErrorMessage(kMemoryDumpMissingError);
}

namespace {

v8::Local<v8::Value> GetProcessMemoryInfo(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  // Taken before the promise is moved into the callback, since the moved-from object must not be
  // asked for it afterwards.
  v8::Local<v8::Value> result = promise.GetPromise();
  if (!g_app_ready_query || !g_app_ready_query()) {
    promise.RejectWithErrorMessage(kMemoryBeforeReadyError);
    return result;
  }
  // A local handle would not survive until the dump arrives, so the asking context is kept in a
  // global one that travels with the callback.
  v8::Global<v8::Context> context(isolate, isolate->GetCurrentContext());
  const platform::base::ProcessId pid = platform::base::GetCurrentProcId();
  platform::content::RequestGlobalDumpForPid(
      pid, platform::base::BindOnce(&ResolveProcessMemoryInfo, std::move(context), std::move(promise),
                                    pid));
  return result;
}

v8::Local<v8::Value> GetSystemMemoryInfo(ScriptArguments* args) {
  std::optional<platform::base::SystemMemoryInfo> info = platform::base::GetSystemMemoryInfo();
  if (!info) {
    ThrowErrorOnArguments(args, kSystemMemoryError);
    // The empty handle goes with the error raised just above; there is no value to return.
    return {};
  }
  ScriptDictionary record = ScriptDictionary::CreateEmpty(args->isolate());
  record.Set(kTotalKey, ClampedKiB(info->total_bytes));
  // The "free" figure is the system's available memory.
  record.Set(kFreeKey, ClampedKiB(info->available_bytes));
  record.Set(kSwapTotalKey, ClampedKiB(info->swap_total_bytes));
  record.Set(kSwapFreeKey, ClampedKiB(info->swap_free_bytes));
  return record.GetHandle();
}

std::string GetSystemVersion() { return platform::base::GetOperatingSystemVersion(); }

v8::Local<v8::Value> GetCpuUsage(platform::base::ProcessMetrics* metrics, v8::Isolate* isolate) {
  const double processors = platform::base::NumberOfProcessors();
  const double usage = metrics->GetPlatformIndependentCPUUsage().value_or(0.0);
  ScriptDictionary record = ScriptDictionary::CreateEmpty(isolate);
  // Spreads the usage over all processors: a reading of 200 with 8 processors is reported as 25.
  // When no reading is available, the usage counts as 0.
  record.Set(kPercentCpuUsageKey, usage / processors);
  // A constant: wakeups are not measured here.
  record.Set(kIdleWakeupsKey, 0);
  return record.GetHandle();
}

bool WriteHeapSnapshotToFile(v8::Isolate* isolate, FilePath path) {
  // An empty path opens nothing and, like a failed open, leaves fd at -1, which is still passed to
  // WriteHeapSnapshot for its answer. An existing file is truncated.
  const int fd = path.empty() ? -1
                              : open(path.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                                     0644);
  const bool written = WriteHeapSnapshot(isolate, fd);
  // Some write errors surface only at close, so a failed close turns a successful write into
  // false.
  if (fd >= 0 && close(fd) != 0) return false;
  return written;
}

}  // namespace

ProcessBindings::ProcessBindings(uv_loop_t* loop)
    : async_(new uv_async_t()),
      metrics_(platform::base::ProcessMetrics::CreateCurrentProcessMetrics()) {
  CHECK_EQ(uv_async_init(loop, async_, &ProcessBindings::FlushPendingEnvironments), 0);
  // The way back from the C callback to this object; the destructor clears it.
  async_->data = this;
  // Only a signal keeps the loop busy; the handle alone must not, or a
  // loop with nothing else to do would never be found empty.
  uv_unref(reinterpret_cast<uv_handle_t*>(async_));
}

ProcessBindings::~ProcessBindings() {
  metrics_.reset();
  pending_.clear();
  // FlushPendingEnvironments returns on a null pointer, so it cannot reach the destroyed object
  // through the handle.
  async_->data = nullptr;
  // libuv still uses the handle until its close callback runs on a later loop turn. That is why
  // the handle is a separate heap allocation, freed in the callback rather than here.
  uv_close(reinterpret_cast<uv_handle_t*>(async_),
           [](uv_handle_t* handle) { delete reinterpret_cast<uv_async_t*>(handle); });
  async_ = nullptr;
}

void ProcessBindings::BindTo(v8::Isolate* isolate, v8::Local<v8::Object> process) {
  BindProcessMethods(process, metrics_.get());
  SetModuleFunction(process, kTakeHeapSnapshotFunction, &WriteHeapSnapshotToFile);
  SetModuleFunction(process, kActivateLoopMethod,
                    platform::base::BindRepeating(&ProcessBindings::ActivateEnvironment,
                                                  platform::base::Unretained(this)));
}

void ProcessBindings::BindProcessMethods(v8::Local<v8::Object> target,
                                         platform::base::ProcessMetrics* metrics) {
  v8::Isolate* isolate = target->GetIsolate();
  SetModuleFunction(target, kCrashMethod, &ProcessBindings::Crash);
  SetModuleFunction(target, kHangMethod, &Hang);
  SetModuleFunction(target, kGetCreationTimeMethod, &GetCreationTime);
  SetModuleFunction(target, kGetHeapStatisticsMethod, &GetHeapStatistics);
  SetModuleFunction(target, kGetObjectHeapMethod, &GetObjectHeapInfo);
  if (IsBrowserProcess())
    SetModuleFunction(target, kGetProcessMemoryMethod, &GetProcessMemoryInfo);
  SetModuleFunction(target, kGetSystemMemoryMethod, &GetSystemMemoryInfo);
  SetModuleFunction(target, kGetSystemVersionMethod, &GetSystemVersion);
  SetModuleFunction(target, kGetCpuUsageMethod,
                    platform::base::BindRepeating(&GetCpuUsage,
                                                  platform::base::Unretained(metrics)));
  // The property exists only in a packaged application; elsewhere it is absent, not false.
  if (IsRunningAsPackagedApp()) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    (void)target
        ->DefineOwnProperty(context, platform::binding::StringToSymbol(isolate, kPackagedProperty),
                            v8::True(isolate), v8::ReadOnly)
        .FromMaybe(false);
  }
}

void ProcessBindings::Crash() {
  // A write through an address the compiler cannot see to be null.
  volatile int* volatile address = nullptr;
  *address = 0;
  // Reached only if the write did not fault; it also keeps the promise that the function never
  // returns.
  __builtin_trap();
}

void ProcessBindings::SetAppReadyQuery(AppReadyQuery query) { g_app_ready_query = query; }

void ProcessBindings::ForgetEnvironment(node::Environment* environment) {
  auto it = std::find(pending_.begin(), pending_.end(), environment);
  // Removing one entry is enough, because ActivateEnvironment never queues an environment twice.
  if (it != pending_.end()) pending_.erase(it);
}

void ProcessBindings::ActivateEnvironment(v8::Isolate* isolate) {
  node::Environment* environment = node::GetCurrentEnvironment(isolate->GetCurrentContext());
  if (!environment) return;
  // An environment already queued has had its signal sent, and the coming flush will serve it.
  if (std::find(pending_.begin(), pending_.end(), environment) != pending_.end()) return;
  pending_.push_back(environment);
  // libuv may merge several sends into one callback, so the list, not the number of signals, tells
  // which environments to serve.
  uv_async_send(async_);
}

void ProcessBindings::FlushPendingEnvironments(uv_async_t* handle) {
  auto* self = static_cast<ProcessBindings*>(handle->data);
  if (!self) return;
  std::vector<node::Environment*> pending;
  // Swapped out first because the loop below runs script, which may call ActivateEnvironment
  // again. Such calls then fill the emptied member list and signal another flush, instead of
  // changing the vector being iterated.
  pending.swap(self->pending_);
  for (node::Environment* environment : pending) {
    NodeEnvironmentHandle* owner = NodeEnvironmentHandle::FromEnvironment(environment);
    // An environment without a handle of the runtime's is skipped: its isolate and context come
    // from that handle.
    if (!owner) continue;
    v8::Isolate* isolate = owner->isolate();
    // The lock comes before any handle is made in the isolate and, being declared first, is
    // released last.
    IsolateLockScope lock(isolate);
    v8::HandleScope scope(isolate);
    v8::Local<v8::Context> context = owner->context();
    v8::Context::Scope context_scope(context);
    // Closing the scope runs the environment's next-tick queue and its
    // microtasks.
    node::CallbackScope callback_scope(isolate, v8::Object::New(isolate), {0, 0});
  }
}

}  // namespace brivanel
