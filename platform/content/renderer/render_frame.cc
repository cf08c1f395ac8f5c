/*
 * Carries one frame through its documents in the renderer: a commit tears down the old document,
 * builds a V8 context and an engine for the new one, and hands it the body, whose progress then
 * goes on to the browser. Commits run through BeginCommit, which raises document_, and
 * StartDocument; work that may outlive a document keeps the number it began with and gives up when
 * document_ has moved on. Messages to the browser pass through Send. Observers are called at fixed
 * points and may run script, so the number is tested again after many of those calls. A load is
 * finished once parsing, the engine and the child frames are, and the parent frame is then told in
 * turn.
 */
#include "platform/content/renderer/render_frame.h"

#include <utility>

#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/content/renderer/devtools_agent.h"
#include "platform/content/renderer/document_engine_names.h"
#include "platform/content/renderer/render_thread.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/url_origin.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/net_errors.h"

namespace platform::content {

// ---- Observers and registries ---------------------------------------------------

RenderFrameObserver::RenderFrameObserver(RenderFrame* frame) : frame_(frame) {
  // A null frame is allowed: such an observer is registered nowhere and its destructor has nothing
  // to undo.
  if (frame_) frame_->AddObserver(this);
}

RenderFrameObserver::~RenderFrameObserver() {
  // The frame's destructor sets frame_ to null, so an observer that outlives its frame does not
  // reach back into it here.
  if (frame_) frame_->RemoveObserver(this);
}

// The pipe is moved from only when a binder of that name exists. On false the caller still holds
// it and can offer it elsewhere, as BindInterfaceRequest does with the observers.
bool FrameInterfaceRegistry::TryBind(const std::string& name, ipc::PipeHandle* pipe) {
  auto it = binders_.find(name);
  if (it == binders_.end()) return false;
  it->second.Run(std::move(*pipe));
  return true;
}

// ---- The body of a commit ---------------------------------------------------------

// Reads a commit's body whole, as the producer writes it; then runs `done`
// once with all of it.
class BodyReader {
 public:
  BodyReader(ipc::DataPipeConsumerHandle body, base::OnceCallback<void(std::string)> done)
      : body_(std::move(body)), done_(std::move(done)) {
    // The unretained pointer holds because watcher_ is a member and goes when the reader goes.
    watcher_.Watch(body_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                   base::BindRepeating(&BodyReader::OnReady, base::Unretained(this)));
    if (!watcher_.Arm()) Finish();
  }

 private:
  void OnReady(ipc::DataPipeResult, ipc::HandleSignalsState) {
    // Drains what the pipe has, then leaves only if the watcher could be armed for more. If the
    // writer had 40000 bytes ready and each read filled the chunk, that would be reads of 16384,
    // 16384 and 7232 bytes. Another result ends the body, and the text so far is handed over with
    // no mark of how the read ended.
    for (;;) {
      uint8_t chunk[16384];
      size_t read = 0;
      ipc::DataPipeResult result = body_.ReadData(chunk, &read);
      if (result == ipc::DataPipeResult::kOk) {
        text_.append(reinterpret_cast<const char*>(chunk), read);
        continue;
      }
      if (result == ipc::DataPipeResult::kShouldWait && watcher_.Arm()) return;
      break;
    }
    Finish();
  }

  // The watch is cancelled before the callback is run, and the run comes last, so no member is
  // touched after it.
  void Finish() {
    watcher_.Cancel();
    // `done` may destroy this reader.
    if (done_) std::move(done_).Run(std::move(text_));
  }

  // Members are destroyed in reverse order, so the watcher goes before the handle it watches. Keep
  // body_ declared ahead of watcher_.
  ipc::DataPipeConsumerHandle body_;
  ipc::HandleWatcher watcher_;
  std::string text_;
  base::OnceCallback<void(std::string)> done_;
};

namespace {

// What the browser accepts as text: UTF-8 (anything else would close the
// frame pipes).
std::string ValidUtf8(const std::string& text) {
  // Valid text passes unchanged; other text is rebuilt by way of UTF-16 and so can differ from
  // what came in.
  if (base::IsStringUTF8(text)) return text;
  return base::UTF16ToUTF8(base::UTF8ToUTF16(text));
}

// What a failed load shows: the URL as its title and heading, the error's
// name and its code. No script.
std::string ErrorDocument(const base::Url& url, int32_t error) {
  // The URL stands in markup twice, so it is made valid UTF-8 and escaped once here. The possibly
  // invalid spec is used because a load can fail on a URL that does not parse.
  const std::string shown = base::EscapeHtml(ValidUtf8(url.possibly_invalid_spec()));
  std::string body = "<!DOCTYPE html><meta charset=\"utf-8\"><title>";
  body += shown;
  body += "</title><h1>";
  body += shown;
  body += "</h1><p>";
  body += net::ErrorToShortString(error);
  body += "</p><p>";
  body += kErrorDocumentCodeLabel;
  body += std::to_string(error);
  body += "</p>";
  return body;
}

}  // namespace

// ---- The frame --------------------------------------------------------------------

RenderFrame* RenderFrame::FromRoutingID(int32_t routing_id) {
  RenderThread* thread = RenderThread::Get();
  return thread ? thread->FindFrame(routing_id) : nullptr;
}

RenderFrame* RenderFrame::FromWebFrame(const WebLocalFrame* frame) {
  return frame ? frame->render_frame() : nullptr;
}

// The parent's web frame is passed on so that the new one knows its place in the tree. The
// DevTools agent is attached last, when web_frame_ already exists.
RenderFrame::RenderFrame(RenderThread* thread, const CreateFrameParams& params,
                         RenderFrame* parent)
    : thread_(thread),
      routing_id_(params.routing_id),
      node_id_(params.frame_tree_node_id),
      token_(params.token),
      renderer_flags_(params.renderer_flags),
      accept_languages_(params.accept_languages),
      user_agent_(params.user_agent),
      parent_(parent) {
  web_frame_.reset(new WebLocalFrame(this, thread->isolate(),
                                     parent ? parent->GetWebFrame() : nullptr, params.name));
  AttachDevToolsAgent(this);
}

RenderFrame::~RenderFrame() {
  // Set first because ReleaseDocument reads it: with the frame itself going, the browser is told
  // neither of detached children nor of the before-unload handlers.
  being_deleted_ = true;
  // The windows this frame opened have no opener from now on.
  for (const auto& [id, frame] : thread_->frames_) {
    if (frame->web_frame_->opener_ == web_frame_.get()) frame->web_frame_->opener_ = nullptr;
  }
  // From here on, a callback that carries an earlier number no longer matches.
  ++document_;
  body_reader_.reset();
  // Has to come before MarkWindowClosed: the release moves the live context into
  // previous_context_, which is where that method looks for the window to mark.
  ReleaseDocument();
  MarkWindowClosed();
  // Two passes: in the first, observers still have their frame_ and may use it or delete
  // themselves. Those left are then cut loose, so their own destructors leave this frame alone.
  // web_frame_ goes last since the steps before it use it.
  for (RenderFrameObserver& observer : observers_) observer.OnDestruct();
  for (RenderFrameObserver& observer : observers_) {
    observer.frame_ = nullptr;
    RemoveObserver(&observer);
  }
  web_frame_.reset();
}

RendererHost* RenderFrame::host() const { return thread_->host(); }

void RenderFrame::Send(base::OnceCallback<void(RendererHost*)> send) {
  // The callback binds the thread and not the frame, so it does not depend on this frame still
  // being there when it runs. The host is looked up at that moment; with none, the message is
  // dropped.
  thread_->SendToHost(base::BindOnce(
      [](RenderThread* thread, base::OnceCallback<void(RendererHost*)> send) {
        if (RendererHost* host = thread->host()) std::move(send).Run(host);
      },
      thread_, std::move(send)));
}

void RenderFrame::GetInterface(const std::string& name, ipc::PipeHandle pipe) {
  thread_->RequestBrowserInterface(routing_id_, name, /*associated=*/false, std::move(pipe));
}

void RenderFrame::GetAssociatedInterface(const std::string& name, ipc::PipeHandle pipe) {
  thread_->RequestBrowserInterface(routing_id_, name, /*associated=*/true, std::move(pipe));
}

bool RenderFrame::BindInterfaceRequest(const std::string& name, bool associated,
                                       ipc::PipeHandle pipe) {
  // The flag picks the registry, and a registered binder wins over the observers. These are then
  // asked in turn until one takes the pipe; they are not told whether the request was an
  // associated one.
  FrameInterfaceRegistry& registry = associated ? associated_interfaces_ : interfaces_;
  if (registry.TryBind(name, &pipe)) return true;
  for (RenderFrameObserver& observer : observers_) {
    if (observer.OnInterfaceRequestForFrame(name, &pipe)) return true;
  }
  return false;  // the pipe closes as it goes
}

// ---- Commits ----------------------------------------------------------------------

void RenderFrame::CommitNavigation(CommitNavigationParams params,
                                   std::optional<ipc::DataPipeConsumerHandle> body,
                                   PendingRemote<net::URLLoaderFactory> factory,
                                   PendingRemote<net::URLLoaderFactory> network_factory) {
  // The commit is reported before StartDocument runs, so the browser is sent DidCommit ahead of
  // whatever the new document sends, even when there is no body to wait for.
  const uint64_t document = BeginCommit(params.url, params.origin);
  const int64_t navigation_id = params.navigation_id;
  Send(base::BindOnce(
      [](int32_t routing_id, int64_t id, base::Url url, std::string origin, RendererHost* host) {
        host->DidCommit(routing_id, id, std::move(url), std::move(origin));
      },
      routing_id_, navigation_id, params.url, params.origin));
  // Must follow BeginCommit, which clears it. A failed commit does not set it, which is why
  // MaybeFinishLoad reports no finished load for an error document.
  loading_ = true;
  if (factory.is_valid()) subresource_factory_.Bind(std::move(factory));
  // A commit that brings no network factory leaves this unbound, and GetSubresourceLoaderFactory
  // then hands out the general factory alone.
  network_factory_.reset();
  if (network_factory.is_valid()) network_factory_.Bind(std::move(network_factory));
  if (!body || !body->is_valid()) {
    StartDocument(params, std::string(), /*error_page=*/false);
    return;
  }
  // The body is read from the loop, so the browser's later messages (a
  // stop, another commit) are heard meanwhile.
  body_reader_ = std::make_unique<BodyReader>(
      std::move(*body),
      base::BindOnce(
          [](base::WeakPtr<RenderFrame> self, uint64_t document, CommitNavigationParams params,
             std::string text) {
            // The number tells a late body from a wanted one. If this commit made document_ 7 and
            // another made it 8 before the body was complete, 7 no longer matches and the text is
            // dropped.
            if (!self || self->document_ != document) return;
            // The reader is done; it goes after this task.
            base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(
                FROM_HERE, std::move(self->body_reader_));
            self->StartDocument(params, std::move(text), /*error_page=*/false);
          },
          GetWeakPtr(), document, params));
}

// Runs to the end within the call, as the body is made here. The origin "null" leaves the new
// context its own security token, and no factories are bound, so the error document gets null from
// GetSubresourceLoaderFactory.
void RenderFrame::CommitFailedNavigation(int64_t navigation_id, base::Url url, int32_t error) {
  BeginCommit(url, "null");
  Send(base::BindOnce(
      [](int32_t routing_id, int64_t id, base::Url url, RendererHost* host) {
        host->DidCommit(routing_id, id, std::move(url), "null");
      },
      routing_id_, navigation_id, url));
  CommitNavigationParams params;
  params.navigation_id = navigation_id;
  params.url = url;
  params.origin = "null";
  params.mime_type = "text/html";
  StartDocument(params, ErrorDocument(url, error), /*error_page=*/true);
  // An error document reports neither DOMContentLoaded nor load; its
  // parent stops waiting for it.
  if (parent_) parent_->ChildFinished(this);
}

void RenderFrame::CommitSameDocument(int64_t navigation_id, base::Url url) {
  (void)navigation_id;
  // Only the URL changes. document_ is not raised, so tasks pending for this document stay valid.
  web_frame_->url_ = url;
  Send(base::BindOnce(
      [](int32_t routing_id, base::Url url, RendererHost* host) {
        host->DidCommitSameDocument(routing_id, std::move(url), false);
      },
      routing_id_, std::move(url)));
}

void RenderFrame::Stop() {
  // Makes a second stop, or one after the load has finished, do nothing. Clearing loading_ below
  // also keeps MaybeFinishLoad from reporting a finish after the failure.
  if (!loading_) return;
  loading_ = false;
  if (body_reader_) {
    // The document never came: nothing of it runs.
    ++document_;
    body_reader_.reset();
  }
  Send(base::BindOnce(
      [](int32_t routing_id, base::Url url, RendererHost* host) {
        host->DidFailLoad(routing_id, std::move(url), kStoppedError);
      },
      routing_id_, web_frame_->url_));
  // A stopped child counts as finished, or the parent's own load would go on waiting for it.
  if (parent_) parent_->ChildFinished(this);
}

void RenderFrame::FocusFromEdge(bool reverse) {
  // No document takes focus yet. Handing it straight back (TakeFocus)
  // would bounce between a page that wraps focus and this frame forever:
  // the focus stays with the frame.
  (void)reverse;
}

// The number rises before anything is torn down, so callbacks of the old document are already
// stale during the release. url_ and origin_ change only after it, so observers told of the
// release still see the old document's values. The origin URL stays empty until StartDocument
// fills it in.
uint64_t RenderFrame::BeginCommit(const base::Url& url, const std::string& origin) {
  ++document_;
  body_reader_.reset();
  ReleaseDocument();
  web_frame_->url_ = url;
  web_frame_->origin_ = origin;
  web_frame_->origin_url_ = base::Url();
  web_frame_->initial_empty_ = false;
  loading_ = false;
  error_document_ = false;
  return document_;
}

// Builds the context, then the engine, then tells observers, and last loads the body. Observers
// may run script that starts another commit, after which engine_ and the context belong to that
// newer document; hence the comparison with document_ after each round.
void RenderFrame::StartDocument(const CommitNavigationParams& params, std::string body,
                                bool error_page) {
  v8::Isolate* isolate = thread_->isolate();
  v8::HandleScope handle_scope(isolate);
  // The frame's window stays one object across its documents, as pages
  // that keep it (window.open's answer, an iframe's contentWindow) expect:
  // the previous context lets go of its global proxy and the new one takes
  // it, with the new document's global behind it.
  v8::Local<v8::Object> window;
  // The global is fetched before it is detached, and V8 wants it detached before another context
  // can reuse it. On the frame's first document there is no previous context, and window stays an
  // empty handle.
  if (!web_frame_->previous_context_.IsEmpty()) {
    v8::Local<v8::Context> previous = web_frame_->previous_context_.Get(isolate);
    window = previous->Global();
    previous->DetachGlobal();
    web_frame_->previous_context_.Reset();
  }
  v8::Local<v8::Context> context = DocumentEngine::NewDocumentContext(isolate, window);
  // Documents of one origin reach each other; an opaque origin keeps the
  // unique token every new context has. The token is internalized, so that
  // two contexts of one origin hold the very same string.
  // An about:blank or about:srcdoc document the browser gave its
  // creator's opaque origin (a file page's, say) shares that document's
  // token: one origin, reached both ways.
  WebLocalFrame* creator = web_frame_->Parent() ? web_frame_->Parent() : web_frame_->Opener();
  if (params.origin != "null") {
    v8::Local<v8::String> token;
    if (v8::String::NewFromUtf8(isolate, params.origin.data(), v8::NewStringType::kInternalized,
                                static_cast<int>(params.origin.size()))
            .ToLocal(&token)) {
      context->SetSecurityToken(token);
    }
  } else if (!error_page && InheritsCreatorOrigin(params.url) && creator &&
             params.origin_url.is_valid() && creator->GetOriginURL() == params.origin_url &&
             !creator->MainWorldScriptContext().IsEmpty()) {
    // The creator is the parent if there is one, else the opener. Its origin URL has to equal the
    // one the browser sent, and its context must be live, since the token is read from it. If one
    // of these fails, the document keeps its own token.
    context->SetSecurityToken(creator->MainWorldScriptContext()->GetSecurityToken());
  }
  // For an error page it stays empty, as BeginCommit left it, so no about:blank child can match it
  // and share the error page's token.
  if (!error_page) web_frame_->origin_url_ = params.origin_url;
  web_frame_->context_.Reset(isolate, context);
  const uint64_t document = document_;
  v8::Context::Scope context_scope(context);
  ScriptEntryScope entry(isolate);

  // The engine's window and document are in place before observers hear of
  // the context, so that what they run there (a preload) finds them; the
  // engine runs nothing of the page until it loads.
  error_document_ = error_page;
  // Without an engine the observers still hear of the context, but the method returns before there
  // is anything to load.
  engine_ = thread_->CreateEngine(context, this);
  if (engine_) ApplyPageState();
  web_frame_->SetDefaultPageScaleLimits(
      static_cast<float>(params.preferences.default_minimum_page_scale_factor),
      static_cast<float>(params.preferences.default_maximum_page_scale_factor));
  if (engine_) {
    engine_->Configure(DocumentSettings{params.preferences, params.user_agent_metadata,
                                        params.referrer, user_agent_});
    engine_->Begin(params.url, params.origin_url);
    ApplyTitlebarArea();
  } else {
    LOG(ERROR) << "no document engine for " << params.url.possibly_invalid_spec();
  }
  for (RenderFrameObserver& observer : observers_) observer.DidClearWindowObject();
  if (document_ != document) return;
  for (RenderFrameObserver& observer : observers_)
    observer.DidCreateScriptContext(context, kMainWorldId);
  if (document_ != document) return;

  // An error page gets its document element step now, before its load. Other documents get it when
  // the engine reports the element, or at DOMContentLoaded at the latest.
  if (error_page) EnsureDocumentElement();
  if (document_ != document || !engine_) return;
  // An error page leaves the earlier length standing.
  if (!error_page) history_length_ = params.history_length;
  if (initial_document_) {
    // The initial empty document: its window and document, nothing to load.
    initial_document_ = false;
    return;
  }
  DocumentParams load;
  load.url = params.url;
  load.origin = params.origin;
  load.origin_url = params.origin_url;
  load.mime_type = params.mime_type;
  load.body = std::move(body);
  load.is_main_frame = IsMainFrame();
  load.history_offset = params.history_offset;
  load.history_length = params.history_length;
  // An error document has no script of its own to hold back.
  if (!error_page && web_frame_->GetLoaderFreezeMode() != LoaderFreezeMode::kNone) {
    // Kept until ResumeHeldDocument hands it to the engine, or until ReleaseDocument drops it. The
    // mode is read after the observers ran, so a freeze that one of them sets still counts.
    held_load_ = std::move(load);
    return;
  }
  engine_->Load(std::move(load));
}

void RenderFrame::ResumeHeldDocumentSoon() {
  if (!held_load_) return;
  // Posted, so the load does not start inside the caller's stack. The weak pointer covers a frame
  // that goes first, the number a document that is replaced first.
  base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
      FROM_HERE, base::BindOnce(&RenderFrame::ResumeHeldDocument, GetWeakPtr(), document_));
}

void RenderFrame::ResumeHeldDocument(uint64_t document) {
  // Things may have changed since the task was posted. If the frame was frozen again the load
  // stays held for a later resume; if two resumes were posted, the second finds nothing held.
  if (document != document_ || !held_load_ || !engine_ ||
      web_frame_->GetLoaderFreezeMode() != LoaderFreezeMode::kNone) {
    return;
  }
  DocumentParams load = std::move(*held_load_);
  // Moving out of an optional leaves it engaged, so without the reset a second resume would load
  // again with an emptied body.
  held_load_.reset();
  v8::Isolate* isolate = thread_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = web_frame_->MainWorldScriptContext();
  if (context.IsEmpty()) return;
  v8::Context::Scope context_scope(context);
  ScriptEntryScope entry(isolate);
  engine_->Load(std::move(load));
}

void RenderFrame::NotifyScriptContextCreated(v8::Local<v8::Context> context, int32_t world_id) {
  for (RenderFrameObserver& observer : observers_)
    observer.DidCreateScriptContext(context, world_id);
}

void RenderFrame::NotifyScriptContextReleasing(v8::Local<v8::Context> context,
                                               int32_t world_id) {
  for (RenderFrameObserver& observer : observers_)
    observer.WillReleaseScriptContext(context, world_id);
}

// Takes the document apart, for the next commit or for the frame's end. It may run twice with no
// document started in between, as when a second commit arrives while the first one's body is still
// being read.
void RenderFrame::ReleaseDocument() {
  // The previous document's child frames go with it; the browser hears of
  // each that it knows.
  std::map<int32_t, Child> children = std::move(children_);
  // The map is emptied before any child is removed, so a call that comes back during the removal
  // finds no entry to act on. Children go newest first: ids 4, 5 and 6 are removed as 6, 5, 4.
  children_.clear();
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    // No routing id means that no frame was made for the entry yet, so there is nothing to remove
    // or report.
    if (it->second.routing_id <= 0) continue;
    if (!thread_->FindFrame(it->second.routing_id)) continue;
    thread_->RemoveFrame(it->second.routing_id);
    if (!being_deleted_) {
      const int32_t routing_id = it->second.routing_id;
      Send(base::BindOnce([](int32_t id, RendererHost* host) { host->Detached(id); },
                          routing_id));
    }
  }
  v8::Isolate* isolate = thread_->isolate();
  held_load_.reset();
  load_delay_ = 0;
  // Awaited executions of the document hear nothing: their replies drop.
  awaited_.clear();
  if (reported_before_unload_ && !being_deleted_) BeforeUnloadHandlersChanged(false);
  web_frame_->DropExecutions();
  web_frame_->ReleaseWorldContexts();
  // Observers are told first, with the context entered and the engine still working, so what they
  // run can use the window. Then the engine shuts down and is destroyed, and only then is the
  // context set aside. The move empties context_, so a second release skips this branch and does
  // not overwrite previous_context_.
  if (!web_frame_->context_.IsEmpty()) {
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = web_frame_->context_.Get(isolate);
    {
      v8::Context::Scope context_scope(context);
      ScriptEntryScope entry(isolate);
      for (RenderFrameObserver& observer : observers_)
        observer.WillReleaseScriptContext(context, kMainWorldId);
      if (engine_) engine_->Shutdown();
    }
    engine_.reset();
    // Kept behind the window until the next document's context takes it.
    web_frame_->previous_context_ = std::move(web_frame_->context_);
    // Tells V8's garbage collector that a context has been let go, which it uses as a hint for its
    // timing.
    isolate->ContextDisposedNotification();
  } else if (engine_) {
    engine_->Shutdown();
    engine_.reset();
  }
  // Reset after the engine is gone. loader_router_ may stay, since it looks at both remotes afresh
  // for each load.
  subresource_factory_.reset();
  network_factory_.reset();
  held_load_.reset();
  document_element_ = false;
  parsed_ = false;
  engine_loaded_ = false;
}

void RenderFrame::MarkWindowClosed() {
  // The last document's global stays behind the window for whoever keeps
  // it (an opener, a parent that held contentWindow), and now reads as
  // closed -- also when the frame went between two documents.
  if (web_frame_->previous_context_.IsEmpty()) return;
  v8::Isolate* isolate = thread_->isolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = web_frame_->previous_context_.Get(isolate);
  v8::Context::Scope context_scope(context);
  // Catches an exception from the define, which has no caller in script to go to. ReadOnly and
  // DontDelete keep script from turning the mark back.
  v8::TryCatch try_catch(isolate);
  // Defining over the document's own property runs none of its script; a
  // page that made it unconfigurable keeps what it made.
  (void)context->Global()->DefineOwnProperty(
      context,
      v8::String::NewFromUtf8(isolate, kWindowClosedProperty.data(), v8::NewStringType::kNormal,
                              static_cast<int>(kWindowClosedProperty.size()))
          .ToLocalChecked(),
      v8::True(isolate), static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete));
}

void RenderFrame::EnsureDocumentElement() {
  if (document_element_) return;
  // Set before the observers run, so that a script of theirs which leads back here does not start
  // a second round. ReleaseDocument clears it for the next document.
  document_element_ = true;
  const uint64_t document = document_;
  for (RenderFrameObserver& observer : observers_) observer.DidCreateDocumentElement();
  if (document_ != document) return;
  for (RenderFrameObserver& observer : observers_) observer.RunScriptsAtDocumentStart();
}

// ---- DocumentHost -------------------------------------------------------------------

// The browser locked both factories to the document's origin; this only
// picks the shorter way for a load the other would forward there anyway.
class RenderFrame::LoaderRouter : public net::URLLoaderFactory {
 public:
  // The frame owns its router, so the plain pointer lives long enough.
  explicit LoaderRouter(RenderFrame* frame) : frame_(frame) {}

  void CreateLoaderAndStart(PendingReceiver<net::URLLoader> loader, int32_t request_id,
                            uint32_t options, net::ResourceRequest request,
                            PendingRemote<net::URLLoaderClient> client) override {
    ipc::Remote<net::URLLoaderFactory>& network = frame_->network_factory_;
    // Only http and https take the short way; a blob: load goes to the general factory even with
    // the network one bound. Nothing is moved from before the connection is known to be good, so
    // the arguments are still whole for the fallback below.
    if (network.is_bound() && (request.url.SchemeIs("http") || request.url.SchemeIs("https"))) {
      // A restarted service closed the pipe: its close may be unread yet.
      if (ipc::Endpoint* endpoint = network.endpoint()) endpoint->ReceiveAvailableNow();
      if (network.is_connected()) {
        network->CreateLoaderAndStart(std::move(loader), request_id, options, std::move(request),
                                      std::move(client));
        return;
      }
      // Later loads of this document go straight to the general factory, until a commit brings a
      // new network factory.
      network.reset();
    }
    ipc::Remote<net::URLLoaderFactory>& general = frame_->subresource_factory_;
    // The client is answered with an error, so it does not wait for a loader that will not come.
    if (!general.is_bound()) return net::CompleteWithError(std::move(client), net::ERR_FAILED);
    general->CreateLoaderAndStart(std::move(loader), request_id, options, std::move(request),
                                  std::move(client));
  }

  // Workers load through the general factory.
  void Clone(PendingReceiver<net::URLLoaderFactory> receiver) override {
    if (frame_->subresource_factory_.is_bound()) frame_->subresource_factory_->Clone(std::move(receiver));
  }

 private:
  RenderFrame* frame_;
};

// Null without a general factory, even if the network one is bound, because the router needs it as
// a fallback. The router is made when both are first bound, and is then reused.
net::URLLoaderFactory* RenderFrame::GetSubresourceLoaderFactory() {
  if (!subresource_factory_.is_bound()) return nullptr;
  if (!network_factory_.is_bound()) return subresource_factory_.get();
  if (!loader_router_) loader_router_ = std::make_unique<LoaderRouter>(this);
  return loader_router_.get();
}

void RenderFrame::PreconnectHint(const base::Url& url, bool allow_credentials) {
  if (!url.is_valid() || (!url.SchemeIs("http") && !url.SchemeIs("https"))) return;
  // The handler is requested at the first usable hint and then kept, also across documents, as
  // ReleaseDocument does not reset it.
  if (!hints_.is_bound()) {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::NetworkHintsHandler>();
    if (!remote) return;
    GetInterface(std::string(net::NetworkHintsHandler::kName), receiver.PassPipe());
    hints_.Bind(std::move(remote));
  }
  if (hints_.is_bound()) hints_->Preconnect(url, allow_credentials);
}

void RenderFrame::DidCreateDocumentElement() { EnsureDocumentElement(); }

void RenderFrame::TitleChanged(const std::string& title) {
  Send(base::BindOnce([](int32_t id, std::string title,
                         RendererHost* host) { host->TitleChanged(id, std::move(title)); },
                      routing_id_, ValidUtf8(title)));
}

void RenderFrame::DocumentChanged() {
  Send(base::BindOnce([](int32_t id, RendererHost* host) { host->DocumentChanged(id); },
                      routing_id_));
}

void RenderFrame::FaviconURLsChanged(std::vector<FaviconURL> urls) {
  if (!IsMainFrame()) return;
  Send(base::BindOnce([](int32_t id, std::vector<FaviconURL> urls,
                         RendererHost* host) { host->FaviconURLs(id, std::move(urls)); },
                      routing_id_, std::move(urls)));
}

void RenderFrame::ThemeColorChanged(std::optional<uint32_t> argb) {
  if (!IsMainFrame()) return;
  Send(base::BindOnce([](int32_t id, std::optional<uint32_t> argb,
                         RendererHost* host) { host->ThemeColor(id, argb); },
                      routing_id_, argb));
}

void RenderFrame::DOMContentLoaded() {
  if (parsed_) return;
  // An error document is no load of the page's: the browser heard of the
  // failure, and hears neither its parse nor its load.
  if (error_document_) {
    // Marks the parse as done so that a repeated call ends at the top; no observer script for the
    // document's end runs on an error document.
    parsed_ = true;
    return;
  }
  const uint64_t document = document_;
  // Makes sure the document-start scripts have run before the document-end ones, even if the
  // engine reported no element. They may replace the document, hence the check that follows.
  EnsureDocumentElement();
  if (document_ != document) return;
  parsed_ = true;
  Send(base::BindOnce([](int32_t id, RendererHost* host) { host->DOMContentLoaded(id); },
                      routing_id_));
  for (RenderFrameObserver& observer : observers_) observer.RunScriptsAtDocumentEnd();
}

void RenderFrame::DocumentLoaded() {
  engine_loaded_ = true;
  MaybeFinishLoad();
}

// Called whenever one of the awaited things may have been the last: the engine's load, or a child
// that finished, was refused or was removed. A child still open holds the load back: with two
// children and one finished, this returns.
void RenderFrame::MaybeFinishLoad() {
  if (!loading_ || !parsed_ || !engine_loaded_ || load_delay_ > 0) return;
  for (const auto& [id, child] : children_) {
    if (!child.finished) return;
  }
  // Cleared before the observers run, so that a script of theirs which adds or removes a child
  // cannot report the same load twice.
  loading_ = false;
  const uint64_t document = document_;
  Send(base::BindOnce([](int32_t id, base::Url url,
                         RendererHost* host) { host->DidFinishLoad(id, std::move(url)); },
                      routing_id_, web_frame_->url_));
  for (RenderFrameObserver& observer : observers_) observer.RunScriptsAtDocumentIdle();
  if (document_ != document) return;
  if (!meaningful_layout_sent_) {
    // Sent once for the frame, not for each document: releasing a document does not clear the
    // flag.
    meaningful_layout_sent_ = true;
    for (RenderFrameObserver& observer : observers_)
      observer.DidMeaningfulLayout(kVisuallyNonEmptyLayout);
  }
  // Nested frames finish from the inside out: the parent hears of this one after its idle scripts
  // ran, and may then finish itself.
  if (parent_ && document_ == document) parent_->ChildFinished(this);
}

void RenderFrame::ChildFinished(RenderFrame* child) {
  auto it = children_.find(child->id_in_parent_);
  // Ignores a child whose entry is gone or belongs to another frame, and one already counted. A
  // child that later navigates and loads again therefore does not make the engine hear of it
  // twice.
  if (it == children_.end() || it->second.routing_id != child->GetRoutingID() ||
      it->second.finished) {
    return;
  }
  it->second.finished = true;
  if (engine_) {
    // The call usually comes from the child's own work, so this frame's context is entered before
    // its engine is told.
    v8::HandleScope handle_scope(thread_->isolate());
    v8::Local<v8::Context> context = web_frame_->MainWorldScriptContext();
    if (!context.IsEmpty()) {
      v8::Context::Scope context_scope(context);
      ScriptEntryScope entry(thread_->isolate());
      engine_->ChildFrameFinished(it->first);
    } else {
      engine_->ChildFrameFinished(it->first);
    }
  }
  MaybeFinishLoad();
}

// For a child that got no frame: it counts as finished, so the parent's load does not wait for it
// forever.
void RenderFrame::ChildRefused(int32_t child_id) {
  auto it = children_.find(child_id);
  if (it == children_.end()) return;
  it->second.finished = true;
  if (engine_) engine_->ChildFrameFinished(child_id);
  MaybeFinishLoad();
}

int32_t RenderFrame::CreateChildFrame(const std::string& name, const base::Url& url) {
  const int32_t id = next_child_id_++;
  // The entry is made before the request goes out, so an answer can find it. It counts as
  // unfinished from this moment and holds back this frame's load. The id is returned at once,
  // while the frame itself may come later or be refused.
  Child& child = children_[id];
  child.url = url;
  thread_->RequestChildFrame(this, document_, id, name, url, std::string());
  return id;
}

// Works as CreateChildFrame does, but the content travels with the request and the URL is fixed to
// about:srcdoc.
int32_t RenderFrame::CreateSrcdocChildFrame(const std::string& name, const std::string& srcdoc) {
  const int32_t id = next_child_id_++;
  Child& child = children_[id];
  child.url = base::Url("about:srcdoc");
  thread_->RequestChildFrame(this, document_, id, name, child.url, srcdoc);
  return id;
}

void RenderFrame::RemoveChildFrame(int32_t child) {
  auto it = children_.find(child);
  if (it == children_.end()) return;
  // Copied because the entry is erased before the frame is removed; a call back from the child's
  // teardown then finds no entry.
  const int32_t routing_id = it->second.routing_id;
  children_.erase(it);
  if (routing_id > 0 && thread_->FindFrame(routing_id)) {
    thread_->RemoveFrame(routing_id);
    Send(base::BindOnce([](int32_t id, RendererHost* host) { host->Detached(id); }, routing_id));
  }
  // The removed child may have been the last one awaited.
  MaybeFinishLoad();
}

v8::MaybeLocal<v8::Object> RenderFrame::ChildFrameWindow(int32_t child) {
  auto it = children_.find(child);
  // Empty while the child has no frame; the same answer is given below when the frame has no live
  // context, as between two documents.
  if (it == children_.end() || it->second.routing_id <= 0) return {};
  RenderFrame* frame = thread_->FindFrame(it->second.routing_id);
  if (!frame) return {};
  v8::Local<v8::Context> context = frame->web_frame_->MainWorldScriptContext();
  if (context.IsEmpty()) return {};
  return context->Global();
}

v8::MaybeLocal<v8::Object> RenderFrame::ParentFrameWindow() {
  if (!parent_) return {};
  v8::Local<v8::Context> context = parent_->web_frame_->MainWorldScriptContext();
  if (context.IsEmpty()) return {};
  return context->Global();
}

v8::MaybeLocal<v8::Object> RenderFrame::TopFrameWindow() {
  // The top frame gets an empty answer, not its own window.
  if (!parent_) return {};
  RenderFrame* top = parent_;
  while (top->parent_) top = top->parent_;
  v8::Local<v8::Context> context = top->web_frame_->MainWorldScriptContext();
  if (context.IsEmpty()) return {};
  return context->Global();
}

v8::MaybeLocal<v8::Object> RenderFrame::OpenerFrameWindow() {
  RenderFrame* opener = FromWebFrame(web_frame_->Opener());
  if (!opener) return {};
  // Goes through WindowObject, so an opener that is between two documents still yields its window.
  return opener->WindowObject();
}

void RenderFrame::DisownOpener() { web_frame_->opener_ = nullptr; }

v8::MaybeLocal<v8::Object> RenderFrame::WindowObject() {
  v8::Isolate* isolate = thread_->isolate();
  // Between documents context_ is empty and the last context stands in for it. The window object
  // is the same one, since StartDocument passes the global on.
  const v8::Global<v8::Context>& context =
      web_frame_->context_.IsEmpty() ? web_frame_->previous_context_ : web_frame_->context_;
  if (context.IsEmpty()) return {};
  return context.Get(isolate)->Global();
}

// Only asks the browser. The document, its URL and its number stay as they are until a commit
// comes back. An empty method is sent as GET.
void RenderFrame::BeginNavigation(const base::Url& url, const std::string& method,
                                  std::string body, bool replace, bool user_gesture) {
  BeginNavigationParams params;
  params.url = url;
  params.method = method.empty() ? std::string("GET") : method;
  params.body.assign(body.begin(), body.end());
  params.has_user_gesture = user_gesture;
  params.initiator_frame_token = token_;
  params.should_replace_current_entry = replace;
  if (web_frame_->url_.is_valid()) params.referrer = web_frame_->url_.spec();
  Send(base::BindOnce([](int32_t id, BeginNavigationParams params,
                         RendererHost* host) { host->BeginNavigation(id, std::move(params)); },
                      routing_id_, std::move(params)));
}

// The page's own counterpart of CommitSameDocument: it passes on whether the entry is replaced,
// where the other reports false.
void RenderFrame::DidNavigateSameDocument(const base::Url& url, bool replace) {
  web_frame_->url_ = url;
  Send(base::BindOnce(
      [](int32_t id, base::Url url, bool replace, RendererHost* host) {
        host->DidCommitSameDocument(id, std::move(url), replace);
      },
      routing_id_, url, replace));
}

void RenderFrame::ConsoleMessage(ConsoleLevel level, const std::string& text, int32_t line,
                                 const std::string& source) {
  // Text and source come from the page and are made valid UTF-8 first. A negative line is sent as
  // 0, so -1 becomes 0 and 12 stays 12.
  Send(base::BindOnce(
      [](int32_t id, int32_t level, std::string text, int32_t line, std::string source,
         RendererHost* host) {
        host->Console(id, level, std::move(text), line, std::move(source));
      },
      routing_id_, static_cast<int32_t>(level), ValidUtf8(text), line < 0 ? 0 : line,
      ValidUtf8(source)));
}

}  // namespace platform::content
