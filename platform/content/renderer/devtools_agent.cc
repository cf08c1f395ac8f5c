/*
 * Connects V8's inspector to the browser's debugging pipes. A FrameReporter announces its frame's
 * script contexts to the render thread's Inspector and, on a page's main frame, answers the
 * browser's request by binding a PageAgent. Commands arrive at the PageAgent, go to the V8 session
 * of their id, and the answers come back through Session, the V8 channel, to the agent's host
 * pipe. Contexts and sessions meet through the context group, which is the routing ID of the
 * page's main frame; both sides must use the same number. While script is paused, Inspector runs a
 * loop that serves just these pipes.
 */
#include "platform/content/renderer/devtools_agent.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <v8-inspector.h>
#include <v8.h>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/devtools_agent_interfaces.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/page_natives.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::content {

namespace {

namespace vi = v8_inspector;

// How long the paused thread waits for a debugging message before it looks
// again whether anything is left to serve.
constexpr int kPausedWaitMs = 100;

// Copies nothing: the text must outlive the view, so callers pass named strings or constants and
// not temporaries they still need later.
vi::StringView View(std::string_view text) {
  return vi::StringView(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The inspector's text as UTF-8. Its 8-bit strings are JSON it wrote out of
// UTF-8 (or plain ASCII); anything else in them is read as Latin-1.
std::string ToUtf8(const vi::StringView& view) {
  if (view.is8Bit()) {
    std::string text(reinterpret_cast<const char*>(view.characters8()), view.length());
    if (base::IsStringUTF8(text)) return text;
    std::u16string wide(text.begin(), text.end());
    // Overwrites each unit with the unsigned byte, as a plain char may be signed: byte 0xE9 could
    // have been widened to 0xFFE9, while here it becomes U+00E9 and leaves as the two bytes C3 A9.
    for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return base::UTF16ToUTF8(wide);
  }
  return base::UTF16ToUTF8(
      std::u16string_view(reinterpret_cast<const char16_t*>(view.characters16()), view.length()));
}

// The page a frame belongs to: its main frame in this renderer.
RenderFrame* PageFrameOf(RenderFrame* frame) {
  // Climbs until the parent has no RenderFrame here; the result is null only for a null frame.
  while (frame) {
    WebLocalFrame* parent = frame->GetWebFrame() ? frame->GetWebFrame()->Parent() : nullptr;
    RenderFrame* up = parent ? RenderFrame::FromWebFrame(parent) : nullptr;
    if (!up) return frame;
    frame = up;
  }
  return nullptr;
}

class PageAgent;

// The process's one inspector and what the pages share of it.
class Inspector : public vi::V8InspectorClient {
 public:
  // The thread's inspector, made on first use; it ends with the thread.
  static Inspector* Get(RenderThread* thread) {
    // The slot is a shared_ptr<void>, but it is filled from a shared_ptr<Inspector>, so it still
    // runs ~Inspector when the last reference goes.
    std::shared_ptr<void>& slot = thread->devtools_agent();
    if (!slot) slot = std::shared_ptr<Inspector>(new Inspector(thread->isolate()));
    return static_cast<Inspector*>(slot.get());
  }
  ~Inspector() override {
    GetDevToolsHooks().console_wanted = nullptr;
    GetDevToolsHooks().uncaught = nullptr;
    if (current_ == this) current_ = nullptr;
  }
  static Inspector* current() { return current_; }

  vi::V8Inspector* inspector() const { return inspector_.get(); }
  v8::Isolate* isolate() const { return isolate_; }

  // Not owned: a PageAgent enters itself when constructed and leaves in its destructor.
  void AddPage(PageAgent* page) { pages_.insert(page); }
  const std::set<PageAgent*>& pages() const { return pages_; }
  void RemovePage(PageAgent* page) { pages_.erase(page); }
  void SessionAdded() { ++sessions_; }
  void SessionRemoved() { --sessions_; }
  bool has_sessions() const { return sessions_ > 0; }

  // V8InspectorClient
  void runMessageLoopOnPause(int) override;
  // Only clears the flag; the loop in runMessageLoopOnPause sees it once the message being served
  // has returned.
  void quitMessageLoopOnPause() override { paused_ = false; }
  // The group number is a main frame's routing ID, so the frame can be looked up from it. An empty
  // handle means that frame is gone.
  v8::Local<v8::Context> ensureDefaultContextInGroup(int group) override {
    RenderFrame* frame = RenderFrame::FromRoutingID(group);
    if (!frame || !frame->GetWebFrame()) return {};
    return frame->GetWebFrame()->MainWorldScriptContext();
  }
  double currentTimeMS() override {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

 private:
  explicit Inspector(v8::Isolate* isolate) : isolate_(isolate) {
    inspector_ = vi::V8Inspector::create(isolate, this);
    current_ = this;
    // Both hooks capture nothing and go through current_. The isolate check makes a worker's
    // isolate get false even while sessions are open, as this inspector knows only its own
    // isolate.
    GetDevToolsHooks().console_wanted = [](v8::Isolate* isolate) {
      return current_ && current_->isolate() == isolate && current_->has_sessions();
    };
    GetDevToolsHooks().uncaught = [](v8::Local<v8::Context> context,
                                     v8::Local<v8::Value> exception, const std::string& text,
                                     const std::string& url, int32_t line) {
      if (current_ && current_->isolate() == context->GetIsolate() && current_->has_sessions())
        ReportExceptionToDevTools(context, exception, text, url, line);
    };
  }

  static inline Inspector* current_ = nullptr;
  v8::Isolate* const isolate_;
  std::unique_ptr<vi::V8Inspector> inspector_;
  std::set<PageAgent*> pages_;
  // Read from workers' threads too (their console asks).
  std::atomic<int> sessions_{0};
  bool paused_ = false;
};

// One protocol client of the page, as the browser numbered it.
class Session : public vi::V8Inspector::Channel {
 public:
  Session(PageAgent* page, int32_t id) : page_(page), id_(id) {}
  // Separate from the constructor because V8 may call this channel before connect returns. Until
  // then v8() is null, which is why its users test it.
  void Connect(vi::V8Inspector* inspector, int group, const std::vector<uint8_t>& state) {
    session_ = inspector->connect(group, this,
                                  vi::StringView(state.data(), state.size()));
  }
  vi::V8InspectorSession* v8() const { return session_.get(); }
  void Close() { session_.reset(); }

  // V8Inspector::Channel
  void sendResponse(int, std::unique_ptr<vi::StringBuffer> message) override;
  void sendNotification(std::unique_ptr<vi::StringBuffer> message) override;
  // Nothing to flush, as sendNotification hands each message to the pipe at once.
  void flushProtocolNotifications() override {}

 private:
  PageAgent* const page_;
  const int32_t id_;
  std::unique_ptr<vi::V8InspectorSession> session_;
};

// A page's agent: the DevToolsAgent of its main frame.
class PageAgent : public DevToolsAgent {
 public:
  PageAgent(Inspector* inspector, RenderFrame* frame) : inspector_(inspector), frame_(frame) {
    inspector_->AddPage(this);
  }
  // Sessions go first, while inspector_ still counts them and the members they write to exist.
  ~PageAgent() override {
    DropSessions();
    inspector_->RemovePage(this);
  }

  // A new pipe from the browser replaces the old one and its sessions.
  void Bind(ipc::PipeHandle pipe) {
    // Old sessions end before their pipes are reset, so a new browser end starts with no session
    // ids in use. If the new pipe does not bind, the agent stays without pipes until the next
    // Bind.
    DropSessions();
    host_.reset();
    receiver_.reset();
    if (!receiver_.Bind(ipc::PendingReceiver<DevToolsAgent>(std::move(pipe)))) return;
    // The raw self pointer relies on receiver_ being a member, so the handler belongs to the agent
    // it points at. After a disconnect, Send returns false.
    receiver_.set_disconnect_handler(base::BindOnce(
        [](PageAgent* self) {
          self->DropSessions();
          self->host_.reset();
        },
        this));
  }

  RenderFrame* frame() const { return frame_; }
  ipc::Endpoint* input() const { return receiver_.endpoint(); }
  ipc::Endpoint* output() const { return host_.endpoint(); }

  // False means no host pipe is bound and the message is dropped; true means only that it was
  // handed to the pipe.
  bool Send(int32_t session_id, std::string message) {
    if (!host_.is_bound()) return false;
    host_->SessionMessage(session_id, std::move(message));
    return true;
  }
  // Gives the browser the session's current V8 state, the same kind of bytes AttachSession takes
  // to resume a session.
  void SendState(int32_t session_id, Session* session) {
    if (host_.is_bound() && session->v8()) host_->SessionState(session_id, session->v8()->state());
  }

  // DevToolsAgent
  void Connect(ipc::PipeHandle host) override {
    host_.Bind(ipc::PendingRemote<DevToolsSessionHost>(std::move(host)));
  }
  void AttachSession(int32_t session_id, std::vector<uint8_t> state) override {
    // A second attach with a live id is ignored, state included; the first session goes on.
    if (sessions_.count(session_id)) return;
    auto session = std::make_unique<Session>(this, session_id);
    Session* raw = session.get();
    // The map takes ownership here; raw stays valid because moving the unique_ptr does not move
    // the Session.
    sessions_[session_id] = std::move(session);
    inspector_->SessionAdded();
    raw->Connect(inspector_->inspector(), frame_->GetRoutingID(), state);
  }
  void DispatchSession(int32_t session_id, std::string message) override {
    auto it = sessions_.find(session_id);
    if (it == sessions_.end() || !it->second->v8()) return;
    // Counts nested dispatches. If a command pauses script (1), the pause loop can dispatch
    // another (2); its return gives 1 and keeps dying_, and only the first command's return gives
    // 0 and frees those sessions.
    ++dispatching_;
    it->second->v8()->dispatchProtocolMessage(View(message));
    if (--dispatching_ == 0) dying_.clear();
  }
  void DetachSession(int32_t session_id) override {
    auto it = sessions_.find(session_id);
    if (it == sessions_.end()) return;
    std::unique_ptr<Session> session = std::move(it->second);
    // Out of the map before anything else runs, so a nested dispatch can no longer find this id.
    // With no dispatch running, the session is destroyed when this method returns.
    sessions_.erase(it);
    inspector_->SessionRemoved();
    if (dispatching_ > 0) {
      // A command of some session is still running (the page may be paused
      // inside it): let script go on and end the session once it returns.
      if (session->v8()) session->v8()->resume();
      // Kept alive because V8 frames further up the stack may still be using the session;
      // DispatchSession clears the list at depth 0.
      dying_.push_back(std::move(session));
      return;
    }
  }

 private:
  void DropSessions() {
    while (!sessions_.empty()) DetachSession(sessions_.begin()->first);
  }

  Inspector* const inspector_;
  RenderFrame* const frame_;
  ipc::Receiver<DevToolsAgent> receiver_{this};
  ipc::Remote<DevToolsSessionHost> host_;
  // Live sessions by the browser's id; one that was detached during a dispatch is in dying_
  // instead.
  std::map<int32_t, std::unique_ptr<Session>> sessions_;
  std::vector<std::unique_ptr<Session>> dying_;
  int dispatching_ = 0;

  friend class Inspector;
};

void Session::sendResponse(int, std::unique_ptr<vi::StringBuffer> message) {
  page_->Send(id_, ToUtf8(message->string()));
  // A command may have changed what the session has enabled, so the state follows each response.
  // Notifications do not send it.
  page_->SendState(id_, this);
}

void Session::sendNotification(std::unique_ptr<vi::StringBuffer> message) {
  page_->Send(id_, ToUtf8(message->string()));
}

void Inspector::runMessageLoopOnPause(int) {
  // A pause inside a pause returns at once, leaving the outer loop in charge.
  if (paused_) return;
  paused_ = true;
  // Only the pages' debugging pipes are served: no task, timer or frame
  // message of the page runs until the debugger lets script go on.
  while (paused_) {
    // Rebuilt on each pass, since a served message can bind or reset pipes. Every page of the
    // thread is included, not just the paused one, so that the others' debuggers keep getting
    // answers.
    std::vector<ipc::Endpoint*> inputs;
    std::vector<ipc::Endpoint*> outputs;
    for (PageAgent* page : pages_) {
      if (page->input()) inputs.push_back(page->input());
      if (page->output()) outputs.push_back(page->output());
    }
    // A false result also ends the pause: returning from here lets script go on.
    if (!ipc::Endpoint::WaitAndServe(inputs, outputs, kPausedWaitMs)) break;
  }
  paused_ = false;
}

// What the inspector hears of one frame: its worlds' contexts, and for a
// main frame the browser's request for the page's agent.
class FrameReporter : public RenderFrameObserver {
 public:
  explicit FrameReporter(RenderFrame* frame)
      : RenderFrameObserver(frame), inspector_(Inspector::Get(frame->render_thread())) {}

  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    RenderFrame* frame = render_frame();
    // An iframe's contexts are filed under its page's group, so one session of the page sees them
    // all; frameId in the aux data tells the frames apart.
    RenderFrame* page = PageFrameOf(frame);
    if (!frame || !page) return;
    const std::string origin = frame->GetWebFrame()->GetSecurityOrigin();
    const std::string aux =
        std::string("{\"isDefault\":") + (world_id == kMainWorldId ? "true" : "false") +
        ",\"type\":\"" + (world_id == kMainWorldId ? "default" : "isolated") +
        "\",\"frameId\":\"" + frame->GetFrameToken().ToString() + "\"}";
    // The main world has an empty name; another world is named by its number, so world 3 is "3".
    const std::string name = world_id == kMainWorldId ? std::string() : std::to_string(world_id);
    vi::V8ContextInfo info(context, page->GetRoutingID(), View(name));
    info.origin = View(origin);
    info.auxData = View(aux);
    inspector_->inspector()->contextCreated(info);
  }
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t) override {
    inspector_->inspector()->contextDestroyed(context);
  }
  bool OnInterfaceRequestForFrame(const std::string& name, ipc::PipeHandle* pipe) override {
    RenderFrame* frame = render_frame();
    // Returning false leaves the pipe untouched. Subframes refuse the request, as the agent
    // belongs to the page's main frame.
    if (name != DevToolsAgent::kName || !frame || PageFrameOf(frame) != frame) return false;
    // Made on the first request and kept; a later request rebinds the same agent, which ends its
    // earlier sessions.
    if (!agent_) agent_ = std::make_unique<PageAgent>(inspector_, frame);
    agent_->Bind(std::move(*pipe));
    return true;
  }
  // The observer owns itself; deleting it also ends the page's agent and its sessions.
  void OnDestruct() override { delete this; }

 private:
  Inspector* const inspector_;
  std::unique_ptr<PageAgent> agent_;
};

}  // namespace

void AttachDevToolsAgent(RenderFrame* frame) {
  // Not leaked: OnDestruct deletes it. Its constructor makes the thread's inspector if this is the
  // first frame.
  if (frame && frame->render_thread()) new FrameReporter(frame);
}

void ReportExceptionToDevTools(v8::Local<v8::Context> context, v8::Local<v8::Value> exception,
                               const std::string& text, const std::string& url, int32_t line) {
  Inspector* inspector = Inspector::current();
  if (!inspector || context.IsEmpty()) return;
  v8::Isolate* isolate = inspector->isolate();
  std::unique_ptr<vi::V8StackTrace> stack;
  if (!exception.IsEmpty()) {
    // A thrown value without a captured trace, such as a plain string, leaves stack null; the
    // report then has only the url and line to place it.
    v8::Local<v8::StackTrace> trace = v8::Exception::GetStackTrace(exception);
    if (!trace.IsEmpty() && trace->GetFrameCount() > 0)
      stack = inspector->inspector()->createStackTrace(trace);
  }
  (void)isolate;
  inspector->inspector()->exceptionThrown(context, View(kUncaughtExceptionText), exception, View(text),
                                          View(url), static_cast<unsigned>(line), 0,
                                          std::move(stack), 0);
}

bool SendDevToolsMessageForTesting(RenderFrame* frame, int32_t session_id, std::string message) {
  Inspector* inspector = Inspector::current();
  RenderFrame* page = PageFrameOf(frame);
  if (!inspector || !page) return false;
  for (PageAgent* agent : inspector->pages()) {
    // The agent is the main frame's, so a subframe may be passed too. False also covers a page
    // whose agent has no host pipe.
    if (agent->frame() == page) return agent->Send(session_id, std::move(message));
  }
  return false;
}

}  // namespace platform::content
