/*
 * Gives a dedicated worker's thread its own Node.js environment and takes it away again, through
 * one observer held in a thread-local slot. StartNodeInWorker checks the worker kind and the
 * process switch, installs an observer and passes it the context; OnWorkerContextCreated then
 * prepares Node.js, builds the environment, loads it and starts polling. StopNodeInWorker makes
 * the same check and has the observer emit the exit event, free the environment and delete itself.
 * Both must run on the worker's own thread, because the slot is looked up per thread.
 */
#include "renderer/worker_node_observer.h"

#include <node.h>

#include <algorithm>
#include <utility>

#include "common/node/names.h"
#include "common/node/node_embedder.h"
#include "common/node/process_bindings.h"
#include "platform/base/command_line.h"
#include "platform/base/logging.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/binding/converter.h"
#include "renderer/names.h"
#include "renderer/node_process_init.h"

namespace brivanel {
namespace {

// The thread's observer; its deleter runs when the thread ends with one
// still installed.
thread_local std::unique_ptr<WorkerNodeObserver> t_observer;

using platform::binding::StringToV8;

}  // namespace

WorkerNodeObserver* WorkerNodeObserver::GetCurrent() { return t_observer.get(); }

WorkerNodeObserver* WorkerNodeObserver::Create() {
  t_observer.reset(new WorkerNodeObserver());
  return t_observer.get();
}

void WorkerNodeObserver::ClearCurrent() { t_observer.reset(); }

// embedder_ is declared first and so initialised first; the bindings take its loop here.
WorkerNodeObserver::WorkerNodeObserver()
    : embedder_(NodeEmbedder::Create(EmbedderKind::kWorker)),
      process_bindings_(std::make_unique<ProcessBindings>(embedder_->uv_loop())) {}

WorkerNodeObserver::~WorkerNodeObserver() {
  // The embedder holds a plain pointer to one of the environments, so it is cleared before they
  // are freed. The embedder goes last because both the environments and the bindings were made
  // from it.
  if (embedder_) embedder_->set_environment(nullptr);
  environments_.clear();
  process_bindings_.reset();
  embedder_.reset();
}

void WorkerNodeObserver::OnWorkerContextCreated(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handles(isolate);
  v8::Context::Scope context_scope(context);
  v8::MicrotasksScope microtasks(isolate, v8::MicrotasksScope::kDoNotRunMicrotasks);

  // No frame may have started Node.js in this process yet.
  InitializeNodeOnce(embedder_.get(), context);
  embedder_->PrepareEmbedThread();
  CHECK(node::InitializeContext(context).FromMaybe(false)) << "Node.js refused the worker's context";

  NodeEnvironmentPtr environment =
      embedder_->CreateEnvironmentWithArgs(context, nullptr);
  // The observer stays installed without an environment; at release no match is found and the slot
  // is just cleared.
  if (!environment) return;

  v8::Local<v8::Object> global = context->Global();
  // Kept as a frame's are; a worker's global has none of them, so the
  // copies hold undefined.
  for (std::string_view name : kPageGlobalNames) {
    // A getter that throws is swallowed here and its name is skipped, so it cannot stop the start.
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    if (!global->Get(context, StringToV8(isolate, name)).ToLocal(&value)) continue;
    std::string prefixed(kPageGlobalPrefix);
    prefixed += name;
    CHECK(global->Set(context, StringToV8(isolate, prefixed), value).FromMaybe(false))
        << "the worker's global refused " << prefixed;
  }

  // Node.js's own handler would end the whole renderer: process.exit() in
  // a worker ends the worker (the environment stops running script).
  environment->SetProcessExitHandler([](int) { platform::content::CloseCurrentWorker(); });
  // Bound ahead of LoadEnvironment, so script run by the load already finds the native methods on
  // `process`.
  process_bindings_->BindTo(isolate, environment->process_object());
  std::string error;
  // A failed load is logged and not fatal: the environment is still registered below, so release
  // can find and free it.
  if (!embedder_->LoadEnvironment(environment.get(), &error))
    LOG(ERROR) << "the worker's Node.js environment did not load: " << error;

  embedder_->set_environment(environment.get());
  embedder_->StartPolling();
  // The list is kept sorted by address. The insert below moves the handle away, so the embedder is
  // given the raw pointer before that.
  auto at = std::lower_bound(environments_.begin(), environments_.end(), environment,
                             [](const NodeEnvironmentPtr& a, const NodeEnvironmentPtr& b) {
                               return a.get() < b.get();
                             });
  if (at == environments_.end() || at->get() != environment.get())
    environments_.insert(at, std::move(environment));
}

void WorkerNodeObserver::OnWorkerContextReleased(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  NodeEnvironmentHandle* found = nullptr;
  for (const NodeEnvironmentPtr& environment : environments_) {
    if (environment->context() == context) found = environment.get();
  }
  // Once per environment: not again after process.exit() emitted it.
  if (found) found->EmitExitEvent(std::nullopt);
  // Freeing the environment must not run the worker's microtasks.
  const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  if (found) {
    // `found` points at an environment the list owns, so whatever needs it comes before the erase
    // that frees it.
    process_bindings_->ForgetEnvironment(found->environment());
    if (embedder_->environment() == found) embedder_->set_environment(nullptr);
    environments_.erase(std::remove_if(environments_.begin(), environments_.end(),
                                       [found](const NodeEnvironmentPtr& environment) {
                                         return environment.get() == found;
                                       }),
                        environments_.end());
  }
  isolate->SetMicrotasksPolicy(policy);
  // Nothing of this observer is used after this.
  ClearCurrent();
}

bool ShouldStartNodeInWorker(platform::content::WorkerScopeKind kind) {
  if (kind != platform::content::WorkerScopeKind::kDedicated) return false;
  // Asked first, so that the switch is not looked up on a command line that was not set up.
  return platform::base::CommandLine::InitializedForCurrentProcess() &&
         platform::base::CommandLine::ForCurrentProcess()->HasSwitch(kNodeInWorkerSwitch);
}

void StartNodeInWorker(v8::Local<v8::Context> context, platform::content::WorkerScopeKind kind) {
  if (!ShouldStartNodeInWorker(kind) || WorkerNodeObserver::GetCurrent()) return;
  WorkerNodeObserver::Create()->OnWorkerContextCreated(context);
}

void StopNodeInWorker(v8::Local<v8::Context> context, platform::content::WorkerScopeKind kind) {
  if (!ShouldStartNodeInWorker(kind)) return;
  if (WorkerNodeObserver* observer = WorkerNodeObserver::GetCurrent())
    observer->OnWorkerContextReleased(context);
}

}  // namespace brivanel
