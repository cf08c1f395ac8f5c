// The scopes around every call from native code into script.
//
// MicrotaskScope applies the microtask policy: the browser process runs
// microtasks at explicit checkpoints (one when the scope opens, unless the
// caller skips it); every other process uses V8's own microtasks scope.
// IsolateLockScope takes V8's isolate lock, in the browser process only.
#pragma once

#include <memory>

#include <v8-forward.h>
#include <v8-microtask-queue.h>

namespace v8 {
class Locker;
}

namespace brivanel {

class MicrotaskScope {
 public:
  MicrotaskScope(v8::Isolate* isolate, v8::MicrotaskQueue* queue, bool skip_browser_checkpoint,
                 v8::MicrotasksScope::Type scope_type);
  ~MicrotaskScope();
  MicrotaskScope(const MicrotaskScope&) = delete;
  MicrotaskScope& operator=(const MicrotaskScope&) = delete;

  bool has_v8_scope() const { return scope_ != nullptr; }

 private:
  std::unique_ptr<v8::MicrotasksScope> scope_;
};

class IsolateLockScope {
 public:
  explicit IsolateLockScope(v8::Isolate* isolate);
  ~IsolateLockScope();
  IsolateLockScope(const IsolateLockScope&) = delete;
  IsolateLockScope& operator=(const IsolateLockScope&) = delete;

  bool holds_lock() const { return locker_ != nullptr; }

 private:
  std::unique_ptr<v8::Locker> locker_;
};

}  // namespace brivanel
