#include "renderer/node_renderer_client.h"

#include <algorithm>
#include <string>

#include <node.h>
#include <v8.h>

#include "common/api/test_hooks_module.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_event.h"
#include "common/node/builtin_modules.h"
#include "common/node/names.h"
#include "common/node/process_bindings.h"
#include "platform/base/logging.h"
#include "platform/base/command_line.h"
#include "platform/binding/converter.h"
#include "platform/content/names.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/api/renderer_ipc.h"
#include "renderer/names.h"
#include "renderer/node_process_init.h"
#include "renderer/worker_node_observer.h"
#include "renderer/world_bridge.h"
#include "renderer/renderer_modules.h"

namespace brivanel {
namespace {

using platform::content::RenderFrame;

// Turns the frame's script notices into the client's own, for the one
// world the client hears of.
class FrameNodeObserver : public platform::content::RenderFrameObserver {
 public:
  FrameNodeObserver(RenderFrame* frame, RendererClientCommon* client)
      : platform::content::RenderFrameObserver(frame), client_(client) {}

  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    if (RendererClientCommon::ShouldNotifyClient(render_frame(), world_id)) {
      client_->OnScriptContextCreated(context, render_frame());
    } else if (world_id == platform::content::kMainWorldId) {
      // The client's world is the preload's isolated one: made now, it is
      // announced (and the client starts in it) before this returns.
      // Either way the document no longer waits.
      if (RendererClientCommon::ShouldNotifyClient(render_frame(), kPreloadWorldId))
        (void)render_frame()->GetWebFrame()->GetScriptContextFromWorldId(kPreloadWorldId);
      render_frame()->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kNone);
    }
  }
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    if (RendererClientCommon::ShouldNotifyClient(render_frame(), world_id))
      client_->OnScriptContextReleased(context, render_frame());
  }
  void RunScriptsAtDocumentStart() override { client_->OnDocumentStart(render_frame()); }
  void RunScriptsAtDocumentEnd() override { client_->OnDocumentEnd(render_frame()); }
  void OnDestruct() override { delete this; }

 private:
  RendererClientCommon* const client_;
};

#if BRIVANEL_TEST_HOOKS
void InstallRendererNodeTestHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kIsolateDataCountHook, &IsolateDataMadeCount);
}
#endif

}  // namespace

// An environment bootstrapped in a spare renderer before its first page,
// in the context that page's preload world will have.
struct NodeRendererClient::Ahead {
  v8::Global<v8::Context> context;
  NodeEnvironmentPtr environment;
  // What the environment's code-loaded call does, once a frame has it.
  std::shared_ptr<NodeEmbedder::AppCodeLoadedCallback> code_loaded;
  bool handed_over = false;
};

NodeRendererClient::NodeRendererClient()
    : embedder_(NodeEmbedder::Create(EmbedderKind::kRenderer)),
      process_bindings_(std::make_unique<ProcessBindings>(embedder_->uv_loop())) {
  InstallRendererModules();
#if BRIVANEL_TEST_HOOKS
  AddTestHookInstaller(&InstallRendererNodeTestHooks);
#endif
}

NodeRendererClient::~NodeRendererClient() {
  if (ahead_) platform::content::WebLocalFrame::SetWorldContextSupplier({});
  ahead_.reset();
  injected_frames_.clear();
  embedder_->set_environment(nullptr);
  environments_.clear();
  process_bindings_.reset();
  embedder_.reset();
}

void NodeRendererClient::RenderFrameCreated(RenderFrame* frame) {
  new FrameNodeObserver(frame, this);
  OnFrameCreated(frame);
  // Held from the start: nothing of a document runs before the frame's
  // preload has (released by the code-loaded call).
  if (frame->IsMainFrame() ||
      (frame->renderer_flags() & platform::content::kRendererFlagNodeIntegrationInSubFrames))
    frame->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kStrict);
}

void NodeRendererClient::OnScriptContextCreated(v8::Local<v8::Context> context,
                                                RenderFrame* frame) {
  const bool prepared = ahead_ && ahead_->handed_over && ahead_->context == context;
  if (!ShouldLoadPreload(context, frame)) {
    // Node.js was started in it for a preload; no other world may have it.
    CHECK(!prepared) << "a prepared Node.js context reached a world without the preload";
    frame->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kNone);
    return;
  }
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  // The preload's own world reaches the page's window and document through
  // the membrane from its first line on.
  v8::Local<v8::Context> main = frame->GetWebFrame()->MainWorldScriptContext();
  if (!main.IsEmpty() && main != context) InstallWorldMembraneGlobals(main, context);

  StartNode(context);
  if (!prepared) {
    CHECK(node::InitializeContext(context).FromMaybe(false))
        << "Node.js cannot initialise a page context";
  }
  // Every document of the frame waits for its own preload.
  frame->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kStrict);

  NodeEmbedder::AppCodeLoadedCallback code_loaded = [this, weak = frame->GetWeakPtr()] {
    if (weak) ResumeDocumentLoad(weak.get());
  };
  NodeEnvironmentPtr environment;
  if (prepared) {
    environment = std::move(ahead_->environment);
    *ahead_->code_loaded = std::move(code_loaded);
    ahead_.reset();
    // Prepared once: later worlds get bare contexts again.
    platform::content::WebLocalFrame::SetWorldContextSupplier({});
  } else {
    environment = CreatePageEnvironment(context, std::move(code_loaded));
  }
  if (!environment) {
    frame->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kNone);
    return;
  }

  // The page's own globals, which the initialisation script puts back once
  // Node.js's bootstrap is over.
  v8::Local<v8::Object> global = context->Global();
  for (std::string_view name : kPageGlobalNames) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> value;
    if (!global->Get(context, platform::binding::StringToSymbol(isolate, name)).ToLocal(&value))
      continue;
    std::string prefixed(kPageGlobalPrefix);
    prefixed += name;
    CHECK(global->Set(context, platform::binding::StringToSymbol(isolate, prefixed), value)
              .FromMaybe(false))
        << "cannot keep the page's " << name;
  }

  environments_.push_back(environment);
  injected_frames_.push_back({frame, environment.get()});
  v8::Local<v8::Object> process = environment->process_object();
  process_bindings_->BindTo(isolate, process);
  BindProcessInfo(isolate, process, frame);
  (void)process->SetPrivate(
      context,
      v8::Private::ForApi(isolate,
                          platform::binding::StringToSymbol(isolate, kNodeIntegrationHiddenKey)),
      v8::Boolean::New(isolate,
                       frame->renderer_flags() & platform::content::kRendererFlagNodeIntegration));

  std::string error;
  // A failed initialisation script was logged; the page still loads.
  const bool loaded = prepared ? embedder_->FinishLoadEnvironment(environment.get(), &error)
                               : embedder_->LoadEnvironment(environment.get(), &error);
  if (!loaded)
    frame->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kNone);

  if (!embedder_->environment()) {
    embedder_->set_environment(environment.get());
    embedder_->ResumePolling();
  }
}

void NodeRendererClient::StartNode(v8::Local<v8::Context> context) {
  if (node_started_) return;
  node_started_ = true;
  // A dedicated worker may have initialised Node.js for the process.
  InitializeNodeOnce(embedder_.get(), context);
  embedder_->PrepareEmbedThread();
}

NodeEnvironmentPtr NodeRendererClient::CreatePageEnvironment(
    v8::Local<v8::Context> context, NodeEmbedder::AppCodeLoadedCallback app_code_loaded) {
  auto* platform = platform::content::RendererIsolate::Get()
                       ? platform::content::RendererIsolate::Get()->platform()
                       : nullptr;
  return embedder_->CreateEnvironment(
      context, platform, {std::string(kNodeProgramName)},
      {std::string(kForceContextAwareOption), std::string(kUnhandledRejectionsOption)},
      std::move(app_code_loaded));
}

void NodeRendererClient::RenderThreadReady() {
  RendererClientCommon::RenderThreadReady();
  // Only a spare renderer has time before its first page. Most of a first
  // Node.js page's cost is Node.js's own start: its per-process
  // initialisation, then the compilation and run of its bootstrap scripts
  // (whose code Node.js keeps for every later environment of the process)
  // and of the runtime's preload step. All of it is done here, in a bare
  // context that becomes the first page's preload world: nothing of a page
  // has run yet, and nothing of the page reaches the context before that
  // world is the page's. What depends on the frame (its process values,
  // the initialisation script that runs the preloads) waits for it.
  if (!platform::base::CommandLine::InitializedForCurrentProcess() ||
      !platform::base::CommandLine::ForCurrentProcess()->HasSwitch(
          platform::content::kSpareRendererSwitch) ||
      !platform::content::RendererIsolate::Get())
    return;
  v8::Isolate* isolate = platform::content::RendererIsolate::Get()->isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = v8::Context::New(isolate);
  v8::Context::Scope context_scope(context);
  StartNode(context);
  if (!node::InitializeContext(context).FromMaybe(false)) return;
  auto code_loaded = std::make_shared<NodeEmbedder::AppCodeLoadedCallback>();
  NodeEnvironmentPtr environment = CreatePageEnvironment(context, [code_loaded] {
    if (*code_loaded) (*code_loaded)();
  });
  if (!environment || !embedder_->LoadEnvironmentAhead(environment.get())) return;
  ahead_ = std::make_unique<Ahead>();
  ahead_->context.Reset(isolate, context);
  ahead_->environment = std::move(environment);
  ahead_->code_loaded = std::move(code_loaded);
  platform::content::WebLocalFrame::SetWorldContextSupplier(platform::base::BindRepeating(
      &NodeRendererClient::SupplyWorldContext, platform::base::Unretained(this)));
}

v8::Local<v8::Context> NodeRendererClient::SupplyWorldContext(RenderFrame* frame,
                                                              int32_t world_id) {
  // Only to a world the preload runs in: a main frame's preload world.
  if (!ahead_ || ahead_->handed_over || world_id != kPreloadWorldId || !frame->IsMainFrame() ||
      !ShouldNotifyClient(frame, world_id))
    return {};
  ahead_->handed_over = true;
  return ahead_->context.Get(platform::content::RendererIsolate::Get()->isolate());
}

void NodeRendererClient::ResumeDocumentLoad(RenderFrame* frame) { frame->GetWebFrame()->SetLoaderFreezeMode(platform::content::LoaderFreezeMode::kNone); }

void NodeRendererClient::OnScriptContextReleased(v8::Local<v8::Context> context,
                                                 RenderFrame* frame) {
  auto injected = std::find_if(injected_frames_.begin(), injected_frames_.end(),
                               [&](const Injected& entry) {
                                 return entry.frame == frame &&
                                        entry.environment->context() == context;
                               });
  if (injected == injected_frames_.end()) return;
  NodeEnvironmentHandle* handle = injected->environment;
  injected_frames_.erase(injected);
  auto it = std::find_if(environments_.begin(), environments_.end(),
                         [&](const NodeEnvironmentPtr& entry) { return entry.get() == handle; });
  if (it == environments_.end()) return;

  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(context);
  EmitNamedEvent(isolate, handle->process_object(), kProcessExitEvent.data());

  if (embedder_->environment() == handle) {
    // Another page's environment keeps the loop turning; without one the
    // next start takes the role.
    NodeEnvironmentHandle* next = nullptr;
    for (const NodeEnvironmentPtr& entry : environments_) {
      if (entry.get() != handle) next = entry.get();
    }
    embedder_->set_environment(next);
  }

  node::Environment* environment = handle->environment();
  // Freeing the environment runs its clean-up, which must not run the
  // page's microtasks on the way.
  const v8::MicrotasksPolicy policy = isolate->GetMicrotasksPolicy();
  isolate->SetMicrotasksPolicy(v8::MicrotasksPolicy::kExplicit);
  environments_.erase(it);
  isolate->SetMicrotasksPolicy(policy);
  process_bindings_->ForgetEnvironment(environment);
}

NodeEnvironmentHandle* NodeRendererClient::GetEnvironment(RenderFrame* frame) const {
  for (const Injected& entry : injected_frames_) {
    if (entry.frame == frame) return entry.environment;
  }
  return nullptr;
}

void NodeRendererClient::EmitOnProcess(RenderFrame* frame, std::string_view event) {
  NodeEnvironmentHandle* environment = GetEnvironment(frame);
  if (!environment) return;
  v8::Isolate* isolate = environment->isolate();
  v8::HandleScope scope(isolate);
  v8::Context::Scope context_scope(environment->context());
  EmitNamedEvent(isolate, environment->process_object(), std::string(event).c_str());
}

void NodeRendererClient::OnDocumentStart(RenderFrame* frame) {
  EmitOnProcess(frame, kDocumentStartEvent);
}

void NodeRendererClient::OnDocumentEnd(RenderFrame* frame) {
  EmitOnProcess(frame, kDocumentEndEvent);
}

void NodeRendererClient::WorkerContextReady(v8::Local<v8::Context> context,
                                            platform::content::WorkerScopeKind kind) {
  StartNodeInWorker(context, kind);
}

void NodeRendererClient::WorkerContextDestroying(v8::Local<v8::Context> context,
                                                 platform::content::WorkerScopeKind kind) {
  StopNodeInWorker(context, kind);
}

}  // namespace brivanel
