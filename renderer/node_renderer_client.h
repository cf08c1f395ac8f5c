// The client of a renderer that runs without the sandbox: Node.js starts in
// the runtime context of every frame that runs the preload. One renderer
// embedder (the default loop, one isolate data for the renderer's life)
// serves the process; each
// such context gets an environment of its own, whose initialisation script
// (lib/renderer/init.js) runs the page's preloads before any page script.
// The frame's document is held from its context's creation until that
// script says the preloads have run.
//
// The loop's environment (the one whose context the embedder's passes
// enter) is handed on when its context goes: to another live environment,
// else to the next one started, which also wakes the embed thread again.
//
// Renderer main thread.
#pragma once

#include <memory>
#include <vector>

#include "common/node/node_embedder.h"
#include "common/node/node_environment.h"
#include "renderer/renderer_client_common.h"

namespace brivanel {

class ProcessBindings;

class NodeRendererClient : public RendererClientCommon {
 public:
  NodeRendererClient();
  ~NodeRendererClient() override;

  // RendererClientCommon.
  void RenderThreadReady() override;
  void RenderFrameCreated(platform::content::RenderFrame* frame) override;
  void OnScriptContextCreated(v8::Local<v8::Context> context,
                              platform::content::RenderFrame* frame) override;
  void OnScriptContextReleased(v8::Local<v8::Context> context,
                               platform::content::RenderFrame* frame) override;
  void OnDocumentStart(platform::content::RenderFrame* frame) override;
  void OnDocumentEnd(platform::content::RenderFrame* frame) override;
  // On the worker's thread: Node.js for dedicated workers, when the
  // renderer has the worker switch (worker_node_observer.h).
  void WorkerContextReady(v8::Local<v8::Context> context,
                          platform::content::WorkerScopeKind kind) override;
  void WorkerContextDestroying(v8::Local<v8::Context> context,
                               platform::content::WorkerScopeKind kind) override;

  // The frame's environment, or null.
  NodeEnvironmentHandle* GetEnvironment(platform::content::RenderFrame* frame) const;

  // For tests: the number of live page environments and whether Node.js
  // was initialised here.
  size_t environment_count() const { return environments_.size(); }
  bool node_started() const { return node_started_; }

 private:
  struct Ahead;
  // The prepared context for `frame`'s world `world_id`, when it is a main
  // frame's preload world and one is prepared; else empty.
  v8::Local<v8::Context> SupplyWorldContext(platform::content::RenderFrame* frame,
                                            int32_t world_id);
  // Node.js's per-process start, once (the embed thread with it).
  void StartNode(v8::Local<v8::Context> context);
  NodeEnvironmentPtr CreatePageEnvironment(v8::Local<v8::Context> context,
                                           NodeEmbedder::AppCodeLoadedCallback app_code_loaded);
  // The code-loaded call of the frame's environment.
  void ResumeDocumentLoad(platform::content::RenderFrame* frame);
  void EmitOnProcess(platform::content::RenderFrame* frame, std::string_view event);

  bool node_started_ = false;
  std::unique_ptr<Ahead> ahead_;
  std::unique_ptr<NodeEmbedder> embedder_;
  std::unique_ptr<ProcessBindings> process_bindings_;
  // Each lives while it is here.
  std::vector<NodeEnvironmentPtr> environments_;
  // The frames whose runtime context got an environment, with it.
  struct Injected {
    platform::content::RenderFrame* frame;
    NodeEnvironmentHandle* environment;
  };
  std::vector<Injected> injected_frames_;
};

}  // namespace brivanel
