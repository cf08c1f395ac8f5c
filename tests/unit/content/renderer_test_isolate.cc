/*
 * Builds the single V8 isolate that the tests share and hands the same pointer to every caller.
 * The first call sets up V8 on a Node platform, picks a start-up source, then allocates,
 * registers, initialises and enters the isolate in that order. Platform, loop and holder are
 * static because the isolate keeps using them after set-up returns.
 */
#include "tests/unit/content/renderer_test_isolate.h"

#include "platform/content/renderer/document_engine.h"

#include <uv.h>

#include <memory>

#include <node.h>

#include <cstdlib>

#include "platform/base/logging.h"
#include "platform/binding/isolate_holder.h"
#include "platform/content/renderer/dedicated_worker.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/document_engine_snapshot.h"

namespace platform::content::test {

v8::Isolate* RendererTestIsolate() {
  static v8::Isolate* isolate = [] {
    static std::unique_ptr<node::MultiIsolatePlatform> platform =
        node::MultiIsolatePlatform::Create(2);
    binding::IsolateHolder::Initialize(binding::IsolateHolder::ScriptMode::kNonStrict, nullptr,
                                       nullptr, kRendererV8Flags, nullptr, nullptr, platform.get());
    // As a renderer: from the built-in start-up snapshot, unless the run
    // asks for the bundle's road.
    static v8::StartupData blob{nullptr, 0};
    binding::IsolateHolder::StartupParams startup{nullptr, nullptr};
    // Only presence counts: even an empty value or "0" turns the snapshot off and leaves both
    // startup pointers null.
    if (!std::getenv(kNoPageSnapshotEnvVar)) {
      PageSnapshotCheck check = CheckPageSnapshot(EmbeddedPageSnapshot(), CurrentPageSnapshotIdentity());
      // A refused snapshot ends the run rather than falling back, so tests can't quietly take the
      // other start-up path.
      CHECK(check.accepted()) << check.refusal;
      blob = {check.blob.data(), static_cast<int>(check.blob.size())};
      startup = {&blob, PageExternalReferences()};
    }
    // Workers register their own isolates with the same platform.
    SetWorkerPlatform(platform.get());
    static uv_loop_t loop;
    uv_loop_init(&loop);
    v8::Isolate* isolate = v8::Isolate::Allocate();
    // Must come before the isolate is initialised, since V8 asks the platform for this isolate's
    // task runner during that step.
    platform->RegisterIsolate(isolate, &loop);
    static auto* holder = new binding::IsolateHolder(
        isolate, nullptr, binding::IsolateHolder::AccessMode::kSingleThread,
        binding::IsolateHolder::IsolateType::kEmbedder, startup);
    (void)holder;
    // Microtasks run when the outermost running MicrotasksScope closes, or at an explicit
    // checkpoint, not whenever a call returns.
    isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
    // Module questions go to the documents' module maps, as a renderer's do.
    isolate->SetHostImportModuleDynamicallyCallback(
        [](v8::Local<v8::Context> context, v8::Local<v8::Data>, v8::Local<v8::Value> resource_name,
           v8::Local<v8::String> specifier, v8::Local<v8::FixedArray>) {
          return DocumentEngine::ImportModuleDynamically(context, resource_name, specifier);
        });
    isolate->SetHostInitializeImportMetaObjectCallback(
        [](v8::Local<v8::Context> context, v8::Local<v8::Module> module, v8::Local<v8::Object> meta) {
          DocumentEngine::InitializeImportMeta(context, module, meta);
        });
    // Never exited, so the isolate stays current on the thread that made the first call; later
    // calls don't enter it.
    isolate->Enter();
    if (startup.snapshot_blob) UsePageSnapshot(isolate);
    return isolate;
  }();
  return isolate;
}

}  // namespace platform::content::test
