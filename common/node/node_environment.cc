#include "common/node/node_environment.h"

#include <map>
#include <mutex>

#include <node.h>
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
  process_.Reset();
  context_.Reset();
  node::FreeEnvironment(environment_);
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

void NodeEnvironmentHandle::Stop(bool terminate_isolate) {
  node::Stop(environment_, terminate_isolate ? node::StopFlags::kNoFlags
                                             : node::StopFlags::kDoNotTerminateIsolate);
}

}  // namespace brivanel
