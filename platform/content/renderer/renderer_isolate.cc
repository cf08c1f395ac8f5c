#include "platform/content/renderer/renderer_isolate.h"

#include <node.h>
#include <uv.h>

#include <string>

#include "platform/base/command_line.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/names.h"
#include "platform/content/out_of_memory.h"
#include "platform/content/tracing.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/content/renderer/document_engine_snapshot.h"
#include "platform/content/renderer/isolate_callbacks.h"

namespace platform::content {
namespace {

RendererIsolate* g_renderer_isolate = nullptr;

constexpr std::string_view kNoAsyncStackTracesFlag = "--no-async-stack-traces";

// Workers of Node.js's platform for a renderer: background compilation
// and garbage collection only.
constexpr int kPlatformWorkers = 2;
// How often the platform's foreground tasks for the isolate (finalisation,
// delayed garbage-collection work) get their turn on the main thread.
constexpr int kPlatformTaskIntervalMs = 50;

}  // namespace

RendererIsolate* RendererIsolate::Get() { return g_renderer_isolate; }

RendererIsolate::RendererIsolate(std::string_view v8_flags) {
  CHECK(!g_renderer_isolate) << "one isolate per renderer";
  // Error stacks without async frames: V8 leaves the frames of another
  // world (another security token) out of a stack trace's own frames but
  // not out of its async ones, whose call sites hand out the function and
  // receiver of an async function of another world. Page script would get
  // a preload's functions and objects from the awaiting caller of a
  // preload function that called it back.
  v8::V8::SetFlagsFromString(kNoAsyncStackTracesFlag.data(), kNoAsyncStackTracesFlag.size());
  if (!v8_flags.empty()) {
    std::string flags(v8_flags);
    v8::V8::SetFlagsFromString(flags.data(), flags.size());
  }
  // V8's events record into the process's trace recorder; a renderer
  // started while the browser records starts recording now.
  TraceRecorder* recorder = TraceRecorder::Get();
  recorder->SetProcessLabel(kRendererTraceLabel);
  if (base::CommandLine::InitializedForCurrentProcess())
    recorder->StartFromCommandLine(*base::CommandLine::ForCurrentProcess());
  platform_ = node::MultiIsolatePlatform::Create(kPlatformWorkers, recorder->controller(), nullptr);
  v8::V8::InitializePlatform(platform_.get());
  v8::V8::Initialize();
  // Every isolate of the process, workers' too: running out of heap ends
  // the renderer as out of memory.
  binding::IsolateHolder::Initialize(binding::IsolateHolder::ScriptMode::kNonStrict,
                                     binding::IsolateHolder::SharedArrayBufferAllocator(),
                                     nullptr, v8_flags, nullptr, &ExitForOutOfMemory, nullptr);

  v8::StartupData* snapshot = ChooseSnapshot(v8_flags);
  v8::Isolate* isolate = v8::Isolate::Allocate();
  // The platform wants a loop for the isolate; nothing else of this process
  // uses it (no Node.js environment): its foreground tasks and due timers
  // are run from the main thread's loop below.
  platform_->RegisterIsolate(isolate, uv_default_loop());
  binding::TaskRunnerPtr runner;
  if (base::SingleThreadTaskRunner::HasCurrentDefault())
    runner = base::SingleThreadTaskRunner::GetCurrentDefault();
  binding::IsolateHolder::StartupParams startup{nullptr, nullptr};
  // Pages may run Node.js here: the heap is sized as Node.js sizes it.
  startup.heap_from_physical_memory = true;
  if (snapshot) {
    startup.snapshot_blob = snapshot;
    startup.external_references = PageExternalReferences();
  }
  holder_ = std::make_unique<binding::IsolateHolder>(
      isolate, std::move(runner), binding::IsolateHolder::AccessMode::kSingleThread,
      binding::IsolateHolder::IsolateType::kMainThread, startup);
  isolate_ = holder_->isolate();
  isolate_->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
  // The page engine answers for its documents until an embedder (Node.js)
  // sets callbacks that ask it first.
  InstallPageIsolateCallbacks(isolate_);
  locker_ = std::make_unique<v8::Locker>(isolate_);
  isolate_->Enter();
  // After the lock: what the isolate keeps per thread (the failed access
  // check callback) is set up once it is taken.
  if (snapshot) {
    UsePageSnapshot(isolate_);
    uses_page_snapshot_ = true;
  }
  g_renderer_isolate = this;
  SetWorkerPlatform(platform_.get());
  FlushPlatformTasks();
}

RendererIsolate::~RendererIsolate() {
  weak_factory_.InvalidateWeakPtrs();
  g_renderer_isolate = nullptr;
  SetWorkerPlatform(nullptr);
  isolate_->Exit();
  locker_.reset();
  platform_->UnregisterIsolate(isolate_);
  holder_.reset();
  isolate_ = nullptr;
  v8::V8::Dispose();
  v8::V8::DisposePlatform();
  platform_.reset();
}

v8::StartupData* RendererIsolate::ChooseSnapshot(std::string_view v8_flags) {
  const base::CommandLine* command_line =
      base::CommandLine::InitializedForCurrentProcess() ? base::CommandLine::ForCurrentProcess() : nullptr;
  if (command_line && command_line->HasSwitch(kNoPageSnapshotSwitch)) return nullptr;
  std::string_view file = EmbeddedPageSnapshot();
#if BRIVANEL_TEST_HOOKS
  if (command_line && command_line->HasSwitch(kPageSnapshotFileSwitch)) {
    const base::FilePath path = command_line->GetSwitchValuePath(kPageSnapshotFileSwitch);
    if (!base::ReadFileToString(path, &snapshot_file_)) snapshot_file_.clear();
    file = snapshot_file_;
  }
#endif
  // An executable without one (a test of its own) has nothing to refuse.
  if (file.empty() && !(command_line && command_line->HasSwitch(kPageSnapshotFileSwitch)))
    return nullptr;
  PageSnapshotIdentity expected = CurrentPageSnapshotIdentity();
  expected.v8_flags = std::string(v8_flags);
  PageSnapshotCheck check = CheckPageSnapshot(file, expected);
  if (check.accepted()) {
    snapshot_blob_ = {check.blob.data(), static_cast<int>(check.blob.size())};
    // V8 aborts on a blob it cannot read: it is asked first.
    if (!snapshot_blob_.IsValid()) check.refusal = std::string(kSnapshotUnreadable);
  }
  if (!check.accepted()) {
    LOG(WARNING) << kPageSnapshotRefused << check.refusal;
    snapshot_blob_ = {nullptr, 0};
    return nullptr;
  }
  return &snapshot_blob_;
}

void RendererIsolate::FlushPlatformTasks() {
  platform_->FlushForegroundTasks(isolate_);
  // The platform runs delayed tasks from timers of the loop it was given:
  // the ones that are due fire here.
  uv_run(uv_default_loop(), UV_RUN_NOWAIT);
  if (!base::SequencedTaskRunner::HasCurrentDefault()) return;
  base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
      base::BindOnce(&RendererIsolate::FlushPlatformTasks, weak_factory_.GetWeakPtr()),
      base::TimeDelta::FromMilliseconds(kPlatformTaskIntervalMs));
}

}  // namespace platform::content
