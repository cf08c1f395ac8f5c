#include "platform/content/renderer/render_thread.h"

#include <utility>
#include <vector>

#include "platform/base/logging.h"
#include "platform/content/child_renderer.h"
#include "platform/content/renderer/web_frame_services.h"

namespace platform::content {
namespace {

RenderThread* g_render_thread = nullptr;

}  // namespace

RenderThread* RenderThread::Get() { return g_render_thread; }

RenderThread::RenderThread(v8::Isolate* isolate, DocumentEngineFactory engines)
    : isolate_(isolate), engines_(std::move(engines)) {
  CHECK(!g_render_thread) << "one render thread per process";
  g_render_thread = this;
}

RenderThread::~RenderThread() {
  // Main frames first; each takes its subtree with it.
  while (!frames_.empty()) {
    RenderFrame* frame = frames_.begin()->second;
    while (frame->parent_) frame = frame->parent_;
    RemoveFrame(frame->GetRoutingID());
  }
  g_render_thread = nullptr;
}

bool RenderThread::Bind(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
                        base::OnceClosure closed) {
  if (!receiver_.Bind(std::move(renderer)) || !host_.Bind(std::move(host))) return false;
  if (closed) {
    auto shared = std::make_shared<base::OnceClosure>(std::move(closed));
    auto run = [shared] {
      if (*shared) std::move(*shared).Run();
    };
    receiver_.set_disconnect_handler(base::BindOnce(run));
    host_.set_disconnect_handler(base::BindOnce(run));
  }
  return true;
}

RenderFrame* RenderThread::FindFrame(int32_t routing_id) const {
  auto it = frames_.find(routing_id);
  return it == frames_.end() ? nullptr : it->second;
}

RenderFrame* RenderThread::FrameForContext(v8::Local<v8::Context> context) const {
  if (context.IsEmpty()) return nullptr;
  for (const auto& [id, frame] : frames_) {
    if (frame->GetWebFrame()->MainWorldScriptContext() == context) return frame;
  }
  return nullptr;
}

std::unique_ptr<DocumentEngine> RenderThread::CreateEngine(v8::Local<v8::Context> context,
                                                           DocumentHost* host) {
  if (engines_) return engines_.Run(isolate_, context, host);
  return DocumentEngine::Create(isolate_, context, host);
}

// ---- Outgoing ------------------------------------------------------------------

void RenderThread::SendToHost(base::OnceClosure send, bool interface_request) {
  if (awaiting_reply_ > 0 || !outgoing_.empty()) {
    outgoing_.push_back({std::move(send), interface_request});
    return;
  }
  std::move(send).Run();
}

void RenderThread::FlushToHost() {
  while (awaiting_reply_ == 0 && !outgoing_.empty()) {
    base::OnceClosure send = std::move(outgoing_.front().send);
    outgoing_.pop_front();
    std::move(send).Run();
  }
}

void RenderThread::SetInterfaceEndpoint(ipc::Endpoint* endpoint) {
  interface_endpoint_ = endpoint;
  if (endpoint) {
    ipc::Channel::SetBeforeBlockingHook([this] { SendInterfaceRequestsBeforeBlocking(); });
  } else {
    ipc::Channel::SetBeforeBlockingHook({});
  }
}

void RenderThread::SendInterfaceRequestsBeforeBlocking() {
  // What the frames said before still goes first where it can: only the
  // requests leave the queue, ahead of the owed reply.
  std::vector<base::OnceClosure> requests;
  for (auto it = outgoing_.begin(); it != outgoing_.end();) {
    if (it->interface_request) {
      requests.push_back(std::move(it->send));
      it = outgoing_.erase(it);
    } else {
      ++it;
    }
  }
  for (base::OnceClosure& send : requests) std::move(send).Run();
}

void RenderThread::RequestChildFrame(RenderFrame* parent, uint64_t document, int32_t child_id,
                                     std::string name, base::Url url) {
  const int32_t parent_id = parent->GetRoutingID();
  SendToHost(base::BindOnce(
      [](RenderThread* self, int32_t parent_id, uint64_t document, int32_t child_id,
         std::string name, base::Url url) {
        if (!self->host()) return;
        const base::UnguessableToken token = base::UnguessableToken::Create();
        ++self->awaiting_reply_;
        self->host_->CreateChildFrame(
            parent_id, token, name,
            base::BindOnce(
                [](RenderThread* self, int32_t parent_id, uint64_t document, int32_t child_id,
                   base::UnguessableToken token, std::string name, base::Url url,
                   int32_t routing_id, int32_t node_id) {
                  if (g_render_thread != self) return;  // the thread is gone
                  --self->awaiting_reply_;
                  RenderFrame* parent = self->FindFrame(parent_id);
                  const bool current = parent && parent->document_ == document &&
                                       parent->children_.count(child_id) > 0;
                  if (routing_id > 0 && self->FindFrame(routing_id)) {
                    // A routing id this renderer already uses: the browser
                    // cannot mean it; leave the element empty.
                    routing_id = -1;
                  }
                  if (!current) {
                    // The document that asked is gone: the browser's new
                    // frame goes too.
                    if (routing_id > 0 && parent) self->host_->Detached(routing_id);
                  } else if (routing_id <= 0) {
                    parent->ChildRefused(child_id);
                  } else {
                    RenderFrame* child =
                        self->AddChildFrame(parent, routing_id, node_id, token, name);
                    child->id_in_parent_ = child_id;
                    parent->children_[child_id].routing_id = routing_id;
                    BeginNavigationParams params;
                    params.url = url;
                    params.initiator_frame_token = parent->GetFrameToken();
                    self->host_->BeginNavigation(routing_id, std::move(params));
                  }
                  self->FlushToHost();
                },
                self, parent_id, document, child_id, token, name, std::move(url)));
      },
      this, parent_id, document, child_id, std::move(name), std::move(url)));
}

void RenderThread::RequestBrowserInterface(int32_t routing_id, const std::string& name,
                                           bool associated, ipc::PipeHandle pipe) {
  if (!interface_endpoint_) return;  // the pipe closes as it goes
  // Associated requests keep their place among the frame's messages.
  auto send = [](RenderThread* self, int32_t routing_id, std::string name, bool associated,
                 ipc::PipeHandle pipe) {
    if (self->interface_endpoint_) {
      self->interface_endpoint_->Send(
          EncodeFrameInterfaceRequest(routing_id, name, associated, std::move(pipe)));
    }
  };
  if (associated) {
    SendToHost(base::BindOnce(send, this, routing_id, name, associated, std::move(pipe)),
               /*interface_request=*/true);
  } else {
    send(this, routing_id, name, associated, std::move(pipe));
  }
}

void RenderThread::OnFrameInterfaceRequest(int32_t routing_id, std::string name, bool associated,
                                           ipc::PipeHandle pipe) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) {
    // The request crossed the frame's creation on the other pipe.
    pending_requests_[routing_id].push_back({std::move(name), associated, std::move(pipe)});
    return;
  }
  frame->BindInterfaceRequest(name, associated, std::move(pipe));
}

// ---- Frames ----------------------------------------------------------------------

void RenderThread::CreateFrame(CreateFrameParams params) {
  if (RenderFrame* existing = FindFrame(params.routing_id)) {
    if (existing->awaiting_browser_create_ && params.parent_routing_id == kNoRoutingId) {
      // The window this renderer opened: the browser's frame for it.
      existing->awaiting_browser_create_ = false;
      existing->token_ = params.token;
      return;
    }
    LOG(ERROR) << "the browser made frame " << params.routing_id << " twice";
    return;
  }
  RenderFrame* parent = nullptr;
  if (params.parent_routing_id != kNoRoutingId) {
    parent = FindFrame(params.parent_routing_id);
    if (!parent) return;
  }
  auto* frame = new RenderFrame(this, params, parent);
  frames_[params.routing_id] = frame;
  AttachDocumentPolicyEnforcer(frame);
  if (client_) client_->RenderFrameCreated(frame);
  auto pending = pending_requests_.find(params.routing_id);
  if (pending != pending_requests_.end()) {
    std::deque<PendingRequest> requests = std::move(pending->second);
    pending_requests_.erase(pending);
    for (PendingRequest& request : requests) {
      if (RenderFrame* f = FindFrame(params.routing_id))
        f->BindInterfaceRequest(request.name, request.associated, std::move(request.pipe));
    }
  }
}

RenderFrame* RenderThread::AddChildFrame(RenderFrame* parent, int32_t routing_id, int32_t node_id,
                                         const base::UnguessableToken& token,
                                         const std::string& name) {
  CreateFrameParams params;
  params.routing_id = routing_id;
  params.frame_tree_node_id = node_id;
  params.parent_routing_id = parent->GetRoutingID();
  params.token = token;
  params.name = name;
  params.accept_languages = parent->accept_languages();
  params.user_agent = parent->user_agent();
  params.renderer_flags = parent->renderer_flags();
  auto* frame = new RenderFrame(this, params, parent);
  frames_[routing_id] = frame;
  AttachDocumentPolicyEnforcer(frame);
  if (client_) client_->RenderFrameCreated(frame);
  return frame;
}

RenderFrame* RenderThread::AddOpenedFrame(RenderFrame* opener, int32_t routing_id,
                                          int32_t node_id, const std::string& name,
                                          bool noopener) {
  if (RenderFrame* existing = FindFrame(routing_id)) {
    // The browser's CreateFrame came first.
    if (existing->parent_ || existing->script_opened_) return nullptr;
    existing->script_opened_ = true;
    if (noopener) return existing;
    existing->web_frame_->opener_ = opener->GetWebFrame();
    if (existing->web_frame_->MainWorldScriptContext().IsEmpty())
      existing->StartInitialDocument(opener->GetWebFrame()->GetSecurityOrigin());
    return existing;
  }
  CreateFrameParams params;
  params.routing_id = routing_id;
  params.frame_tree_node_id = node_id;
  params.parent_routing_id = kNoRoutingId;
  params.token = base::UnguessableToken::Create();
  params.name = name;
  params.accept_languages = opener->accept_languages();
  params.user_agent = opener->user_agent();
  params.renderer_flags = opener->renderer_flags();
  auto* frame = new RenderFrame(this, params, nullptr);
  frame->awaiting_browser_create_ = true;
  frame->script_opened_ = true;
  if (!noopener) frame->web_frame_->opener_ = opener->GetWebFrame();
  frames_[routing_id] = frame;
  AttachDocumentPolicyEnforcer(frame);
  if (client_) client_->RenderFrameCreated(frame);
  if (noopener) return FindFrame(routing_id);
  if (FindFrame(routing_id) == frame)
    frame->StartInitialDocument(opener->GetWebFrame()->GetSecurityOrigin());
  return FindFrame(routing_id);
}

void RenderThread::RemoveFrame(int32_t routing_id) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return;
  // Children first, newest first.
  std::vector<int32_t> children;
  for (WebLocalFrame* child : frame->GetWebFrame()->Children())
    children.push_back(child->render_frame()->GetRoutingID());
  for (auto it = children.rbegin(); it != children.rend(); ++it) RemoveFrame(*it);
  frames_.erase(routing_id);
  pending_requests_.erase(routing_id);
  delete frame;
}

void RenderThread::DeleteFrame(int32_t routing_id) { RemoveFrame(routing_id); }

void RenderThread::CommitNavigation(int32_t routing_id, CommitNavigationParams params,
                                    std::optional<ipc::DataPipeConsumerHandle> body,
                                    PendingRemote<net::URLLoaderFactory> factory) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->CommitNavigation(std::move(params), std::move(body), std::move(factory));
}

void RenderThread::CommitFailedNavigation(int32_t routing_id, int64_t navigation_id,
                                          base::Url url, int32_t error) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->CommitFailedNavigation(navigation_id, std::move(url), error);
}

void RenderThread::CommitSameDocument(int32_t routing_id, int64_t navigation_id, base::Url url) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->CommitSameDocument(navigation_id, std::move(url));
}

void RenderThread::Stop(int32_t routing_id) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->Stop();
}

void RenderThread::FocusFromEdge(int32_t routing_id, bool reverse) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->FocusFromEdge(reverse);
}

}  // namespace platform::content

namespace platform::content {

// ---- Page operations ---------------------------------------------------------

void RenderThread::ExecuteScript(int32_t routing_id, int32_t world_id, std::u16string script,
                                 bool user_gesture, bool await_promise,
                                 ExecuteScriptCallback callback) {
  // A frame that is not here (any more) leaves the reply to drop.
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->ExecuteScript(world_id, std::move(script), user_gesture, await_promise,
                         std::move(callback));
}

void RenderThread::DispatchBeforeUnload(int32_t routing_id, bool auto_cancel,
                                        DispatchBeforeUnloadCallback callback) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchBeforeUnload(auto_cancel, std::move(callback));
}

void RenderThread::ClosePage(int32_t routing_id, ClosePageCallback callback) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->ClosePage(std::move(callback));
}

void RenderThread::SetFocus(int32_t routing_id, bool state) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetPageFocus(state);
}

void RenderThread::UserActivation(int32_t routing_id) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->NotifyUserActivation();
}

void RenderThread::SetVisibility(int32_t routing_id, bool state) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetPageVisibility(state);
}

void RenderThread::Key(int32_t routing_id, int32_t type, int32_t modifiers,
                       int32_t windows_key_code, std::u16string text, KeyCallback callback) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->Key(type, modifiers, windows_key_code, std::move(text), std::move(callback));
}

void RenderThread::FullscreenChanged(int32_t routing_id, bool state) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetPageFullscreen(state);
}

void RenderThread::SetTitlebarArea(int32_t routing_id, int32_t x, int32_t y, int32_t width,
                                   int32_t height) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetTitlebarArea({x, y, width, height});
}

void RenderThread::SetSchedulerThrottling(int32_t routing_id, bool state) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->GetWebFrame()->SetSchedulerThrottlingAllowed(state);
}

}  // namespace platform::content
