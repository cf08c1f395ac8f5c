#include "common/node/process_bindings.h"

#include <algorithm>

#include <node.h>
#include <v8.h>

#include "common/bindings/module_function.h"
#include "common/bindings/script_scopes.h"
#include "common/node/names.h"
#include "common/node/node_environment.h"
#include "platform/base/logging.h"

namespace brivanel {

ProcessBindings::ProcessBindings(uv_loop_t* loop) : async_(new uv_async_t()) {
  CHECK_EQ(uv_async_init(loop, async_, &ProcessBindings::FlushPendingEnvironments), 0);
  async_->data = this;
  // Only a signal keeps the loop busy; the handle alone must not, or a
  // loop with nothing else to do would never be found empty.
  uv_unref(reinterpret_cast<uv_handle_t*>(async_));
}

ProcessBindings::~ProcessBindings() {
  pending_.clear();
  async_->data = nullptr;
  uv_close(reinterpret_cast<uv_handle_t*>(async_),
           [](uv_handle_t* handle) { delete reinterpret_cast<uv_async_t*>(handle); });
  async_ = nullptr;
}

void ProcessBindings::BindTo(v8::Isolate* isolate, v8::Local<v8::Object> process) {
  BindProcessMethods(process);
  SetModuleFunction(process, kActivateLoopMethod,
                    platform::base::BindRepeating(&ProcessBindings::ActivateEnvironment,
                                                  platform::base::Unretained(this)));
}

void ProcessBindings::BindProcessMethods(v8::Local<v8::Object>) {
  // The methods of every process kind join here as they are built.
}

void ProcessBindings::ForgetEnvironment(node::Environment* environment) {
  auto it = std::find(pending_.begin(), pending_.end(), environment);
  if (it != pending_.end()) pending_.erase(it);
}

void ProcessBindings::ActivateEnvironment(v8::Isolate* isolate) {
  node::Environment* environment = node::GetCurrentEnvironment(isolate->GetCurrentContext());
  if (!environment) return;
  if (std::find(pending_.begin(), pending_.end(), environment) != pending_.end()) return;
  pending_.push_back(environment);
  uv_async_send(async_);
}

void ProcessBindings::FlushPendingEnvironments(uv_async_t* handle) {
  auto* self = static_cast<ProcessBindings*>(handle->data);
  if (!self) return;
  std::vector<node::Environment*> pending;
  pending.swap(self->pending_);
  for (node::Environment* environment : pending) {
    NodeEnvironmentHandle* owner = NodeEnvironmentHandle::FromEnvironment(environment);
    if (!owner) continue;
    v8::Isolate* isolate = owner->isolate();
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
