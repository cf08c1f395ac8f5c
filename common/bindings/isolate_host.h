// The process's one V8 isolate with the Node.js platform that drives it.
// The host enters the isolate and a Node.js context for the rest of the
// process's life and publishes the isolate through CurrentIsolate().
#pragma once

#include <memory>
#include <string>

namespace v8 {
class Isolate;
class Locker;
}  // namespace v8
namespace node {
class MultiIsolatePlatform;
}
struct uv_loop_s;

namespace platform::binding {
class IsolateHolder;
}

namespace brivanel {

class MicrotaskPump;

class IsolateHost {
 public:
  IsolateHost(uv_loop_s* event_loop, bool wasm_streaming);
  ~IsolateHost();
  IsolateHost(const IsolateHost&) = delete;
  IsolateHost& operator=(const IsolateHost&) = delete;

  // The process's isolate. There must be one: asking without is fatal.
  static v8::Isolate* CurrentIsolate();
  // The same, or null before the host exists and after it is gone.
  static v8::Isolate* CurrentIsolateIfAny();

  // After every task of the current thread, lets Node.js run its microtask
  // checkpoint and next-tick queue.
  void StartMicrotaskRunner();
  // Destroys every exit-clean-up object and stops the pump.
  void StopMicrotaskRunner();

  node::MultiIsolatePlatform* platform() const { return platform_.get(); }
  v8::Isolate* isolate() const { return isolate_; }
  platform::binding::IsolateHolder* holder() const { return holder_.get(); }

  // The V8 flags text: the fixed prefix followed by the JavaScript-flags
  // switch's value.
  static std::string V8FlagsText();
  // Node.js platform workers for a machine with `processors` processors.
  static int WorkerThreadCount(int processors);

 private:
  v8::Isolate* CreateIsolate(uv_loop_s* event_loop, bool wasm_streaming);

  std::unique_ptr<node::MultiIsolatePlatform> platform_;
  std::unique_ptr<platform::binding::IsolateHolder> holder_;
  v8::Isolate* isolate_ = nullptr;
  std::unique_ptr<v8::Locker> locker_;
  std::unique_ptr<MicrotaskPump> microtask_pump_;
};

}  // namespace brivanel
