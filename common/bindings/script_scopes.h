// The scopes around every call from native code into script.
//
// MicrotaskScope applies the microtask policy: the browser process runs
// microtasks at explicit checkpoints (one when the scope opens, unless the
// caller skips it or script is on the stack); every other process uses V8's
// own microtasks scope.
// IsolateLockScope takes V8's isolate lock, in the browser process only.
//
// Run to completion: no checkpoint runs while a native call made from script
// is under way (the binding layer counts them), nested run loops included.
// Reactions queued meanwhile run once the script has returned to its entry.
#pragma once

#include <memory>

#include <v8-forward.h>
#include <v8-microtask-queue.h>

namespace v8 {
class Locker;
}

namespace brivanel {

// Runs a microtask checkpoint on `isolate` unless script is on the stack;
// true when it ran. Every checkpoint the runtime itself asks for goes
// through here or through MicrotaskPump, which applies the same rule.
bool RunMicrotaskCheckpointOutsideScript(v8::Isolate* isolate);

// True when no native call made from script is running on `isolate`, so a
// checkpoint may run.
bool MayRunMicrotaskCheckpoint(v8::Isolate* isolate);

// For tests: called just before each checkpoint the runtime runs (null
// removes the hook).
using MicrotaskCheckpointHook = void (*)(v8::Isolate* isolate);
void SetMicrotaskCheckpointHookForTesting(MicrotaskCheckpointHook hook);
void NotifyMicrotaskCheckpoint(v8::Isolate* isolate);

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
