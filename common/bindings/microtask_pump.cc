#include "common/bindings/microtask_pump.h"

#include <node.h>
#include <v8.h>

#include "common/bindings/script_scopes.h"
#include "platform/base/logging.h"

namespace brivanel {

void MicrotaskPump::DidProcessTask(const platform::base::PendingTask&) {
  // A task run by a nested loop inside a native call made from script: the
  // script that is still on the stack runs to completion first.
  if (!MayRunMicrotaskCheckpoint(isolate_)) return;
  NotifyMicrotaskCheckpoint(isolate_);
  v8::Isolate::Scope isolate_scope(isolate_);
  v8::HandleScope handle_scope(isolate_);
  // Closing a Node.js callback scope is what runs the microtask checkpoint
  // and the next-tick queue.
  node::CallbackScope scope(isolate_, v8::Object::New(isolate_), {0, 0});
}

void MicrotaskPump::AddToCurrentThread(MicrotaskPump* pump) {
  auto* executor = platform::base::SingleThreadTaskExecutor::GetCurrent();
  CHECK(executor) << "the microtask pump needs a task loop on this thread";
  executor->AddTaskObserver(pump);
}

void MicrotaskPump::RemoveFromCurrentThread(MicrotaskPump* pump) {
  if (auto* executor = platform::base::SingleThreadTaskExecutor::GetCurrent())
    executor->RemoveTaskObserver(pump);
}

}  // namespace brivanel
