#include "platform/content/renderer/renderer_isolate.h"

#include <node.h>
#include <uv.h>

#include <string>

#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/time.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/content/renderer/isolate_callbacks.h"

namespace platform::content {
namespace {

RendererIsolate* g_renderer_isolate = nullptr;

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
  if (!v8_flags.empty()) {
    std::string flags(v8_flags);
    v8::V8::SetFlagsFromString(flags.data(), flags.size());
  }
  platform_ = node::MultiIsolatePlatform::Create(kPlatformWorkers, nullptr, nullptr);
  v8::V8::InitializePlatform(platform_.get());
  v8::V8::Initialize();
  binding::IsolateHolder::Initialize(binding::IsolateHolder::ScriptMode::kNonStrict,
                                     binding::IsolateHolder::SharedArrayBufferAllocator(),
                                     nullptr, v8_flags, nullptr, nullptr, nullptr);

  v8::Isolate* isolate = v8::Isolate::Allocate();
  // The platform wants a loop for the isolate; nothing else of this process
  // uses it (no Node.js environment): its foreground tasks and due timers
  // are run from the main thread's loop below.
  platform_->RegisterIsolate(isolate, uv_default_loop());
  binding::TaskRunnerPtr runner;
  if (base::SingleThreadTaskRunner::HasCurrentDefault())
    runner = base::SingleThreadTaskRunner::GetCurrentDefault();
  holder_ = std::make_unique<binding::IsolateHolder>(
      isolate, std::move(runner), binding::IsolateHolder::AccessMode::kSingleThread,
      binding::IsolateHolder::IsolateType::kMainThread);
  isolate_ = holder_->isolate();
  isolate_->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
  // The page engine answers for its documents until an embedder (Node.js)
  // sets callbacks that ask it first.
  InstallPageIsolateCallbacks(isolate_);
  locker_ = std::make_unique<v8::Locker>(isolate_);
  isolate_->Enter();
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
