#include "tests/unit/content/renderer_test_isolate.h"

#include <uv.h>

#include <memory>

#include <node.h>

#include "platform/binding/isolate_holder.h"
#include "platform/content/renderer/dedicated_worker.h"

namespace platform::content::test {

v8::Isolate* RendererTestIsolate() {
  static v8::Isolate* isolate = [] {
    static std::unique_ptr<node::MultiIsolatePlatform> platform =
        node::MultiIsolatePlatform::Create(2);
    binding::IsolateHolder::Initialize(binding::IsolateHolder::ScriptMode::kNonStrict, nullptr,
                                       nullptr, "", nullptr, nullptr, platform.get());
    // Workers register their own isolates with the same platform.
    SetWorkerPlatform(platform.get());
    static uv_loop_t loop;
    uv_loop_init(&loop);
    v8::Isolate* isolate = v8::Isolate::Allocate();
    platform->RegisterIsolate(isolate, &loop);
    static auto* holder = new binding::IsolateHolder(
        isolate, nullptr, binding::IsolateHolder::AccessMode::kSingleThread,
        binding::IsolateHolder::IsolateType::kEmbedder);
    (void)holder;
    isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kScoped);
    isolate->Enter();
    return isolate;
  }();
  return isolate;
}

}  // namespace platform::content::test
