/*
 * Decides, by process kind, when microtasks run and whether the isolate is locked around native
 * calls into script. In the browser process MicrotaskScope may run a checkpoint as it opens and
 * IsolateLockScope holds a v8::Locker; elsewhere the first wraps a v8::MicrotasksScope and the
 * second does nothing.
 */
#include "common/bindings/script_scopes.h"

#include <v8.h>

#include "common/node/process_kind.h"
#include "platform/binding/per_isolate_data.h"

namespace brivanel {
namespace {
MicrotaskCheckpointHook g_checkpoint_hook = nullptr;
}  // namespace

bool MayRunMicrotaskCheckpoint(v8::Isolate* isolate) {
  return !platform::binding::IsInScriptCall(isolate);
}

void SetMicrotaskCheckpointHookForTesting(MicrotaskCheckpointHook hook) {
  g_checkpoint_hook = hook;
}

void NotifyMicrotaskCheckpoint(v8::Isolate* isolate) {
  if (g_checkpoint_hook) g_checkpoint_hook(isolate);
}

bool RunMicrotaskCheckpointOutsideScript(v8::Isolate* isolate) {
  if (!MayRunMicrotaskCheckpoint(isolate)) return false;
  // The hook comes after the test above, so it is not called for a checkpoint that is refused.
  NotifyMicrotaskCheckpoint(isolate);
  isolate->PerformMicrotaskCheckpoint();
  return true;
}

MicrotaskScope::MicrotaskScope(v8::Isolate* isolate, v8::MicrotaskQueue* queue,
                               bool skip_browser_checkpoint,
                               v8::MicrotasksScope::Type scope_type) {
  if (IsBrowserProcess()) {
    // Called from script (a promise settled or a value serialised by a
    // native method) the checkpoint waits until the script has returned.
    if (!skip_browser_checkpoint) RunMicrotaskCheckpointOutsideScript(isolate);
    // scope_ stays null here, so closing the scope runs nothing in the browser process.
    return;
  }
  scope_ = std::make_unique<v8::MicrotasksScope>(isolate, queue, scope_type);
}

MicrotaskScope::~MicrotaskScope() = default;

IsolateLockScope::IsolateLockScope(v8::Isolate* isolate) {
  if (IsBrowserProcess()) locker_ = std::make_unique<v8::Locker>(isolate);
}

IsolateLockScope::~IsolateLockScope() = default;

}  // namespace brivanel
