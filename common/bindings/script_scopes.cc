#include "common/bindings/script_scopes.h"

#include <v8.h>

#include "common/node/process_kind.h"

namespace brivanel {

MicrotaskScope::MicrotaskScope(v8::Isolate* isolate, v8::MicrotaskQueue* queue,
                               bool skip_browser_checkpoint,
                               v8::MicrotasksScope::Type scope_type) {
  if (IsBrowserProcess()) {
    if (!skip_browser_checkpoint) isolate->PerformMicrotaskCheckpoint();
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
