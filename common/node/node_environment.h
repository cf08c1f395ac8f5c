// One Node.js environment bound to one script context, shared: the last
// reference stops nothing but frees the environment, its isolate data and
// its context handle, in that order.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <v8-forward.h>
#include <v8-persistent-handle.h>

namespace node {
class Environment;
class IsolateData;
}  // namespace node

namespace brivanel {

class NodeEnvironmentHandle {
 public:
  NodeEnvironmentHandle(node::Environment* environment, v8::Isolate* isolate,
                        node::IsolateData* isolate_data, v8::Local<v8::Context> context);
  ~NodeEnvironmentHandle();
  NodeEnvironmentHandle(const NodeEnvironmentHandle&) = delete;
  NodeEnvironmentHandle& operator=(const NodeEnvironmentHandle&) = delete;

  // The handle of a live environment, or null.
  static NodeEnvironmentHandle* FromEnvironment(node::Environment* environment);

  node::Environment* environment() const { return environment_; }
  v8::Isolate* isolate() const { return isolate_; }
  v8::Local<v8::Context> context() const;
  // Node.js's `process` object; empty until the environment was loaded.
  v8::Local<v8::Object> process_object() const;
  void set_process_object(v8::Local<v8::Object> process);
  // Node.js's internal require, kept by a load done in two steps; empty
  // otherwise.
  v8::Local<v8::Function> native_require() const;
  void set_native_require(v8::Local<v8::Function> require);

  // Replaces what process.exit() (and an uncaught exception) does: the
  // handler gets the code, then the environment stops running script, so
  // that nothing after process.exit() runs.
  void SetProcessExitHandler(std::function<void(int exit_code)> handler);

  // Node.js's exit event at an orderly end that the runtime decides on (the
  // application's quit, a utility child's shutdown), once per environment:
  // nothing when process.exit() has emitted it already. `exit_code`, when
  // given, is stored in process.exitCode first; the listeners get
  // process.exitCode. Returns the code the process is to end with, which is
  // what process.exitCode holds after the listeners (as in Node.js, also
  // when one of them threw); empty when the event was not emitted. A
  // listener that calls process.exit() or throws reaches the environment's
  // exit handler as well, whose code is the same. Outside any loop pass,
  // with no script on the stack.
  std::optional<int> EmitExitEvent(std::optional<int> exit_code);

  // process.exitCode as Node.js reads it at its end (a 32-bit integer; 0
  // when unset or not a number); empty when `process` is not there or
  // cannot be read.
  std::optional<int> GetProcessExitCode();

  // Keeps the native side of the app-code-loaded method for the life of
  // the environment; returns where it is kept.
  std::function<void()>* KeepAppCodeLoadedCallback(std::function<void()> callback) {
    app_code_loaded_ = std::make_unique<std::function<void()>>(std::move(callback));
    return app_code_loaded_.get();
  }

  // Node.js's stop: with `terminate_isolate` false the isolate stays usable.
  void Stop(bool terminate_isolate);

 private:
  node::Environment* environment_;
  v8::Isolate* isolate_;
  node::IsolateData* isolate_data_;
  v8::Global<v8::Context> context_;
  v8::Global<v8::Object> process_;
  v8::Global<v8::Function> native_require_;
  std::unique_ptr<std::function<void()>> app_code_loaded_;
};

using NodeEnvironmentPtr = std::shared_ptr<NodeEnvironmentHandle>;

}  // namespace brivanel
