// The runtime's native methods on Node.js's `process` object, and the state
// they keep: the environments whose next-tick queue and microtasks must run
// at the loop's next turn. One per owner of a Node.js loop, created and
// destroyed on that loop's thread.
#pragma once

#include <vector>

#include <uv.h>
#include <v8-forward.h>

namespace node {
class Environment;
}

namespace brivanel {

class ProcessBindings {
 public:
  explicit ProcessBindings(uv_loop_t* loop);
  virtual ~ProcessBindings();
  ProcessBindings(const ProcessBindings&) = delete;
  ProcessBindings& operator=(const ProcessBindings&) = delete;

  // Installs every method on `process`, before the environment loads.
  void BindTo(v8::Isolate* isolate, v8::Local<v8::Object> process);
  // The methods of every process kind, on any object.
  static void BindProcessMethods(v8::Local<v8::Object> target);

  // Before an environment is freed: no flush may reach it afterwards.
  void ForgetEnvironment(node::Environment* environment);

  // Adds the current context's environment to the pending list (once) and
  // signals the loop; the script method.
  void ActivateEnvironment(v8::Isolate* isolate);
  size_t pending_count_for_testing() const { return pending_.size(); }

 private:
  static void FlushPendingEnvironments(uv_async_t* handle);

  uv_async_t* async_ = nullptr;
  std::vector<node::Environment*> pending_;
};

}  // namespace brivanel
