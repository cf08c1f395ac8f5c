// Per-isolate state of the binding library: template caches keyed by class
// record, the dispose observers, and the thread the isolate belongs to.
#pragma once

#include <map>
#include <memory>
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

  void AddDisposeObserver(DisposeObserver* observer);
  void RemoveDisposeObserver(DisposeObserver* observer);
  bool HasDisposeObserver(DisposeObserver* observer) const;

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
  std::vector<DisposeObserver*> dispose_observers_;
};

}  // namespace platform::binding
