// The clients of the renderer processes as far as this build has them:
// both do only what every renderer client does (the frames' message
// receivers). (The browser's is browser/browser_client.h, the utility
// processes' utility/utility_client.h.)
#pragma once

#include <memory>

#include "renderer/renderer_client_common.h"
#include "renderer/worker_node_observer.h"

namespace brivanel {

// Renderers whose pages may run Node.js.
class NodeRendererClient : public RendererClientCommon {
 public:
  void WorkerContextReady(v8::Local<v8::Context> context,
                          platform::content::WorkerScopeKind kind) override {
    StartNodeInWorker(context, kind);
  }
  void WorkerContextDestroying(v8::Local<v8::Context> context,
                               platform::content::WorkerScopeKind kind) override {
    StopNodeInWorker(context, kind);
  }
};
// Sandboxed renderers.
class SandboxedRendererClient : public RendererClientCommon {};

}  // namespace brivanel
