// Per-isolate state of the binding library: template caches keyed by class
// record, the dispose observers, and the thread the isolate belongs to.
#pragma once

#include <list>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <v8-array-buffer.h>
#include <v8-forward.h>

#include "platform/base/task_runner.h"

namespace platform::binding {

struct WrapperInfo;

// The runner of the thread an isolate belongs to.
using TaskRunnerPtr = std::shared_ptr<platform::base::SingleThreadTaskRunner>;

class PerIsolateData {
 public:
  // Told about the end of the isolate: before it is disposed (handles may
  // still be released) and after (only native clean-up is left).
  class DisposeObserver {
   public:
    virtual void OnBeforeDispose(v8::Isolate* isolate) = 0;
    virtual void OnDisposed() = 0;

   protected:
    virtual ~DisposeObserver() = default;
  };

  PerIsolateData(v8::Isolate* isolate, v8::ArrayBuffer::Allocator* allocator,
                 TaskRunnerPtr task_runner);
  ~PerIsolateData();
  PerIsolateData(const PerIsolateData&) = delete;
  PerIsolateData& operator=(const PerIsolateData&) = delete;

  // The data of `isolate`, or null when the binding library does not know it.
  static PerIsolateData* From(v8::Isolate* isolate);

  v8::Isolate* isolate() const { return isolate_; }
  v8::ArrayBuffer::Allocator* allocator() const { return allocator_; }
  // May be null when the isolate's thread runs no task loop.
  const TaskRunnerPtr& task_runner() const { return task_runner_; }

  // Cached templates, one per class record, kept for the isolate's life.
  v8::Local<v8::ObjectTemplate> GetObjectTemplate(const WrapperInfo* info);
  void SetObjectTemplate(const WrapperInfo* info, v8::Local<v8::ObjectTemplate> templ);
  v8::Local<v8::FunctionTemplate> GetFunctionTemplate(const WrapperInfo* info);
  void SetFunctionTemplate(const WrapperInfo* info, v8::Local<v8::FunctionTemplate> templ);
  // The internalized string of a text of static storage (a names header's
  // constant), made once and kept for the isolate's life: code that names
  // the same properties over and over skips making and internalizing them.
  // The text's address and length are the key, so it must never change.
  v8::Local<v8::String> GetStaticString(std::string_view text);

  // Adding, removing and testing an observer take constant time: a process
  // may hold hundreds of thousands of them (one per pending promise).
  void AddDisposeObserver(DisposeObserver* observer);
  void RemoveDisposeObserver(DisposeObserver* observer);
  bool HasDisposeObserver(DisposeObserver* observer) const;
  size_t dispose_observer_count() const { return dispose_observers_.size(); }

  // How many native calls made from script are running on this isolate,
  // nested ones included. Non-zero means script is on the stack, so no
  // microtask checkpoint may run (run to completion).
  int script_call_depth() const { return script_call_depth_; }

  // Called by the isolate holder around the isolate's disposal. Observers
  // may remove themselves (or others) while being notified.
  void NotifyBeforeDispose();
  void NotifyDisposed();

 private:
  void Notify(bool before);

  v8::Isolate* isolate_;
  v8::ArrayBuffer::Allocator* allocator_;
  TaskRunnerPtr task_runner_;
  struct Templates;
  std::unique_ptr<Templates> templates_;
  // Registration order, for the notifications, and each observer's place.
  std::list<DisposeObserver*> dispose_observers_;
  std::unordered_map<DisposeObserver*, std::list<DisposeObserver*>::iterator> dispose_index_;
  int script_call_depth_ = 0;

  friend class ScriptCallScope;
};

// Held around every native call made from script (the bound-method
// trampolines and the runtime's other native functions). Counts nothing for
// an isolate the binding library does not know.
class ScriptCallScope {
 public:
  explicit ScriptCallScope(v8::Isolate* isolate) : data_(PerIsolateData::From(isolate)) {
    if (data_) ++data_->script_call_depth_;
  }
  ~ScriptCallScope() {
    if (data_) --data_->script_call_depth_;
  }
  ScriptCallScope(const ScriptCallScope&) = delete;
  ScriptCallScope& operator=(const ScriptCallScope&) = delete;

 private:
  PerIsolateData* data_;
};

// True while a native call made from script is running on `isolate`.
bool IsInScriptCall(v8::Isolate* isolate);

}  // namespace platform::binding
