/*
 * Keeps the frames of one renderer process and carries traffic between them and the browser.
 * Frames sit in frames_ as raw pointers keyed by routing id; CreateFrame, AddChildFrame and
 * AddOpenedFrame allocate them, and RemoveFrame deletes them, children before parents. Calls from
 * the browser look up their frame by id and forward to it, and a call for an unknown id is dropped
 * or answered with failure. Messages to the browser go through SendToHost, which holds them back
 * while a CreateChildFrame reply is owed, until FlushToHost releases them in order. The window
 * methods serve script holding a window of another origin and find the frame by comparing window
 * objects.
 */
#include "platform/content/renderer/render_thread.h"

#include <utility>
#include <vector>

#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/child_renderer.h"
#include "platform/content/renderer/web_frame_services.h"

namespace platform::content {
namespace {

// Set by the constructor and cleared as the destructor's last step, so Get() still answers while
// frames are being torn down. The CreateChildFrame reply also compares against it to learn whether
// its thread still exists.
RenderThread* g_render_thread = nullptr;

}  // namespace

RenderThread* RenderThread::Get() { return g_render_thread; }

// Registers this object as the process-wide delegate for windows of other origins. The engine
// factory may be null; CreateEngine then falls back to the built-in engine.
RenderThread::RenderThread(v8::Isolate* isolate, DocumentEngineFactory engines)
    : isolate_(isolate), engines_(std::move(engines)) {
  CHECK(!g_render_thread) << "one render thread per process";
  g_render_thread = this;
  DocumentEngine::SetCrossOriginWindowDelegate(this);
}

RenderThread::~RenderThread() {
  // Main frames first; each takes its subtree with it.
  while (!frames_.empty()) {
    // Start from an arbitrary frame and climb to its main frame. RemoveFrame erases a whole
    // subtree from the map, so the loop takes begin() afresh each time instead of keeping an
    // iterator.
    RenderFrame* frame = frames_.begin()->second;
    while (frame->parent_) frame = frame->parent_;
    RemoveFrame(frame->GetRoutingID());
  }
  // Cleared after the frames are gone, so a window call made while a frame is being destroyed
  // still reaches a live delegate.
  DocumentEngine::SetCrossOriginWindowDelegate(nullptr);
  devtools_agent_.reset();
  g_render_thread = nullptr;
}

// Connects both directions to the browser. Returns false as soon as one bind fails, in which case
// no disconnect handler is installed and closed is destroyed without running.
bool RenderThread::Bind(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
                        base::OnceClosure closed) {
  if (!receiver_.Bind(std::move(renderer)) || !host_.Bind(std::move(host))) return false;
  if (closed) {
    // Either pipe may drop first, and both handlers need the same once-only closure, so it lives
    // in a shared holder. Running it moves it out and leaves it null: if receiver_ disconnects and
    // then host_ does, the second handler finds nothing to run.
    auto shared = std::make_shared<base::OnceClosure>(std::move(closed));
    auto run = [shared] {
      if (*shared) std::move(*shared).Run();
    };
    receiver_.set_disconnect_handler(base::BindOnce(run));
    host_.set_disconnect_handler(base::BindOnce(run));
  }
  return true;
}

// Null for an unknown id. Callers rely on that, since a message can name a frame that has already
// been removed.
RenderFrame* RenderThread::FindFrame(int32_t routing_id) const {
  auto it = frames_.find(routing_id);
  return it == frames_.end() ? nullptr : it->second;
}

RenderFrame* RenderThread::FrameForContext(v8::Local<v8::Context> context) const {
  // Two empty V8 handles compare equal, and a frame without a document has an empty main world
  // context. Without this check an empty argument would match such a frame.
  if (context.IsEmpty()) return nullptr;
  for (const auto& [id, frame] : frames_) {
    // Main world contexts are compared here, so a context of an isolated world finds no frame.
    if (frame->GetWebFrame()->MainWorldScriptContext() == context) return frame;
  }
  return nullptr;
}

// Linear search by object identity. A frame that has no window yet is passed over, and a null
// result is what IsWindowClosed reports as closed.
RenderFrame* RenderThread::FrameForWindow(v8::Local<v8::Object> window) const {
  if (window.IsEmpty()) return nullptr;
  for (const auto& [id, frame] : frames_) {
    v8::Local<v8::Object> own;
    if (frame->WindowObject().ToLocal(&own) && own == window) return frame;
  }
  return nullptr;
}

// ---- Windows of other origins -------------------------------------------------

bool RenderThread::IsWindowClosed(v8::Local<v8::Object> window) { return !FrameForWindow(window); }

void RenderThread::CloseWindow(v8::Local<v8::Object> window) {
  // The frame's own rules decide (a main frame its script opened).
  if (RenderFrame* frame = FrameForWindow(window)) frame->CloseWindow();
}

v8::MaybeLocal<v8::Object> RenderThread::OpenerWindow(v8::Local<v8::Object> window) {
  RenderFrame* frame = FrameForWindow(window);
  if (!frame) return {};
  return frame->OpenerFrameWindow();
}

// A main frame is its own parent, as window.parent behaves on the web, so the window passed in is
// handed back. An empty result means the window's frame is gone.
v8::MaybeLocal<v8::Object> RenderThread::ParentWindow(v8::Local<v8::Object> window) {
  RenderFrame* frame = FrameForWindow(window);
  if (!frame) return {};
  return frame->parent_ ? frame->parent_->WindowObject() : window;
}

// Climbs parent_ until it is null. For a main frame the loop does not run and the result is its
// own window.
v8::MaybeLocal<v8::Object> RenderThread::TopWindow(v8::Local<v8::Object> window) {
  RenderFrame* frame = FrameForWindow(window);
  if (!frame) return {};
  while (frame->parent_) frame = frame->parent_;
  return frame->WindowObject();
}

// Counts the direct children that have a window, and gives 0 for a closed window. ChildWindow
// skips the same children, so the indices from 0 to count - 1 are the ones it can answer; change
// both together.
uint32_t RenderThread::ChildWindowCount(v8::Local<v8::Object> window) {
  RenderFrame* frame = FrameForWindow(window);
  uint32_t count = 0;
  if (frame) {
    for (WebLocalFrame* child : frame->GetWebFrame()->Children())
      if (!RenderFrame::FromWebFrame(child)->WindowObject().IsEmpty()) ++count;
  }
  return count;
}

v8::MaybeLocal<v8::Object> RenderThread::ChildWindow(v8::Local<v8::Object> window, uint32_t index) {
  RenderFrame* frame = FrameForWindow(window);
  if (!frame) return {};
  for (WebLocalFrame* child : frame->GetWebFrame()->Children()) {
    v8::Local<v8::Object> child_window;
    if (!RenderFrame::FromWebFrame(child)->WindowObject().ToLocal(&child_window)) continue;
    // The index drops by one for each child that has a window. With children A, B (no window) and
    // C, index 1 passes A, skips B without counting it and returns C; index 2 runs off the end and
    // gives an empty result.
    if (index-- == 0) return child_window;
  }
  return {};
}

// Starts a navigation of another origin's window on behalf of the script running in from. Closed
// windows and URLs that do not parse are ignored without an error to the caller.
void RenderThread::NavigateWindow(v8::Local<v8::Object> window, v8::Local<v8::Context> from,
                                  const std::string& url, bool replace) {
  RenderFrame* target = FrameForWindow(window);
  if (!target) return;
  // Relative URLs resolve against the calling document, not the one being navigated. If the caller
  // has no frame or no valid URL, the text has to be an absolute URL by itself.
  WebLocalFrame* source = WebLocalFrame::FromContext(from);
  const base::Url base = source ? source->GetDocumentURL() : base::Url();
  const base::Url resolved = base.is_valid() ? base.Resolve(url) : base::Url(url);
  // A javascript: URL would run the caller's text in the other origin's
  // document.
  if (!resolved.is_valid() || resolved.SchemeIs("javascript")) return;
  target->BeginNavigation(resolved, "GET", std::string(), replace, /*user_gesture=*/false);
}

// Delivers a message in a later task, as postMessage requires: the target frame is fixed now, but
// its document and origin are looked at when the task runs. Sender origin and sender window are
// captured here, because the sender may have navigated by then.
void RenderThread::PostMessageToWindow(v8::Local<v8::Object> window, v8::Local<v8::Context> from,
                                       ipc::CloneableMessage message, std::string target_origin) {
  RenderFrame* target = FrameForWindow(window);
  if (!target) return;
  WebLocalFrame* source = WebLocalFrame::FromContext(from);
  const std::string origin = source ? source->GetSecurityOrigin() : std::string("null");
  // A target of "/" stands for the sender's own origin, so it is replaced now, while the sender is
  // known. The task then has just two cases left: "*" accepts any origin, and anything else must
  // equal the target's origin exactly.
  if (target_origin == "/") target_origin = origin;
  // A Local handle does not outlive the current handle scope, so the sender's window crosses to
  // the task in a Global. It stays empty when the sender has no window, and the event is then
  // dispatched with an empty source.
  auto source_window = std::make_shared<v8::Global<v8::Object>>();
  v8::Local<v8::Object> sender;
  if (source && RenderFrame::FromWebFrame(source)->WindowObject().ToLocal(&sender))
    source_window->Reset(isolate_, sender);
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE,
      base::BindOnce(
          [](base::WeakPtr<RenderFrame> target, ipc::CloneableMessage message, std::string origin,
             std::shared_ptr<v8::Global<v8::Object>> source_window, std::string target_origin) {
            // The origin is the document's that is there when it arrives.
            if (!target || !target->document_engine() ||
                (target_origin != "*" && target_origin != target->GetWebFrame()->GetSecurityOrigin()))
              return;
            v8::Isolate* isolate = target->render_thread()->isolate();
            // The task starts from the message loop with no handle scope of its own, and the Local
            // made from the Global below needs one.
            v8::HandleScope scope(isolate);
            v8::Local<v8::Object> sender =
                source_window->IsEmpty() ? v8::Local<v8::Object>() : source_window->Get(isolate);
            ScriptEntryScope entry(isolate);
            target->document_engine()->DispatchMessage(std::move(message), origin, sender);
          },
          target->GetWeakPtr(), std::move(message), origin, std::move(source_window),
          std::move(target_origin)));
}

// An injected factory takes precedence over DocumentEngine::Create, which lets an embedder
// substitute its own engine for every document made through here.
std::unique_ptr<DocumentEngine> RenderThread::CreateEngine(v8::Local<v8::Context> context,
                                                           DocumentHost* host) {
  if (engines_) return engines_.Run(isolate_, context, host);
  return DocumentEngine::Create(isolate_, context, host);
}

// ---- Outgoing ------------------------------------------------------------------

void RenderThread::SendToHost(base::OnceClosure send, bool interface_request) {
  // Queue while a reply is owed, and also while older messages are still queued. The second test
  // matters during a flush: awaiting_reply_ is 0 then, but a message sent from inside a running
  // closure must not overtake the ones behind it.
  if (awaiting_reply_ > 0 || !outgoing_.empty()) {
    outgoing_.push_back({std::move(send), interface_request});
    return;
  }
  std::move(send).Run();
}

// Tests awaiting_reply_ again before each message, because a queued closure may itself be a child
// frame request that raises the count. The rest then waits for that reply, whose handler calls
// this again.
void RenderThread::FlushToHost() {
  while (awaiting_reply_ == 0 && !outgoing_.empty()) {
    // Taken off the queue before it runs, so a closure that sends or flushes in turn cannot run
    // the same entry twice.
    base::OnceClosure send = std::move(outgoing_.front().send);
    outgoing_.pop_front();
    std::move(send).Run();
  }
}

// The endpoint is held as a raw pointer and not owned. The blocking hook captures this and is
// installed together with the endpoint; passing null removes both.
void RenderThread::SetInterfaceEndpoint(ipc::Endpoint* endpoint) {
  interface_endpoint_ = endpoint;
  if (endpoint) {
    ipc::Channel::SetBeforeBlockingHook([this] { SendInterfaceRequestsBeforeBlocking(); });
  } else {
    ipc::Channel::SetBeforeBlockingHook({});
  }
}

// Runs just before the channel blocks on a synchronous call. No reply can be handled during the
// wait, so interface requests left in the queue would stay there for as long as the thread is
// blocked.
void RenderThread::SendInterfaceRequestsBeforeBlocking() {
  // What the frames said before still goes first where it can: only the
  // requests leave the queue, ahead of the owed reply.
  std::vector<base::OnceClosure> requests;
  // With [message A, request 1, message B, request 2] queued, requests 1 and 2 go out in that
  // order and [A, B] stays. They are collected first and run after the loop, because a closure
  // that touched outgoing_ would invalidate the iterator.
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

// Asks the browser for a child frame and finishes the work in the reply. Two requests in a row
// show the queue at work: the first is sent and awaiting_reply_ becomes 1, so the second is
// queued; the first reply brings the count to 0, adds the child, starts its navigation and
// flushes; the flush sends the second request, the count is 1 again and the flush stops.
void RenderThread::RequestChildFrame(RenderFrame* parent, uint64_t document, int32_t child_id,
                                     std::string name, base::Url url, std::string srcdoc) {
  const int32_t parent_id = parent->GetRoutingID();
  SendToHost(base::BindOnce(
      [](RenderThread* self, int32_t parent_id, uint64_t document, int32_t child_id,
         std::string name, base::Url url, std::string srcdoc) {
        // Checked when the closure runs, not when it was queued, as the host may have gone in
        // between. Returning before the increment matters: no reply would come to lower the count
        // again.
        if (!self->host()) return;
        const base::UnguessableToken token = base::UnguessableToken::Create();
        // Raised before the call goes out, so whatever is sent from here until the reply queues up
        // behind it.
        ++self->awaiting_reply_;
        self->host_->CreateChildFrame(
            parent_id, token, name,
            base::BindOnce(
                [](RenderThread* self, int32_t parent_id, uint64_t document, int32_t child_id,
                   base::UnguessableToken token, std::string name, base::Url url,
                   std::string srcdoc, int32_t routing_id, int32_t node_id) {
                  // self is a raw pointer and the reply can come after destruction, so this test
                  // must stay ahead of the first access through it.
                  if (g_render_thread != self) return;  // the thread is gone
                  --self->awaiting_reply_;
                  RenderFrame* parent = self->FindFrame(parent_id);
                  // The parent is looked up by id because it may have been deleted during the
                  // wait. It may also have navigated, so the document number and the child entry
                  // must both still match before the new frame is attached.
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
                    // The two sides are linked here: the child learns the id its parent's document
                    // gave it, and the parent's entry learns the routing id.
                    child->id_in_parent_ = child_id;
                    parent->children_[child_id].routing_id = routing_id;
                    BeginNavigationParams params;
                    params.url = url;
                    params.srcdoc = std::move(srcdoc);
                    params.initiator_frame_token = parent->GetFrameToken();
                    // Sent on host_ directly. SendToHost would put it behind messages that queued
                    // up during the wait, while this way the child's first navigation goes ahead
                    // of them.
                    self->host_->BeginNavigation(routing_id, std::move(params));
                  }
                  // Comes last, so the child is registered and navigating before the held messages
                  // go out. It runs on the refused and outdated paths too, otherwise the queue
                  // would stay stuck.
                  self->FlushToHost();
                },
                self, parent_id, document, child_id, token, name, std::move(url),
                std::move(srcdoc)));
      },
      this, parent_id, document, child_id, std::move(name), std::move(url), std::move(srcdoc)));
}

// Passes a frame's interface request to the browser. An associated one goes through SendToHost to
// keep its order with the frame's messages, and is marked so it can still leave early before a
// blocking call. Others have no such order to keep and go at once.
void RenderThread::RequestBrowserInterface(int32_t routing_id, const std::string& name,
                                           bool associated, ipc::PipeHandle pipe) {
  if (!interface_endpoint_) return;  // the pipe closes as it goes
  // Associated requests keep their place among the frame's messages.
  auto send = [](RenderThread* self, int32_t routing_id, std::string name, bool associated,
                 ipc::PipeHandle pipe) {
    // Tested again because a queued request may run after the endpoint was cleared.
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

// A request for an unknown id is kept in arrival order until CreateFrame makes that frame.
// RemoveFrame drops what is still waiting under its id.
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
  // An id that is already in use is valid in one case: AddOpenedFrame made the main frame ahead of
  // the browser's message. The existing frame is then kept and takes the browser's token in place
  // of its provisional one. The flag is cleared, so a further CreateFrame for the same id counts
  // as an error.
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
    // A child whose parent is unknown, for instance because it was removed while the message was
    // on its way, is not created.
    parent = FindFrame(params.parent_routing_id);
    if (!parent) return;
  }
  auto* frame = new RenderFrame(this, params, parent);
  // Registered before the client hears of the frame, so lookups by id made from RenderFrameCreated
  // find it.
  frames_[params.routing_id] = frame;
  AttachDocumentPolicyEnforcer(frame);
  if (client_) client_->RenderFrameCreated(frame);
  auto pending = pending_requests_.find(params.routing_id);
  if (pending != pending_requests_.end()) {
    // Moved out and erased before binding. Binding runs frame code that may change
    // pending_requests_ or remove the frame, which is also why the frame is looked up again for
    // each request.
    std::deque<PendingRequest> requests = std::move(pending->second);
    pending_requests_.erase(pending);
    for (PendingRequest& request : requests) {
      if (RenderFrame* f = FindFrame(params.routing_id))
        f->BindInterfaceRequest(request.name, request.associated, std::move(request.pipe));
    }
  }
}

// Builds the child from the browser's ids and the token that RequestChildFrame sent with its
// request, so both processes know the frame by the same token. Languages, user agent and flags are
// copied from the parent.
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

// Registers a window opened by script, whichever side gets here first. If the browser's
// CreateFrame has already run, that frame is adopted; otherwise one is made now and marked as
// awaiting CreateFrame. Null means that the id belongs to a child frame or an already opened
// window, or that the new frame was removed during setup.
RenderFrame* RenderThread::AddOpenedFrame(RenderFrame* opener, int32_t routing_id,
                                          int32_t node_id, const std::string& name,
                                          bool noopener) {
  if (RenderFrame* existing = FindFrame(routing_id)) {
    // The browser's CreateFrame came first.
    if (existing->parent_ || existing->script_opened_) return nullptr;
    existing->script_opened_ = true;
    // With noopener the new window gets no link to its opener, and no initial document is started
    // for it here.
    if (noopener) return existing;
    existing->web_frame_->opener_ = opener->GetWebFrame();
    // An adopted frame may already have a document. The initial one, which takes the opener's
    // origin, is started just for a frame that has no script context yet.
    if (existing->web_frame_->MainWorldScriptContext().IsEmpty())
      existing->StartInitialDocument(opener->GetWebFrame()->GetSecurityOrigin());
    return existing;
  }
  CreateFrameParams params;
  params.routing_id = routing_id;
  params.frame_tree_node_id = node_id;
  params.parent_routing_id = kNoRoutingId;
  // Provisional: CreateFrame overwrites it with the browser's token.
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
  // The client callback above may have removed the frame, so the pointer is used only if the map
  // still holds it. The return looks it up once more, because starting the document can have the
  // same effect.
  if (FindFrame(routing_id) == frame)
    frame->StartInitialDocument(opener->GetWebFrame()->GetSecurityOrigin());
  return FindFrame(routing_id);
}

// Deletes a frame with its whole subtree. If frame 5 has children 7 and 9, the order is 9, 7, 5.
// Pointers to any of them are dangling afterwards.
void RenderThread::RemoveFrame(int32_t routing_id) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return;
  // Children first, newest first.
  std::vector<int32_t> children;
  for (WebLocalFrame* child : frame->GetWebFrame()->Children())
    children.push_back(child->render_frame()->GetRoutingID());
  // Works from a copied list of ids, since deleting a child changes Children(). An id that has
  // vanished in the meantime is a no-op in the recursive call.
  for (auto it = children.rbegin(); it != children.rend(); ++it) RemoveFrame(*it);
  // Out of the map before the delete, so code reached from the destructor cannot look up a
  // half-destroyed frame.
  frames_.erase(routing_id);
  pending_requests_.erase(routing_id);
  delete frame;
}

// Harmless for a frame that already went with its parent: after deleting 5, a later message for
// its child 7 finds nothing.
void RenderThread::DeleteFrame(int32_t routing_id) { RemoveFrame(routing_id); }

// If the frame has been removed while the navigation was on its way, the body and both factories
// are destroyed here unused.
void RenderThread::CommitNavigation(int32_t routing_id, CommitNavigationParams params,
                                    std::optional<ipc::DataPipeConsumerHandle> body,
                                    PendingRemote<net::URLLoaderFactory> factory,
                                    PendingRemote<net::URLLoaderFactory> network_factory) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->CommitNavigation(std::move(params), std::move(body), std::move(factory),
                            std::move(network_factory));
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

// The callback passes to the frame, which answers it. For a missing frame it is destroyed without
// running, as in ExecuteScript.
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

void RenderThread::EditCommand(int32_t routing_id, EditCommandKind command, int32_t start,
                               int32_t end, std::u16string text, EditCommandCallback callback) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->EditCommand(static_cast<int32_t>(command), start, end, text, std::move(callback));
}

void RenderThread::CopyImageAt(int32_t routing_id, int32_t x, int32_t y,
                               CopyImageAtCallback callback) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->CopyImageAt(x, y, std::move(callback));
}

// Packs the flat message fields into the engine's input struct. The early return drops the
// callback unanswered when the frame is gone.
void RenderThread::MouseEvent(int32_t routing_id, int32_t type, int32_t modifiers, int32_t button,
                              int32_t click_count, int32_t movement_x, int32_t movement_y,
                              double x, double y, double screen_x, double screen_y,
                              MouseEventCallback callback) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return;
  DocumentEngine::MouseInput input;
  input.type = type;
  input.modifiers = modifiers;
  input.button = button;
  input.click_count = click_count;
  input.movement_x = movement_x;
  input.movement_y = movement_y;
  input.x = x;
  input.y = y;
  input.screen_x = screen_x;
  input.screen_y = screen_y;
  frame->Mouse(input, std::move(callback));
}

// Wheel input has no callback, so unlike MouseEvent nothing is reported back to the sender.
void RenderThread::MouseWheel(int32_t routing_id, int32_t modifiers, int32_t phase,
                              int32_t delta_units, bool synthetic_phase, double x, double y,
                              double delta_x, double delta_y) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return;
  DocumentEngine::WheelInput input;
  input.modifiers = modifiers;
  input.phase = phase;
  input.delta_units = delta_units;
  input.synthetic_phase = synthetic_phase;
  input.x = x;
  input.y = y;
  input.delta_x = delta_x;
  input.delta_y = delta_y;
  frame->Wheel(input);
}

void RenderThread::FullscreenChanged(int32_t routing_id, bool state) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetPageFullscreen(state);
}

void RenderThread::SetTitlebarArea(int32_t routing_id, int32_t x, int32_t y, int32_t width,
                                   int32_t height) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetTitlebarArea({x, y, width, height});
}

void RenderThread::SetViewGeometry(int32_t routing_id, int32_t width, int32_t height,
                                   int32_t screen_width, int32_t screen_height, int32_t avail_width,
                                   int32_t avail_height, double scale) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->SetViewGeometry({width, height, screen_width, screen_height, avail_width, avail_height, scale});
}

void RenderThread::SetRefreshRate(int32_t routing_id, double rate) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->SetRefreshRate(rate);
}

void RenderThread::Find(int32_t routing_id, int32_t request_id, std::u16string text, bool forward,
                        bool match_case, bool new_session) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->Find(request_id, text, forward, match_case, new_session);
}

void RenderThread::StopFinding(int32_t routing_id, int32_t action) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->StopFinding(action);
}

void RenderThread::ReplaceMisspelling(int32_t routing_id, std::u16string text) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->ReplaceMisspelling(text);
}

// Applies to the whole process, not to one frame: it goes to the global content client and does
// nothing if none is installed.
void RenderThread::SetContentScripts(std::vector<ExtensionWorldItem> worlds,
                                     std::vector<ContentScriptItem> scripts) {
  if (ContentRendererClient* client = GetContentRendererClient())
    client->SetContentScripts(std::move(worlds), std::move(scripts));
}

void RenderThread::AcceptAutofillSuggestion(int32_t routing_id, int32_t field,
                                            std::u16string value) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->AcceptAutofillSuggestion(field, value);
}

void RenderThread::ExtensionMessage(int32_t routing_id, int32_t world_id, std::string message) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->DispatchExtensionMessage(world_id, message);
}

void RenderThread::ExtensionList(int32_t routing_id, std::string extensions) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->DispatchExtensionList(extensions);
}

void RenderThread::HidDeviceNotice(int32_t routing_id, bool connected, HidDeviceItem device) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->DispatchHidNotice(connected, std::move(device));
}

void RenderThread::SerialPortNotice(int32_t routing_id, bool connected, SerialPortItem port) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->DispatchSerialNotice(connected, std::move(port));
}

void RenderThread::UsbDeviceNotice(int32_t routing_id, bool connected, UsbDeviceItem device) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->DispatchUsbNotice(connected, std::move(device));
}

void RenderThread::AddConsoleMessage(int32_t routing_id, int32_t level, std::string text) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->ConsoleMessage(static_cast<ConsoleLevel>(level), text, 0, std::string());
}

// Scheduling policy is set on the web frame directly, bypassing RenderFrame.
void RenderThread::SetSchedulerThrottling(int32_t routing_id, bool state) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->GetWebFrame()->SetSchedulerThrottlingAllowed(state);
}

void RenderThread::SetRendererPreferences(int32_t routing_id, uint32_t udp_min_port,
                                          uint32_t udp_max_port, std::string ip_handling_policy) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->GetWebFrame()->SetRtcPolicy({std::move(ip_handling_policy), udp_min_port, udp_max_port});
}

void RenderThread::NotificationShown(int32_t routing_id, int32_t token) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchNotificationEvent(token, DocumentEngine::NotificationEvent::kShown);
}
void RenderThread::NotificationClicked(int32_t routing_id, int32_t token) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchNotificationEvent(token, DocumentEngine::NotificationEvent::kClicked);
}
void RenderThread::NotificationClosed(int32_t routing_id, int32_t token) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchNotificationEvent(token, DocumentEngine::NotificationEvent::kClosed);
}
void RenderThread::NotificationFailed(int32_t routing_id, int32_t token) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchNotificationEvent(token, DocumentEngine::NotificationEvent::kFailed);
}

void RenderThread::StorageChanged(int32_t routing_id, int32_t kind, std::u16string key,
                                  std::u16string old_value, std::u16string new_value,
                                  std::string url, bool has_key, bool has_old_value,
                                  bool has_new_value, bool reset) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return;
  DocumentEngine::StorageChange change;
  change.kind = kind;
  // The flags keep an absent value apart from an empty one. A stored empty string arrives with its
  // flag set and is copied; with the flag off the field keeps its default, whatever the string
  // holds. A newly added key, for example, has no old value.
  if (has_key) change.key = std::move(key);
  if (has_old_value) change.old_value = std::move(old_value);
  if (has_new_value) change.new_value = std::move(new_value);
  change.url = std::move(url);
  change.reset = reset;
  frame->DispatchStorageChange(change);
}

void RenderThread::BroadcastMessage(int32_t routing_id, std::u16string name,
                                    std::vector<uint8_t> message) {
  if (RenderFrame* frame = FindFrame(routing_id)) frame->DispatchBroadcastMessage(name, message);
}

void RenderThread::IndexedDBVersionChange(int32_t routing_id, int64_t connection,
                                          int64_t old_version, int64_t new_version) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchIndexedDBEvent(DocumentEngine::kIndexedDBVersionChange, connection, old_version,
                                  new_version);
}

// One message covers both outcomes for the connection, and closed selects which event the engine
// sees. The version arguments have no meaning here and are passed as 0.
void RenderThread::IndexedDBPeerChanged(int32_t routing_id, bool closed, int64_t connection) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchIndexedDBEvent(closed ? DocumentEngine::kIndexedDBConnectionClosed
                                         : DocumentEngine::kIndexedDBConnectionKept,
                                  connection, 0, 0);
}

void RenderThread::IndexedDBTurnGranted(int32_t routing_id, int64_t ticket) {
  if (RenderFrame* frame = FindFrame(routing_id))
    frame->DispatchIndexedDBEvent(DocumentEngine::kIndexedDBTurnGranted, ticket, 0, 0);
}

// Unlike the calls that drop their reply, this one answers false with an empty list for a missing
// frame, so the caller is not left waiting. SerializePage and GetPrintRecord do the same.
void RenderThread::ListPageResources(int32_t routing_id, ListPageResourcesCallback callback) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return std::move(callback).Run(false, {});
  frame->ListPageResources(std::move(callback));
}

void RenderThread::SerializePage(int32_t routing_id, int32_t format, std::vector<std::string> urls,
                                 std::vector<std::string> relative_paths,
                                 SerializePageCallback callback) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return std::move(callback).Run(false, {}, {});
  frame->SerializePage(format, std::move(urls), std::move(relative_paths), std::move(callback));
}

void RenderThread::GetPrintRecord(int32_t routing_id, int32_t document_cookie, GetPrintRecordCallback callback) {
  RenderFrame* frame = FindFrame(routing_id);
  if (!frame) return std::move(callback).Run(false, {}, {}, {}, {});
  frame->GetPrintRecord(document_cookie, std::move(callback));
}

}  // namespace platform::content
