// The renderer's one isolate on Node.js's platform, without a Node.js
// environment: microtasks are scoped (they run when the outermost entry
// into script ends, never while script is on the stack), and the
// platform's foreground tasks for the isolate run from the main thread's
// loop. The isolate is entered and locked for the object's life. Its
// callbacks for code generation and modules are the page engine's
// (isolate_callbacks.h).
//
// A renderer client that needs the isolate as its own (the runtime's
// isolate host) wraps this object; nothing here knows of it.
//
// Renderer main thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <v8.h>

#include "platform/base/weak_ptr.h"
#include "platform/content/renderer/document_engine_names.h"

namespace node {
class MultiIsolatePlatform;
}
namespace platform::binding {
class IsolateHolder;
}

namespace platform::content {

class RendererIsolate {
 public:
  // `v8_flags` are set before V8 starts. The isolate comes from the
  // start-up snapshot built in (document_engine_snapshot.h) unless the
  // command line asks for the bundle, the flags differ from the ones it was
  // made with, or its header or V8 refuses it: then one line in the log
  // says why, and every document starts from the bundle.
  explicit RendererIsolate(std::string_view v8_flags = kRendererV8Flags);
  ~RendererIsolate();
  RendererIsolate(const RendererIsolate&) = delete;
  RendererIsolate& operator=(const RendererIsolate&) = delete;

  static RendererIsolate* Get();

  v8::Isolate* isolate() const { return isolate_; }
  node::MultiIsolatePlatform* platform() const { return platform_.get(); }
  // Whether the documents' contexts come from the start-up snapshot.
  bool uses_page_snapshot() const { return uses_page_snapshot_; }

 private:
  void FlushPlatformTasks();
  // The snapshot to start from, or null (the refusal logged).
  v8::StartupData* ChooseSnapshot(std::string_view v8_flags);

  // A snapshot read from a file (test hooks), and V8's view of the blob;
  // both live as long as the isolate.
  std::string snapshot_file_;
  v8::StartupData snapshot_blob_{nullptr, 0};
  bool uses_page_snapshot_ = false;

  std::unique_ptr<node::MultiIsolatePlatform> platform_;
  std::unique_ptr<binding::IsolateHolder> holder_;
  v8::Isolate* isolate_ = nullptr;
  std::unique_ptr<v8::Locker> locker_;
  base::WeakPtrFactory<RendererIsolate> weak_factory_{this};
};

// Every entry into a page's script from the renderer's own code (a task, a
// callback, an event) opens one: when the outermost closes, the microtask
// checkpoint runs.
class ScriptEntryScope {
 public:
  explicit ScriptEntryScope(v8::Isolate* isolate)
      : scope_(isolate, v8::MicrotasksScope::kRunMicrotasks) {}

 private:
  v8::MicrotasksScope scope_;
};

}  // namespace platform::content
