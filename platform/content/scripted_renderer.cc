/*
 * Plays the renderer's side of the pipe from per-URL scripts, so that browser code can be run
 * against it without a real page engine. A commit looks up the script for its URL, reports the
 * commit, drains the body, sends the scripted page facts, creates child frames one by one, and
 * reports load once they are done; scripted requests and a navigation may follow. Calls from the
 * browser are recorded in the factory, which also holds the canned replies. Late work is matched
 * to its document by number, so a new commit, a stop or a kill silently ends the old chain.
 */
#include "platform/content/scripted_renderer.h"

#include <signal.h>

#include <utility>

#include "platform/base/task_runner.h"

namespace platform::content {
namespace {

// SIGKILL and SIGTERM count as being killed from outside; other signals, SIGSEGV for instance, are
// reported as a crash.
base::TerminationStatus StatusForSignal(int signal) {
  return signal == SIGKILL || signal == SIGTERM ? base::TerminationStatus::kProcessWasKilled
                                                : base::TerminationStatus::kProcessCrashed;
}

}  // namespace

// One fake renderer process: the backend half is launched and killed directly, the Renderer half
// is called through the pipe. It holds the factory weakly and can outlive it, so the methods test
// factory_ before they record or read a canned value.
class ScriptedRenderer : public RendererBackend, public Renderer {
 public:
  explicit ScriptedRenderer(base::WeakPtr<ScriptedRendererFactory> factory)
      : factory_(std::move(factory)) {}

  // Both pipe ends are bound before the ready notice is posted. The notice comes in a later task,
  // so the client is not called back from inside Launch.
  void Launch(PendingReceiver<Renderer> renderer, PendingRemote<RendererHost> host,
              Client* client) override {
    client_ = client;
    receiver_.Bind(std::move(renderer));
    host_.Bind(std::move(host));
    // Pids come from the factory's counter, so renderers of one factory get different ones; with
    // the factory gone the pid is 1.
    const int pid = factory_ ? factory_->next_pid_++ : 1;
    if (factory_) ++factory_->launched_;
    Post(base::BindOnce(
        [](base::WeakPtr<ScriptedRenderer> self, int pid) {
          // A Kill that runs before this task suppresses the ready notice, and the client then
          // hears only of the exit.
          if (self && !self->dead_) self->client_->OnRendererReady(pid);
        },
        weak_factory_.GetWeakPtr(), pid));
  }

  // Closes both pipe ends and forgets the frames at once, but reports the exit from a later task.
  // dead_ makes a second call do nothing, so the client gets at most one exit notice. Iterators
  // and references into frames_ are invalid after this call.
  void Kill(int signal) override {
    if (dead_) return;
    dead_ = true;
    receiver_.reset();
    host_.reset();
    frames_.clear();
    Post(base::BindOnce(
        [](base::WeakPtr<ScriptedRenderer> self, int signal) {
          // The exit code is 128 plus the signal, as shells report it: SIGKILL (9) gives 137.
          if (self) self->client_->OnRendererExited(StatusForSignal(signal), 128 + signal);
        },
        weak_factory_.GetWeakPtr(), signal));
  }

  // Renderer
  void CreateFrame(CreateFrameParams params) override {
    // Creates the entry or reuses one already there, because the reply to CreateChildFrame may
    // have added the same routing id first. Either order leaves the same parent.
    Frame& frame = frames_[params.routing_id];
    frame.parent = params.parent_routing_id;
  }
  // Tasks still posted for the frame find no entry in Current and drop out.
  void DeleteFrame(int32_t routing_id) override { frames_.erase(routing_id); }

  // Starts a new document in a known frame; an unknown routing id is ignored. The script is
  // consulted before any state changes, so a URL scripted not to answer leaves the frame with its
  // old document. That test comes before the crash, and so wins if both are set.
  void CommitNavigation(int32_t routing_id, CommitNavigationParams params,
                        std::optional<ipc::DataPipeConsumerHandle> body,
                        PendingRemote<net::URLLoaderFactory>,
                        PendingRemote<net::URLLoaderFactory>) override {
    auto it = frames_.find(routing_id);
    if (it == frames_.end()) return;
    const DocumentScript script = ScriptFor(params.url);
    if (script.no_answer) return;
    if (script.crash_signal) {
      // Kill empties frames_, which invalidates the iterator, so nothing may touch the frame after
      // it.
      Kill(script.crash_signal);
      return;
    }
    Frame& frame = it->second;
    frame.url = params.url;
    frame.loading = true;
    frame.parsed = false;
    frame.pending_children = 0;
    // Retires the previous document: its body reads, child replies and load task carry the old
    // number and fail Current from here on.
    ++frame.document;
    // Keyed by URL, so a second commit of the same URL overwrites the referrer of the first.
    if (factory_) factory_->referrers_[params.url.spec()] = params.referrer;
    // The commit is reported before any of the body is read, so title, child frames and load
    // reports come after it.
    host_->DidCommit(routing_id, params.navigation_id, params.url, params.origin);
    auto buffer = std::make_shared<std::string>();
    if (body) {
      // The handle and the buffer are shared because a read that has to wait is posted again and
      // must carry on with the same pipe and the same bytes.
      ReadBody(routing_id, frame.document, std::make_shared<ipc::DataPipeConsumerHandle>(
                                               std::move(*body)), buffer);
    } else {
      Parse(routing_id, frame.document, std::string());
    }
  }

  void CommitFailedNavigation(int32_t routing_id, int64_t navigation_id, base::Url url,
                              int32_t) override {
    auto it = frames_.find(routing_id);
    if (it == frames_.end()) return;
    it->second.url = url;
    it->second.loading = false;
    // The failed navigation also replaces the document, so work pending for the old one is
    // dropped.
    ++it->second.document;
    host_->DidCommit(routing_id, navigation_id, url, "null");
    // An error document reports neither DOMContentLoaded nor load; its
    // parent stops waiting for it.
    ChildDone(it->second.parent);
  }

  // Changes only the URL. The document number stays, so a load in progress goes on, and its later
  // steps look up their script under the new URL.
  void CommitSameDocument(int32_t routing_id, int64_t, base::Url url) override {
    auto it = frames_.find(routing_id);
    if (it == frames_.end()) return;
    it->second.url = url;
    host_->DidCommitSameDocument(routing_id, url, false);
  }

  // Acts only on a frame that is still loading, so a finished frame is not reported as failed and
  // its parent is not told twice. The new document number cancels body reads, child creation and a
  // delayed load report.
  void Stop(int32_t routing_id) override {
    auto it = frames_.find(routing_id);
    if (it == frames_.end() || !it->second.loading) return;
    it->second.loading = false;
    ++it->second.document;
    host_->DidFailLoad(routing_id, it->second.url, -3);
    ChildDone(it->second.parent);
  }

  void FocusFromEdge(int32_t routing_id, bool reverse) override {
    if (factory_ && frames_.count(routing_id)) factory_->edge_focus_.push_back(reverse);
  }

  // The script is recorded but not run; the reply is the factory's execute_reply_ whatever the
  // text was.
  void ExecuteScript(int32_t routing_id, int32_t, std::u16string script, bool, bool,
                     ExecuteScriptCallback callback) override {
    if (!factory_ || !frames_.count(routing_id)) return;
    factory_->executed_.push_back(std::move(script));
    std::move(callback).Run(true, false, false, factory_->execute_reply_, "", "");
  }
  void DispatchBeforeUnload(int32_t routing_id, bool,
                            DispatchBeforeUnloadCallback callback) override {
    if (!factory_) return;
    // While the factory is hung, the answer is queued until ReleaseHeld. proceed_ is bound now, so
    // changing it later does not alter an answer already held.
    if (factory_->hung_) {
      factory_->held_.push_back(base::BindOnce(
          [](DispatchBeforeUnloadCallback callback, bool proceed) {
            std::move(callback).Run(true, proceed);
          },
          std::move(callback), factory_->proceed_));
      return;
    }
    std::move(callback).Run(true, factory_->proceed_);
  }
  void ClosePage(int32_t routing_id, ClosePageCallback callback) override {
    if (factory_) ++factory_->closes_;
    std::move(callback).Run(true);
  }
  void SetFocus(int32_t, bool state) override {
    if (factory_) factory_->focused_ = state;
  }
  void UserActivation(int32_t) override {
    if (factory_) ++factory_->activations_;
  }
  void SetVisibility(int32_t, bool state) override {
    if (factory_) factory_->visible_ = state;
  }
  // Each key is answered at once with the same values, or held in the same queue as the
  // beforeunload answers while the factory is hung.
  void Key(int32_t, int32_t, int32_t, int32_t, std::u16string, KeyCallback callback) override {
    if (!factory_) return;
    if (factory_->hung_) {
      factory_->held_.push_back(base::BindOnce(
          [](KeyCallback callback) { std::move(callback).Run(true, false); },
          std::move(callback)));
      return;
    }
    std::move(callback).Run(true, false);
  }
  void FullscreenChanged(int32_t, bool state) override {
    if (factory_) factory_->fullscreen_ = state;
  }
  void EditCommand(int32_t, EditCommandKind command, int32_t start, int32_t end,
                   std::u16string text, EditCommandCallback callback) override {
    if (!factory_) return;
    factory_->edit_requests_.push_back({command, start, end, text});
    // Only cut and copy hand back text, taken from taken_text_; other commands are recorded and
    // answered with an empty string.
    const bool takes = command == EditCommandKind::kCut || command == EditCommandKind::kCopy;
    std::move(callback).Run(true, takes, takes ? factory_->taken_text_ : std::u16string());
  }
  void CopyImageAt(int32_t, int32_t, int32_t, CopyImageAtCallback callback) override {
    if (!factory_) return;
    std::move(callback).Run(true, factory_->image_bytes_);
  }
  void MouseEvent(int32_t, int32_t type, int32_t, int32_t button, int32_t click_count, int32_t,
                  int32_t, double x, double y, double, double,
                  MouseEventCallback callback) override {
    if (!factory_) return;
    factory_->mouse_requests_.push_back({type, button, click_count, x, y});
    // A menu needs a scripted context_menu_ and then either on_every_event, type 5, or type 1 with
    // button 2. Type 1 with button 0 therefore gets the plain reply unless on_every_event is set.
    const bool menu = factory_->context_menu_ &&
                      (factory_->context_menu_->on_every_event || type == 5 || (type == 1 && button == 2));
    if (!menu) return std::move(callback).Run(true, false, false, false, false, 0, 0, -1, {}, {}, {}, {}, {}, {}, {});
    const ScriptedRendererFactory::ScriptedMenu& m = *factory_->context_menu_;
    std::move(callback).Run(true, true, m.is_editable, m.is_editable, false, 0, 0, -1, m.link_url, {},
                            {}, m.selection_text, {}, {}, m.misspelled_word);
  }
  void MouseWheel(int32_t, int32_t, int32_t phase, int32_t, bool, double, double, double delta_x,
                  double delta_y) override {
    if (factory_) factory_->wheel_requests_.emplace_back(phase, delta_x, delta_y);
  }
  void SetTitlebarArea(int32_t, int32_t x, int32_t y, int32_t width, int32_t height) override {
    if (factory_) factory_->titlebar_areas_.push_back(ui::Rect(x, y, width, height));
  }
  // A scripted frame has no viewport.
  void SetViewGeometry(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, double) override {}
  void SetRefreshRate(int32_t, double) override {}
  void Find(int32_t routing_id, int32_t request_id, std::u16string text, bool forward,
            bool match_case, bool new_session) override {
    if (!factory_ || !frames_.count(routing_id)) return;
    factory_->finds_.push_back(
        {routing_id, request_id, std::move(text), forward, match_case, new_session});
    // The reply is derived from the canned count, not from the text: 3 matches report match 1 as
    // active, 0 matches report 0. A non-zero find_reply_offset_ makes the reply carry another
    // request's id; with offset 1, request 5 is answered as 6.
    const int32_t matches = factory_->find_matches_;
    host_->FindReply(routing_id, request_id + factory_->find_reply_offset_, matches,
                     matches > 0 ? 1 : 0, true);
  }
  void StopFinding(int32_t, int32_t action) override {
    if (factory_) factory_->stop_find_actions_.push_back(action);
  }
  void ReplaceMisspelling(int32_t, std::u16string text) override {
    if (factory_) factory_->replaced_misspellings_.push_back(std::move(text));
  }
  void AcceptAutofillSuggestion(int32_t, int32_t, std::u16string) override {}
  void SetContentScripts(std::vector<ExtensionWorldItem>, std::vector<ContentScriptItem>) override {}
  void ExtensionMessage(int32_t, int32_t, std::string) override {}
  void ExtensionList(int32_t, std::string) override {}
  void HidDeviceNotice(int32_t, bool, HidDeviceItem) override {}
  void UsbDeviceNotice(int32_t, bool, UsbDeviceItem) override {}
  void SerialPortNotice(int32_t, bool, SerialPortItem) override {}
  void AddConsoleMessage(int32_t, int32_t, std::string) override {}
  void SetSchedulerThrottling(int32_t, bool state) override {
    if (factory_) factory_->scheduler_throttling_ = state;
  }
  void SetRendererPreferences(int32_t, uint32_t min, uint32_t max, std::string policy) override {
    if (factory_) factory_->renderer_preferences_.push_back({std::move(policy), min, max});
  }
  // A scripted frame has no page script to tell of its notifications.
  void NotificationShown(int32_t, int32_t) override {}
  void NotificationClicked(int32_t, int32_t) override {}
  void NotificationClosed(int32_t, int32_t) override {}
  void NotificationFailed(int32_t, int32_t) override {}
  void StorageChanged(int32_t, int32_t, std::u16string, std::u16string, std::u16string,
                      std::string, bool, bool, bool, bool) override {}
  void BroadcastMessage(int32_t, std::u16string, std::vector<uint8_t>) override {}
  void IndexedDBVersionChange(int32_t, int64_t, int64_t, int64_t) override {}
  void IndexedDBPeerChanged(int32_t, bool, int64_t) override {}
  void IndexedDBTurnGranted(int32_t, int64_t) override {}
  // A scripted frame has no document to save.
  void ListPageResources(int32_t, ListPageResourcesCallback callback) override {
    // Answers with failure and an empty list, so the caller gets a reply instead of waiting.
    std::move(callback).Run(false, {});
  }
  void SerializePage(int32_t, int32_t, std::vector<std::string>, std::vector<std::string>,
                     SerializePageCallback callback) override {
    std::move(callback).Run(false, {}, {});
  }
  // A scripted frame prints as one paragraph naming its frame.
  void GetPrintRecord(int32_t routing_id, int32_t, GetPrintRecordCallback callback) override {
    PrintBlockData block;
    block.text = "frame " + std::to_string(routing_id);
    std::vector<PrintBlockData> blocks;
    blocks.push_back(std::move(block));
    std::move(callback).Run(true, {}, {}, {}, std::move(blocks));
  }

 private:
  // What is known of one frame. It can report load once loading and parsed are both true and
  // pending_children is 0.
  struct Frame {
    int parent = kNoRoutingId;
    base::Url url;
    bool loading = false;
    bool parsed = false;
    int pending_children = 0;
    // Counts documents, so that late work of an old one is dropped.
    int document = 0;
  };

  // Looks the URL up by its exact spec and returns a copy. An unlisted URL, or a factory that is
  // gone, gives a default DocumentScript.
  DocumentScript ScriptFor(const base::Url& url) const {
    if (!factory_) return {};
    auto it = factory_->scripts_.find(url.spec());
    return it == factory_->scripts_.end() ? DocumentScript() : it->second;
  }

  void Post(base::OnceClosure task, base::TimeDelta delay = base::TimeDelta()) {
    base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(std::move(task), delay);
  }

  // The test that posted tasks and replies make before touching a frame: the renderer is alive,
  // the frame exists, and it still shows the document the work was started for.
  bool Current(int routing_id, int document) const {
    auto it = frames_.find(routing_id);
    return !dead_ && it != frames_.end() && it->second.document == document;
  }

  // Drains the pipe in chunks of up to 4096 bytes into the shared buffer. An empty pipe is polled
  // again after 1 ms. Any other result ends the body, and what has arrived by then is parsed.
  void ReadBody(int routing_id, int document, std::shared_ptr<ipc::DataPipeConsumerHandle> body,
                std::shared_ptr<std::string> buffer) {
    if (!Current(routing_id, document)) return;
    for (;;) {
      uint8_t chunk[4096];
      size_t read = 0;
      ipc::DataPipeResult result = body->ReadData(chunk, &read);
      if (result == ipc::DataPipeResult::kOk) {
        buffer->append(reinterpret_cast<const char*>(chunk), read);
        continue;
      }
      if (result == ipc::DataPipeResult::kShouldWait) {
        Post(base::BindOnce(&ScriptedRenderer::ReadBody, weak_factory_.GetWeakPtr(), routing_id,
                            document, body, buffer),
             base::TimeDelta::FromMilliseconds(1));
        return;
      }
      break;
    }
    Parse(routing_id, document, *buffer);
  }

  // The parse of one document, in one task up to its child frames, each
  // created in turn.
  void Parse(int routing_id, int document, std::string body) {
    Frame& frame = frames_[routing_id];
    if (factory_) factory_->bodies_[frame.url.spec()] = body;
    const DocumentScript script = ScriptFor(frame.url);
    switch (script.forgery) {
      case Forgery::kNone:
        break;
      case Forgery::kUnknownFrame:
        // Names a frame this renderer was not given: frame 3 sends a title for 1003.
        host_->TitleChanged(routing_id + 1000, "forged");
        return;
      case Forgery::kUnaskedCommit:
        // Reports a commit with a navigation id of 2 to the 40th. The shift is done on int64_t
        // because it would not fit a 32-bit int.
        host_->DidCommit(routing_id, int64_t{1} << 40, frame.url, "null");
        return;
      case Forgery::kDetachMain:
        host_->Detached(routing_id);
        return;
      case Forgery::kUndecodable: {
        ipc::Message message;
        message.name = 0xFFFF;
        // Goes to the endpoint directly, since the typed interface can only send messages it
        // knows.
        host_.endpoint()->Send(std::move(message));
        return;
      }
      case Forgery::kCloseHost:
        host_.reset();
        return;
    }
    // Theme colour, beforeunload handler and favicons are sent for a frame without a parent only;
    // a title is sent for any frame.
    if (frame.parent == kNoRoutingId && script.theme_color) {
      host_->ThemeColor(routing_id, script.theme_color);
    }
    if (script.title) host_->TitleChanged(routing_id, *script.title);
    if (frame.parent == kNoRoutingId && script.before_unload_handler)
      host_->BeforeUnloadHandlers(routing_id, true);
    if (frame.parent == kNoRoutingId && !script.favicons.empty()) {
      host_->FaviconURLs(routing_id, script.favicons);
    }
    CreateChildren(routing_id, document, 0);
  }

  // Creates child number next and returns; the reply calls this again with next + 1. With two
  // children it runs for 0, 1 and 2, and the last call marks the frame parsed and reports
  // DOMContentLoaded.
  void CreateChildren(int routing_id, int document, size_t next) {
    if (!Current(routing_id, document)) return;
    Frame& frame = frames_[routing_id];
    const DocumentScript script = ScriptFor(frame.url);
    if (next < script.children.size()) {
      const auto& [name, src] = script.children[next];
      const base::Url child_url = frame.url.Resolve(src);
      host_->CreateChildFrame(
          routing_id, base::UnguessableToken::Create(), name,
          base::BindOnce(
              [](base::WeakPtr<ScriptedRenderer> self, int parent, int document, size_t next,
                 base::Url url, int32_t child, int32_t) {
                if (!self || !self->Current(parent, document)) return;
                // A child id of 0 or less means no frame was made. It is not counted as pending,
                // and the next child is still tried.
                if (child > 0) {
                  Frame& frame = self->frames_[child];
                  frame.parent = parent;
                  // Counted before the child's navigation begins, so the parent cannot report load
                  // while the child is outstanding.
                  ++self->frames_[parent].pending_children;
                  BeginNavigationParams params;
                  params.url = url;
                  self->host_->BeginNavigation(child, std::move(params));
                }
                self->CreateChildren(parent, document, next + 1);
              },
              weak_factory_.GetWeakPtr(), routing_id, document, next, child_url));
      return;
    }
    // Set only after the last child was dealt with. If the first child finishes before the second
    // exists, the pending count drops to 0, but MaybeFinish still holds back the load.
    frame.parsed = true;
    host_->DOMContentLoaded(routing_id);
    MaybeFinish(routing_id);
  }

  // Called after parsing and whenever a child is done; posts the load report, after the script's
  // load_delay, once nothing is outstanding.
  void MaybeFinish(int routing_id) {
    auto it = frames_.find(routing_id);
    if (it == frames_.end() || !it->second.parsed || !it->second.loading ||
        it->second.pending_children > 0) {
      return;
    }
    const int document = it->second.document;
    Post(base::BindOnce(
             [](base::WeakPtr<ScriptedRenderer> self, int routing_id, int document) {
               if (!self || !self->Current(routing_id, document)) return;
               Frame& frame = self->frames_[routing_id];
               // Two calls can each post this task for one document; the first clears loading and
               // the second stops here.
               if (!frame.loading) return;
               frame.loading = false;
               self->host_->DidFinishLoad(routing_id, frame.url);
               const int parent = frame.parent;
               const DocumentScript script = self->ScriptFor(frame.url);
               // Runs after this frame's own DidFinishLoad, so a child's load is reported before
               // its parent's.
               self->ChildDone(parent);
               if (self->Current(routing_id, document)) {
                 self->SendRequests(routing_id, document, script.requests, 0);
               }
               // The navigation starts as soon as SendRequests returns, so it does not wait for
               // the answer to a dialog that is still open.
               if (script.navigate_to && self->Current(routing_id, document)) {
                 BeginNavigationParams params;
                 params.url = self->frames_[routing_id].url.Resolve(*script.navigate_to);
                 params.referrer = script.navigate_referrer;
                 if (script.navigate_body) {
                   params.method = "POST";
                   params.body.assign(script.navigate_body->begin(), script.navigate_body->end());
                 }
                 self->host_->BeginNavigation(routing_id, std::move(params));
               }
             },
             weak_factory_.GetWeakPtr(), routing_id, document),
         ScriptFor(it->second.url).load_delay);
  }

  // One request at a time: the browser's answer to a blocking one comes
  // before the next is sent, as the page's script would wait for it.
  void SendRequests(int routing_id, int document, std::vector<PageRequest> requests,
                    size_t next) {
    if (!Current(routing_id, document) || next >= requests.size()) return;
    const PageRequest request = requests[next];
    // The common end of the three kinds of reply. The answer is recorded even if the document has
    // since been replaced; the check at the top of SendRequests then stops the rest. It captures
    // nothing, so it can be bound as a plain argument.
    auto then = [](base::WeakPtr<ScriptedRenderer> self, int routing_id, int document,
                   std::vector<PageRequest> requests, size_t next, PageAnswer answer) {
      if (!self) return;
      if (self->factory_) self->factory_->answers_.push_back(std::move(answer));
      self->SendRequests(routing_id, document, std::move(requests), next + 1);
    };
    auto weak = weak_factory_.GetWeakPtr();
    switch (request.kind) {
      case PageRequest::kDialog:
        host_->RunDialog(routing_id, request.dialog_type, request.message, request.default_text,
                         base::BindOnce(
                             [](decltype(then) then, base::WeakPtr<ScriptedRenderer> self,
                                int routing_id, int document, std::vector<PageRequest> requests,
                                size_t next, bool success, std::u16string input) {
                               then(self, routing_id, document, std::move(requests), next,
                                    PageAnswer{success, std::move(input)});
                             },
                             then, weak, routing_id, document, requests, next));
        return;
      case PageRequest::kConfirmBeforeUnload:
        host_->ConfirmBeforeUnload(
            routing_id, false,
            base::BindOnce(
                [](decltype(then) then, base::WeakPtr<ScriptedRenderer> self, int routing_id,
                   int document, std::vector<PageRequest> requests, size_t next, bool,
                   bool proceed) {
                  then(self, routing_id, document, std::move(requests), next,
                       PageAnswer{proceed});
                },
                then, weak, routing_id, document, requests, next));
        return;
      case PageRequest::kOpen: {
        // Resolved against the frame's own URL, so a script may give a relative one. The target
        // URL and web socket requests pass theirs on unresolved.
        const base::Url url = frames_[routing_id].url.Resolve(request.url);
        host_->CreateNewWindow(
            routing_id, url, request.frame_name, request.features, request.x,
            request.y, request.width, request.height, true, true,
            WindowOpenDisposition::kNewForegroundTab, true, frames_[routing_id].url.spec(),
            false, {},
            base::BindOnce(
                [](decltype(then) then, base::WeakPtr<ScriptedRenderer> self, int routing_id,
                   int document, std::vector<PageRequest> requests, size_t next, bool allowed,
                   int32_t child, int32_t) {
                  then(self, routing_id, document, std::move(requests), next,
                       PageAnswer{allowed, {}, child});
                },
                then, weak, routing_id, document, requests, next));
        return;
      }
      case PageRequest::kClose:
        host_->ClosePageRequest(routing_id);
        break;
      case PageRequest::kBounds:
        host_->SetBounds(routing_id, request.x, request.y, request.width, request.height);
        break;
      case PageRequest::kRegions:
        host_->DraggableRegions(routing_id, request.regions);
        break;
      case PageRequest::kTargetUrl:
        host_->TargetURL(routing_id, request.url);
        break;
      case PageRequest::kAudible:
        // The script may name another routing id here, to send the report for a frame other than
        // its own.
        host_->AudibleChanged(request.routing_id.value_or(routing_id), request.audible);
        break;
      case PageRequest::kWebSocket: {
        auto [client, receiver] = ipc::CreateInterfacePipe<net::WebSocketHandshakeClient>();
        host_->ConnectWebSocket(routing_id, base::Url(request.url), request.protocols,
                                std::move(client));
        break;
      }
    }
    SendRequests(routing_id, document, std::move(requests), next + 1);
  }

  // Takes one child off the parent's count and lets the parent finish if it was the last. A parent
  // that is not in frames_, or that waits for nothing, is left alone, as when a child navigates
  // again after the parent has loaded.
  void ChildDone(int parent) {
    auto it = frames_.find(parent);
    if (it == frames_.end() || it->second.pending_children == 0) return;
    --it->second.pending_children;
    MaybeFinish(parent);
  }

  base::WeakPtr<ScriptedRendererFactory> factory_;
  // Not owned. Set in Launch, and used from the posted ready and exit tasks, so it has to stay
  // valid as long as this object does.
  Client* client_ = nullptr;
  bool dead_ = false;
  ipc::Receiver<Renderer> receiver_{this};
  ipc::Remote<RendererHost> host_;
  std::map<int, Frame> frames_;
  // Declared last so that it is destroyed first, and weak pointers are cut before the other
  // members go.
  base::WeakPtrFactory<ScriptedRenderer> weak_factory_{this};
};

void ScriptedRendererFactory::ReleaseHeld() {
  // The queue is moved out before any answer runs, because an answer may lead to a new call that
  // is held again. Such a call lands in the emptied held_ and waits for the next release, as hung_
  // is not changed here.
  std::vector<base::OnceClosure> held = std::move(held_);
  held_.clear();
  for (base::OnceClosure& answer : held) std::move(answer).Run();
}

ScriptedRendererFactory::ScriptedRendererFactory() = default;
ScriptedRendererFactory::~ScriptedRendererFactory() = default;

// The callback holds the factory weakly and makes a new renderer on each run. Run after the
// factory is gone, it still returns one, which records nothing and finds only default scripts.
RendererBackendFactory ScriptedRendererFactory::GetFactory() {
  return base::BindRepeating(
      [](base::WeakPtr<ScriptedRendererFactory> factory) -> std::unique_ptr<RendererBackend> {
        return std::make_unique<ScriptedRenderer>(factory);
      },
      weak_factory_.GetWeakPtr());
}

}  // namespace platform::content
