// Node.js in a dedicated worker: one observer per worker thread, with a
// worker-kind embedder whose libuv loop is the worker's alone, and the
// worker's environment. Made at the worker context's ready hook, deleted at
// its destroying hook (after "exit" on the worker's `process`), or with the
// thread when it ends first.
//
// The worker's `process` has the native process methods, and none of a
// frame's keys (main frame, context isolation, context id).
//
// Worker thread.
#pragma once

#include <memory>
#include <vector>

#include <v8.h>

#include "common/node/node_environment.h"
#include "platform/content/content_client.h"

namespace brivanel {

class NodeEmbedder;
class ProcessBindings;

class WorkerNodeObserver {
 public:
  // This thread's observer, or null.
  static WorkerNodeObserver* GetCurrent();
  // Makes an observer and installs it in this thread's slot (deleting the
  // one it replaces).
  static WorkerNodeObserver* Create();
  // Deletes the installed observer, if any.
  static void ClearCurrent();

  ~WorkerNodeObserver();
  WorkerNodeObserver(const WorkerNodeObserver&) = delete;
  WorkerNodeObserver& operator=(const WorkerNodeObserver&) = delete;

  // Starts the worker's environment in `context`. Initialises Node.js for
  // the process first when no frame has.
  void OnWorkerContextCreated(v8::Local<v8::Context> context);
  // Emits "exit", frees the environment and deletes this observer.
  void OnWorkerContextReleased(v8::Local<v8::Context> context);

  NodeEmbedder* embedder() const { return embedder_.get(); }
  size_t environment_count() const { return environments_.size(); }

 private:
  WorkerNodeObserver();

  // Destroyed in reverse: environments, bindings, embedder.
  std::unique_ptr<NodeEmbedder> embedder_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  std::vector<NodeEnvironmentPtr> environments_;
};

// What a renderer client does at the worker hooks: only for dedicated
// workers, only when the process was started with Node.js in workers.
bool ShouldStartNodeInWorker(platform::content::WorkerScopeKind kind);
void StartNodeInWorker(v8::Local<v8::Context> context, platform::content::WorkerScopeKind kind);
void StopNodeInWorker(v8::Local<v8::Context> context, platform::content::WorkerScopeKind kind);

}  // namespace brivanel
