#include "common/node/node_environment.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <node.h>
#include <uv.h>
#include <v8.h>

#include "common/node/names.h"
#include "platform/binding/converter.h"

namespace brivanel {
namespace {

std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
std::map<node::Environment*, NodeEnvironmentHandle*>& Registry() {
  static auto* registry = new std::map<node::Environment*, NodeEnvironmentHandle*>();
  return *registry;
}

// Node.js cleans an environment up by running its loop with script barred
// from the whole isolate. Where other environments share that loop (a
// renderer's frames), their timers and immediates falling due in such a
// pass would call into script and fail: Node.js retries a failed timer for
// ever, and a failed immediate aborts. So they are held back while it
// cleans up, and started again after, with what was left of their wait.
class SharedLoopHold {
 public:
  explicit SharedLoopHold(uv_loop_t* loop) : loop_(loop) {
    if (!loop_) return;
    uv_walk(loop_, &SharedLoopHold::Collect, this);
    for (const Held& held : held_) {
      if (held.handle->type == UV_TIMER) {
        uv_timer_stop(reinterpret_cast<uv_timer_t*>(held.handle));
      } else {
        uv_check_stop(reinterpret_cast<uv_check_t*>(held.handle));
      }
    }
  }
  ~SharedLoopHold() {
    if (!loop_ || held_.empty()) return;
    // What the clean-up closed is gone from the loop (or going).
    std::set<uv_handle_t*> alive;
    uv_walk(
        loop_, [](uv_handle_t* handle, void* into) {
          static_cast<std::set<uv_handle_t*>*>(into)->insert(handle);
        },
        &alive);
    for (const Held& held : held_) {
      if (!alive.count(held.handle) || uv_is_closing(held.handle) || uv_is_active(held.handle))
        continue;
      if (held.handle->type == UV_TIMER) {
        uv_timer_start(reinterpret_cast<uv_timer_t*>(held.handle), held.timer_cb, held.due_in,
                       held.repeat);
      } else {
        uv_check_start(reinterpret_cast<uv_check_t*>(held.handle), held.check_cb);
      }
    }
  }
  SharedLoopHold(const SharedLoopHold&) = delete;
  SharedLoopHold& operator=(const SharedLoopHold&) = delete;

 private:
  struct Held {
    uv_handle_t* handle;
    uv_timer_cb timer_cb = nullptr;
    uint64_t due_in = 0;
    uint64_t repeat = 0;
    uv_check_cb check_cb = nullptr;
  };

  static void Collect(uv_handle_t* handle, void* arg) {
    auto* self = static_cast<SharedLoopHold*>(arg);
    if (!uv_is_active(handle) || uv_is_closing(handle)) return;
    if (handle->type == UV_TIMER) {
      auto* timer = reinterpret_cast<uv_timer_t*>(handle);
      self->held_.push_back(
          {handle, timer->timer_cb, uv_timer_get_due_in(timer), uv_timer_get_repeat(timer)});
    } else if (handle->type == UV_CHECK) {
      Held held{handle};
      held.check_cb = reinterpret_cast<uv_check_t*>(handle)->check_cb;
      self->held_.push_back(held);
    }
  }

  uv_loop_t* const loop_;
  std::vector<Held> held_;
};

}  // namespace

NodeEnvironmentHandle::NodeEnvironmentHandle(node::Environment* environment, v8::Isolate* isolate,
                                             node::IsolateData* isolate_data,
                                             v8::Local<v8::Context> context)
    : environment_(environment),
      isolate_(isolate),
      isolate_data_(isolate_data),
      context_(isolate, context) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  Registry()[environment_] = this;
}

NodeEnvironmentHandle::~NodeEnvironmentHandle() {
  {
    std::lock_guard<std::mutex> hold(RegistryLock());
    Registry().erase(environment_);
  }
  v8::HandleScope scope(isolate_);
  uv_loop_t* loop = nullptr;
  {
    v8::Context::Scope context_scope(context());
    loop = node::GetCurrentEventLoop(isolate_);
  }
  process_.Reset();
  native_require_.Reset();
  context_.Reset();
  {
    SharedLoopHold hold(loop);
    node::FreeEnvironment(environment_);
  }
  // Null where the embedder shares one isolate data among its environments.
  if (isolate_data_) node::FreeIsolateData(isolate_data_);
}

NodeEnvironmentHandle* NodeEnvironmentHandle::FromEnvironment(node::Environment* environment) {
  std::lock_guard<std::mutex> hold(RegistryLock());
  auto it = Registry().find(environment);
  return it == Registry().end() ? nullptr : it->second;
}

v8::Local<v8::Context> NodeEnvironmentHandle::context() const { return context_.Get(isolate_); }

v8::Local<v8::Object> NodeEnvironmentHandle::process_object() const {
  return process_.Get(isolate_);
}

void NodeEnvironmentHandle::set_process_object(v8::Local<v8::Object> process) {
  process_.Reset(isolate_, process);
}

v8::Local<v8::Function> NodeEnvironmentHandle::native_require() const {
  return native_require_.Get(isolate_);
}

void NodeEnvironmentHandle::set_native_require(v8::Local<v8::Function> require) {
  native_require_.Reset(isolate_, require);
}

void NodeEnvironmentHandle::SetProcessExitHandler(std::function<void(int exit_code)> handler) {
  node::SetProcessExitHandler(environment_,
                              [handler = std::move(handler)](node::Environment* env, int code) {
                                handler(code);
                                // Node.js's own handler never returns; stopping
                                // the environment keeps the script after
                                // process.exit() from running.
                                node::Stop(env);
                              });
}

std::optional<int> NodeEnvironmentHandle::EmitExitEvent(std::optional<int> exit_code) {
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> process = process_.Get(isolate_);
  if (process.IsEmpty()) return std::nullopt;
  v8::Local<v8::String> exiting_key = platform::binding::StringToSymbol(isolate_, kExitingProperty);
  v8::Local<v8::String> code_key = platform::binding::StringToSymbol(isolate_, kExitCodeProperty);
  {
    v8::TryCatch try_catch(isolate_);
    v8::Local<v8::Value> exiting;
    if (!process->Get(context, exiting_key).ToLocal(&exiting) || exiting->BooleanValue(isolate_))
      return std::nullopt;
    if (exit_code &&
        process->Set(context, code_key, v8::Integer::New(isolate_, *exit_code)).IsNothing())
      return std::nullopt;
  }
  // No try-catch of ours around the listeners: what they throw goes to
  // Node.js's uncaught-exception handling, as any callback's would.
  v8::Maybe<int> emitted = node::EmitProcessExit(environment_);
  if (emitted.IsJust()) return emitted.FromJust();
  // A listener threw or ended the environment: Node.js ends with the code
  // process.exitCode holds by then.
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> code;
  int32_t value = 0;
  if (isolate_->IsExecutionTerminating() || !process->Get(context, code_key).ToLocal(&code) ||
      !code->Int32Value(context).To(&value))
    return std::nullopt;
  return value;
}

std::optional<int> NodeEnvironmentHandle::GetProcessExitCode() {
  if (isolate_->IsExecutionTerminating()) return std::nullopt;
  v8::HandleScope scope(isolate_);
  v8::Local<v8::Context> context = context_.Get(isolate_);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> process = process_.Get(isolate_);
  if (process.IsEmpty()) return std::nullopt;
  v8::TryCatch try_catch(isolate_);
  v8::Local<v8::Value> code;
  int32_t value = 0;
  if (!process->Get(context, platform::binding::StringToSymbol(isolate_, kExitCodeProperty))
           .ToLocal(&code) ||
      !code->Int32Value(context).To(&value)) {
    return std::nullopt;
  }
  return value;
}

void NodeEnvironmentHandle::Stop(bool terminate_isolate) {
  node::Stop(environment_, terminate_isolate ? node::StopFlags::kNoFlags
                                             : node::StopFlags::kDoNotTerminateIsolate);
}

}  // namespace brivanel
