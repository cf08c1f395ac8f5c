#include "common/bindings/isolate_host.h"

#include <algorithm>
#include <cmath>

#include <node.h>
#include <uv.h>
#include <v8-profiler.h>
#include <v8.h>

#include "common/bindings/microtask_pump.h"
#include "common/bindings/names.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/base/process_info.h"
#include "platform/base/task_runner.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/names.h"
#include "platform/content/tracing.h"

namespace brivanel {
namespace {

v8::Isolate* g_current_isolate = nullptr;

// Share of the processors given to the Node.js platform's workers.
constexpr double kWorkersPerProcessor = 0.5;
constexpr int kMinWorkers = 3;
constexpr int kMaxWorkers = 8;

}  // namespace

std::string IsolateHost::V8FlagsText() {
  std::string flags(kV8FlagsPrefix);
  flags += platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(kJsFlagsSwitch);
  return flags;
}

int IsolateHost::WorkerThreadCount(int processors) {
  int count = static_cast<int>(std::ceil(processors * kWorkersPerProcessor));
  return std::clamp(count, kMinWorkers, kMaxWorkers);
}

v8::Isolate* IsolateHost::CurrentIsolate() {
  if (!g_current_isolate) __builtin_trap();
  return g_current_isolate;
}

v8::Isolate* IsolateHost::CurrentIsolateIfAny() { return g_current_isolate; }

v8::Isolate* IsolateHost::CreateIsolate(uv_loop_s* event_loop, bool wasm_streaming) {
  std::string flags = V8FlagsText();
  v8::V8::SetFlagsFromString(flags.data(), flags.size());

  // Node.js's own tracing agent is not created by an embedder of this
  // Node.js: the platform records into the process's trace recorder, so
  // V8's and Node.js's events land beside the runtime's own. A child
  // started while the browser records starts recording here, before any
  // script runs.
  const platform::base::CommandLine& command_line = *platform::base::CommandLine::ForCurrentProcess();
  platform::content::TraceRecorder* recorder = platform::content::TraceRecorder::Get();
  recorder->SetProcessLabel(
      command_line.GetSwitchValueASCII(platform::content::kProcessTypeSwitch).empty()               ? platform::content::kBrowserTraceLabel
              : platform::content::kUtilityTraceLabel);
  recorder->StartFromCommandLine(command_line);
  int workers = WorkerThreadCount(platform::base::NumberOfProcessors());
  platform_ = node::MultiIsolatePlatform::Create(workers, recorder->controller(), nullptr);
  v8::V8::InitializePlatform(platform_.get());
  v8::V8::Initialize();

  platform::binding::IsolateHolder::Initialize(
      platform::binding::IsolateHolder::ScriptMode::kNonStrict,
      platform::binding::IsolateHolder::SharedArrayBufferAllocator(), nullptr, flags, nullptr,
      nullptr, nullptr);

  v8::Isolate* isolate = v8::Isolate::Allocate();
  platform_->RegisterIsolate(isolate, event_loop);
  // Streaming compilation of WebAssembly is installed by Node.js itself when
  // it sets the isolate up; this Node.js offers no callback to install.
  (void)wasm_streaming;
  g_current_isolate = isolate;
  return isolate;
}

IsolateHost::IsolateHost(uv_loop_s* event_loop, bool wasm_streaming) {
  v8::Isolate* isolate = CreateIsolate(event_loop, wasm_streaming);
  platform::binding::TaskRunnerPtr runner;
  if (platform::base::SingleThreadTaskRunner::HasCurrentDefault())
    runner = platform::base::SingleThreadTaskRunner::GetCurrentDefault();
  // Node.js's heap sizes, so that an application holds as much as under
  // Node.js; the heap flags (set before this) override them as there.
  platform::binding::IsolateHolder::StartupParams startup{nullptr, nullptr};
  startup.heap_from_physical_memory = true;
  holder_ = std::make_unique<platform::binding::IsolateHolder>(
      isolate, std::move(runner), platform::binding::IsolateHolder::AccessMode::kSingleThread,
      platform::binding::IsolateHolder::IsolateType::kEmbedder, startup);
  isolate_ = holder_->isolate();
  // Detailed source positions for the profiler, as Node.js gives every
  // isolate it sets up. Turning them on walks every function compiled so
  // far: nothing yet here, most of Node.js's bootstrap once the environment
  // exists (so SetUpIsolate leaves them to this).
  v8::CpuProfiler::UseDetailedSourcePositionsForProfiling(isolate_);
  locker_ = std::make_unique<v8::Locker>(isolate_);
  isolate_->Enter();

  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = node::NewContext(isolate_);
  if (context.IsEmpty()) __builtin_trap();
  context->Enter();
}

IsolateHost::~IsolateHost() {
  {
    v8::HandleScope scope(isolate_);
    isolate_->GetCurrentContext()->Exit();
  }
  isolate_->Exit();
  g_current_isolate = nullptr;
  platform_->UnregisterIsolate(isolate_);
  microtask_pump_.reset();
  locker_.reset();
  isolate_ = nullptr;
  holder_.reset();
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  platform_.reset();
}

void IsolateHost::StartMicrotaskRunner() {
  if (microtask_pump_) MicrotaskPump::RemoveFromCurrentThread(microtask_pump_.get());
  microtask_pump_ = std::make_unique<MicrotaskPump>(isolate_);
  MicrotaskPump::AddToCurrentThread(microtask_pump_.get());
}

void IsolateHost::StopMicrotaskRunner() {
  {
    v8::HandleScope scope(isolate_);
    ExitCleanupMember::DestroyAll();
  }
  if (microtask_pump_) MicrotaskPump::RemoveFromCurrentThread(microtask_pump_.get());
}

}  // namespace brivanel
