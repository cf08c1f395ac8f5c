// The page-level traffic of a WebContents with its renderers: window
// opening, dialogs, before-unload and closing, focus, visibility, keys,
// full screen, locks and the hang timeout.
#include <algorithm>
#include <utility>

#include "platform/base/file_util.h"
#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/content/browser_context.h"
#include "platform/content/content_client.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/guest_delegate.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/permission_controller_delegate.h"
#include "platform/content/web_contents.h"
#include "platform/content/widget_view.h"
#include "platform/content/window_features.h"
#include "platform/ipc/message.h"
#include "platform/net/network_interfaces.h"

namespace platform::content {
namespace {

// Input text that goes back with a dialog answer no user gave: the embedder had no dialog manager,
// or a navigation overtook the dialog.
const std::u16string kNoInput;

bool IsMain(RenderFrameHost* frame) { return frame->GetParent() == nullptr; }

}  // namespace

// ---- Window opening ----------------------------------------------------------

void WebContents::OnCreateNewWindow(RenderFrameHost* opener, CreateNewWindowParams params,
                                    RendererHost::CreateNewWindowCallback callback) {
  // The opener's ids are written here from the frame that the browser looked up, so the embedder
  // and the delegate see the browser's record of who asked.
  params.opener_render_process_id = opener->GetProcess()->GetID();
  params.opener_render_frame_id = opener->GetRoutingID();
  const OpenFeatures features = ParseOpenFeatures(params.raw_features);
  // The embedder's say comes first: a window it refuses is never asked
  // about again.
  if (ContentBrowserClient* client = GetContentBrowserClient()) {
    // The main frame may be absent while a page is being set up or torn down. The embedder then
    // gets an empty URL for the top page instead of a null dereference.
    RenderFrameHost* main = GetPrimaryMainFrame();
    bool no_javascript_access = false;
    if (!client->MayCreateWindow(opener, opener->GetLastCommittedURL(),
                                 main ? main->GetLastCommittedURL() : base::Url(),
                                 opener->GetLastCommittedOrigin(), WindowContainerType::kNormal,
                                 params, features.noopener,
                                 &no_javascript_access)) {
      // A refusal is still an answer: the renderer hears false with -1 for both ids. Each early
      // return below that point replies in the same way, so the opener is not left waiting on its
      // callback.
      std::move(callback).Run(false, -1, -1);
      return;
    }
  }
  if (!delegate_ || delegate_->IsWebContentsCreationOverridden(this, params)) {
    std::move(callback).Run(false, -1, -1);
    return;
  }
  // The opener hands out a bare process pointer, but the child must share ownership of that
  // process. The owning pointer is therefore searched for in this page's own table, and without it
  // no window is made.
  std::shared_ptr<RenderProcessHost> process;
  for (const auto& [site, host] : processes_) {
    if (host.get() == opener->GetProcess()) process = host;
  }
  if (!process) {
    std::move(callback).Run(false, -1, -1);
    return;
  }
  // The child starts from the opener's context and renderer flags. A window meant for a background
  // tab starts hidden, and noopener is carried over as a suppressed opener.
  CreateParams create(context_);
  create.renderer_flags = renderer_flags_;
  create.initially_hidden = params.disposition == WindowOpenDisposition::kNewBackgroundTab;
  create.opener_suppressed = features.noopener;
  std::unique_ptr<WebContents> child;
  if (GuestDelegate* guest = GetGuestDelegate()) {
    // A guest's windows are its embedder side's to make; a page of another
    // session could not take its first frame from the opener's renderer.
    child = guest->CreateNewGuestPage(create);
    // Besides a missing page and one of another context, a guest page that already has a main
    // frame is refused, because the code below installs the first frame itself and would replace
    // the existing one.
    if (!child || child->context_ != context_ || child->GetPrimaryMainFrame()) {
      std::move(callback).Run(false, -1, -1);
      return;
    }
  } else {
    child.reset(new WebContents(create));
  }
  // The link back is weak, so the opener may close before its child. The creator's URL and origin
  // are copied now, since the opener's frame can navigate or go away later while the child still
  // needs them; the initiator origin of the first load is read from this copy.
  child->opener_ = GetWeakPtr();
  child->creator_origin_url_ = opener->GetLastCommittedOriginURL();
  child->creator_origin_ = opener->GetLastCommittedOrigin();
  child->opener_url_ = opener->GetLastCommittedURL();
  child->opener_holds_window_ = !features.noopener;
  // The opener frame is remembered as a pair of process and routing ids, not as a pointer, and
  // only when the opening script kept its opener. GetOpenerFrame turns the pair back into a frame
  // on demand.
  if (!features.noopener)
    child->opener_frame_ = std::make_pair(opener->GetProcess()->GetID(), opener->GetRoutingID());
  child->renderer_prefs_ = renderer_prefs_;
  child->ua_override_ = ua_override_;
  // A page script opened (and may reach) starts with a copy of its
  // opener's session storage.
  if (!features.noopener && context_) {
    // The copy is made before the child's first frame is brought to life, so script in the new
    // page cannot run ahead of it and find the storage still empty.
    if (StoragePartition* partition = context_->GetDefaultStoragePartition())
      partition->GetDOMStorageContext()->CloneNamespace(page_id_, child->page_id_);
  }
  // The new page's first frame lives in the opener's renderer.
  child->ShareProcess(process);
  // The frame is set directly on the tree's root instead of through a navigation, because the
  // opener's renderer needs a frame id in its reply before anything has been loaded.
  FrameTreeNode* root = child->frame_tree_.root();
  root->current_ =
      std::make_unique<RenderFrameHost>(root, process.get(), child->ViewForProcess(process.get()));
  RenderFrameHost* main = root->current_.get();
  // On failure the child is still owned by the local pointer and goes away with this return; the
  // delegate has not heard of it yet.
  if (!child->MakeLive(main)) {
    std::move(callback).Run(false, -1, -1);
    return;
  }
  // The reply is sent while the child is still owned here. Once AddNewContents has taken the
  // child, the main frame pointer may no longer be valid.
  std::move(callback).Run(true, main->GetRoutingID(), main->GetFrameTreeNodeId());
  delegate_->WebContentsCreated(this, params.opener_render_process_id,
                                params.opener_render_frame_id, params, child.get());
  // Ownership passes to the delegate in the next call, and the delegate may drop the page at once.
  // The weak pointer shows afterwards whether there is still a page to load into.
  base::WeakPtr<WebContents> kept = child->GetWeakPtr();
  bool was_blocked = false;
  delegate_->AddNewContents(this, std::move(child), params.target_url, params.disposition,
                            params.features, params.user_gesture, &was_blocked);
  if (!kept) return;
  // The first load starts after the delegate has adopted the page, so its observers can be in
  // place. A target that does not parse, such as one from a bare window.open(), loads about:blank
  // instead.
  LoadURLParams load(params.target_url.is_valid() ? params.target_url
                                                  : base::Url("about:blank"));
  load.referrer = params.referrer;
  load.is_renderer_initiated = true;
  load.initiator_origin = kept->creator_origin_;
  load.has_user_gesture = params.user_gesture;
  // A body turns the load into a POST, as when a form is submitted into a new window; without one
  // the load type stays at its default.
  if (params.body) {
    load.load_type = LoadURLType::kHttpPost;
    load.post_data = params.body;
  }
  kept->GetController().LoadURLWithParams(load);
}

// ---- Dialogs -----------------------------------------------------------------

void WebContents::OnRunDialog(RenderFrameHost* frame, JavaScriptDialogType type,
                              std::u16string message, std::u16string default_text,
                              RendererHost::RunDialogCallback callback) {
  // A page has at most one dialog waiting, because dialog_reply_ is a single slot shared with
  // before-unload. A renderer that asks for a second one is shut down, and its callback is dropped
  // unanswered.
  if (HasActiveDialog()) {
    frame->GetProcess()->ShutdownForBadMessage(BadMessageReason::kSecondDialog);
    return;
  }
  JavaScriptDialogManager* manager = delegate_ ? delegate_->GetJavaScriptDialogManager(this) : nullptr;
  if (!manager) {
    std::move(callback).Run(false, kNoInput);
    return;
  }
  // Each dialog gets a fresh number, and its closing callback carries that number. If dialog 4 is
  // cancelled and dialog 5 is opened, a late answer to 4 fails the comparison in OnDialogClosed
  // and cannot answer 5.
  const uint64_t id = ++dialog_id_;
  // The reply is stored before the manager is called, because a manager may close the dialog
  // within that very call. Wrapping it gives script dialogs and before-unload dialogs the same
  // signature, so one slot serves both.
  dialog_reply_ = base::BindOnce(
      [](RendererHost::RunDialogCallback reply, bool success, std::u16string input) {
        std::move(reply).Run(success, std::move(input));
      },
      std::move(callback));
  // The user is the one who is slow now.
  StopHangTimer();
  bool suppressed = false;
  manager->RunJavaScriptDialog(
      this, frame, type, message, default_text,
      base::BindOnce(
          [](base::WeakPtr<WebContents> self, uint64_t id, bool success,
             const std::u16string& input) {
            // The dialog's window can outlive the page, so the answer goes through a weak pointer
            // and is dropped when the page has gone.
            if (self) self->OnDialogClosed(id, success, input);
          },
          GetWeakPtr(), id),
      &suppressed);
}

void WebContents::OnConfirmBeforeUnload(RenderFrameHost* frame, bool is_reload,
                                        RendererHost::ConfirmBeforeUnloadCallback callback) {
  if (HasActiveDialog()) {
    frame->GetProcess()->ShutdownForBadMessage(BadMessageReason::kSecondDialog);
    return;
  }
  JavaScriptDialogManager* manager = delegate_ ? delegate_->GetJavaScriptDialogManager(this) : nullptr;
  if (!manager) {
    // With no manager the renderer gets the same pair, true and false, as when a before-unload
    // dialog is closed without success.
    std::move(callback).Run(true, false);
    return;
  }
  const uint64_t id = ++dialog_id_;
  // Before-unload has no text to return. The wrapper discards the input and passes on just the
  // success flag, which lets OnDialogClosed treat both kinds of dialog alike.
  dialog_reply_ = base::BindOnce(
      [](RendererHost::ConfirmBeforeUnloadCallback reply, bool success, std::u16string) {
        std::move(reply).Run(true, success);
      },
      std::move(callback));
  StopHangTimer();
  manager->RunBeforeUnloadDialog(
      this, frame, is_reload,
      base::BindOnce(
          [](base::WeakPtr<WebContents> self, uint64_t id, bool success,
             const std::u16string& input) {
            if (self) self->OnDialogClosed(id, success, input);
          },
          GetWeakPtr(), id));
}

void WebContents::OnDialogClosed(uint64_t dialog, bool success, const std::u16string& input) {
  // An answer to a dialog already answered (or cancelled) does nothing.
  if (dialog != dialog_id_ || !dialog_reply_) return;
  // Running the reply empties the slot, so a second answer with the same number stops at the check
  // above.
  std::move(dialog_reply_).Run(success, input);
  // Opening the dialog stopped the hang timer. If the renderer still owes a reply, the wait starts
  // again with a full timeout, so the time the user spent on the dialog is not counted against the
  // renderer.
  if (hang_watches_ > 0 && !unresponsive_) StartHangTimer();
}

// Settles an open dialog when a navigation overtakes it: the renderer hears a refusal, so its
// blocked script can go on, and then the manager is told to take the dialog down.
void WebContents::AnswerWaitingDialogForNavigation() {
  if (!dialog_reply_) return;
  // The number moves on before the manager is called. If CancelDialogs runs the old closing
  // callback, that callback carries the previous number and is ignored.
  ++dialog_id_;
  std::move(dialog_reply_).Run(false, kNoInput);
  if (JavaScriptDialogManager* manager =
          delegate_ ? delegate_->GetJavaScriptDialogManager(this) : nullptr) {
    manager->CancelDialogs(this, false);
  }
}

// ---- Before-unload and closing ----------------------------------------------

bool WebContents::NeedToFireBeforeUnloadOrUnloadEvents() const {
  // Asking the page is worth a round trip only if its main frame is live and has reported a
  // handler. The flag comes from OnBeforeUnloadHandlers and is cleared when the renderer goes.
  RenderFrameHost* main = GetPrimaryMainFrame();
  return main && main->IsRenderFrameLive() && has_before_unload_handler_;
}

// Asks the main frame whether the page may go, tells the delegate the outcome, and closes the page
// if the delegate agrees. With no live renderer the whole chain, up to CloseContents, runs before
// this returns, so a caller must allow for the page being gone afterwards.
void WebContents::DispatchBeforeUnload(bool auto_cancel) {
  RenderFrameHost* main = GetPrimaryMainFrame();
  // The page's answer is the starting value of fire_unload, and the delegate may change it. The
  // weak pointer is tested again after the delegate call, because the delegate may have destroyed
  // the page in it.
  auto fired = [](base::WeakPtr<WebContents> self, bool proceed) {
    if (!self) return;
    bool fire_unload = proceed;
    if (self->delegate_) self->delegate_->BeforeUnloadFired(self.get(), proceed, &fire_unload);
    if (self && fire_unload) self->ClosePage();
  };
  if (!LiveRenderer(main)) {
    fired(GetWeakPtr(), true);
    return;
  }
  // Paired with EndHangWatch in the reply below. A before-unload handler that loops thus counts as
  // a hang and is reported to the delegate.
  BeginHangWatch();
  main->GetProcess()->GetRenderer()->DispatchBeforeUnload(
      main->GetRoutingID(), auto_cancel,
      base::BindOnce(
          [](base::WeakPtr<WebContents> self, decltype(fired) fired, bool answered,
             bool proceed) {
            if (!self) return;
            self->EndHangWatch();
            // A renderer that went has nothing left to keep the page for.
            fired(self, answered ? proceed : true);
          },
          GetWeakPtr(), fired));
}

// Lets the renderer finish the page first, then asks the delegate to close it. The reply's flag is
// ignored: whether the renderer answered or went away, the page closes. The delegate decides what
// closing means, as nothing is destroyed here.
void WebContents::ClosePage() {
  RenderFrameHost* main = GetPrimaryMainFrame();
  auto close = [](base::WeakPtr<WebContents> self) {
    if (self && self->delegate_) self->delegate_->CloseContents(self.get());
  };
  if (!LiveRenderer(main)) {
    close(GetWeakPtr());
    return;
  }
  main->GetProcess()->GetRenderer()->ClosePage(
      main->GetRoutingID(),
      base::BindOnce([](base::WeakPtr<WebContents> self, decltype(close) close,
                        bool) { close(self); },
                     GetWeakPtr(), close));
}

void WebContents::OnClosePageRequest(RenderFrameHost* frame) {
  // Only the page's own window closes itself.
  if (IsMain(frame) && frame == GetPrimaryMainFrame()) ClosePage();
}

void WebContents::OnBeforeUnloadHandlers(RenderFrameHost* frame, bool present) {
  // The flag describes the current main document. Reports from subframes and from a root frame
  // that is no longer current are left out, or they would change the answer of
  // NeedToFireBeforeUnloadOrUnloadEvents.
  if (IsMain(frame) && frame == GetPrimaryMainFrame()) has_before_unload_handler_ = present;
}

namespace {

// Carries the answer back to the renderer that asked, and lets it read the
// chosen files (only those).
class FrameFileSelectListener : public FileSelectListener {
 public:
  FrameFileSelectListener(base::WeakPtr<RenderProcessHost> process,
                          RendererHost::RunFileChooserCallback callback)
      : process_(std::move(process)), callback_(std::move(callback)) {}
  // A chooser that is dropped without an answer counts as cancelled. After a real answer the
  // callback is empty and this does nothing, so the renderer hears exactly one reply.
  ~FrameFileSelectListener() override { FileSelectionCanceled(); }

  // Replies with two parallel lists, where names[i] belongs to paths[i]. Entries without a path
  // are left out of both. If that leaves nothing, the reply is still a selection, just an empty
  // one, and not a cancellation.
  void FileSelected(std::vector<FileChooserFileInfo> files, const base::FilePath& base_dir,
                    FileChooserParams::Mode mode) override {
    if (!callback_) return;
    std::vector<std::string> paths;
    std::vector<std::u16string> names;
    for (FileChooserFileInfo& file : files) {
      if (file.path.empty()) continue;
      // Read access is granted before the reply is sent, because the renderer may ask for the file
      // through ReadChosenFile as soon as it hears the path, and CanReadFile must already say yes.
      // The process may have gone while the chooser was open, hence the weak pointer.
      if (process_) process_->GrantReadFile(file.path);
      names.push_back(file.display_name.empty() ? file.path.BaseName().AsUTF16Unsafe()
                                                : std::move(file.display_name));
      paths.push_back(file.path.value());
    }
    std::move(callback_).Run(false, std::move(paths), std::move(names));
  }
  void FileSelectionCanceled() override {
    if (callback_) std::move(callback_).Run(true, {}, {});
  }

 private:
  base::WeakPtr<RenderProcessHost> process_;
  RendererHost::RunFileChooserCallback callback_;
};

}  // namespace

void WebContents::OnRunFileChooser(RenderFrameHost* frame, FileChooserParams params,
                                   RendererHost::RunFileChooserCallback callback) {
  // The listener is shared with the delegate, which may keep it for as long as the chooser is
  // open. When the last holder lets go without answering, the destructor reports a cancellation.
  auto listener = std::make_shared<FrameFileSelectListener>(frame->GetProcess()->GetWeakPtr(),
                                                            std::move(callback));
  if (!delegate_) return listener->FileSelectionCanceled();
  delegate_->RunFileChooser(frame, std::move(listener), params);
}

void WebContents::OnRequestMediaStream(RenderFrameHost* frame, MediaStreamType audio_type,
                                       MediaStreamType video_type,
                                       RendererHost::RequestMediaStreamCallback callback) {
  MediaStreamRequest request;
  request.render_process_id = frame->GetProcess()->GetID();
  request.render_frame_id = frame->GetRoutingID();
  // The browser's own record of the frame, never what the renderer says.
  request.security_origin = frame->GetLastCommittedOrigin();
  request.audio_type = audio_type;
  request.video_type = video_type;
  // The page hears each track's kind and label; device ids stay here.
  MediaResponseCallback answer = base::BindOnce(
      [](RendererHost::RequestMediaStreamCallback reply, const StreamDevicesSet& devices,
         MediaStreamRequestResult result, std::unique_ptr<MediaStreamUI>) {
        // The track list is filled only on success; otherwise the renderer gets the result code
        // with an empty list. For each stream the audio device comes before the video device, and
        // absent ones are skipped: a stream with a microphone and no camera yields one track.
        std::vector<MediaStreamTrackItem> tracks;
        if (result == MediaStreamRequestResult::kOk) {
          for (const StreamDevices& stream : devices) {
            for (const auto* device : {&stream.audio_device, &stream.video_device}) {
              if (*device && device->value().type != MediaStreamType::kNone)
                tracks.push_back({static_cast<int32_t>(device->value().type), device->value().name});
            }
          }
        }
        std::move(reply).Run(static_cast<int32_t>(result), std::move(tracks));
      },
      std::move(callback));
  if (!delegate_) {
    // Without a delegate there is nobody to ask, so the request is denied at once, through the
    // same wrapper as a real answer.
    std::move(answer).Run({}, MediaStreamRequestResult::kPermissionDenied, nullptr);
    return;
  }
  delegate_->RequestMediaAccessPermission(this, request, std::move(answer));
}

void WebContents::OnConnectWebSocket(RenderFrameHost* frame, base::Url url,
                                     std::vector<std::string> protocols,
                                     ipc::PendingRemote<net::WebSocketHandshakeClient> client) {
  // Dropping the client fails the page's handshake.
  if (!GetBrowserContext()) return;
  // Checked here so that the embedder is not offered a connection that has no network to run on.
  // The callback below looks everything up again, since it may run later.
  StoragePartition* partition = GetBrowserContext()->GetDefaultStoragePartition();
  if (!partition || !partition->GetNetworkContext()) return;
  // What the server hears of the page is the browser's to say.
  const std::string origin = frame->GetLastCommittedOrigin();
  const std::string user_agent = GetUserAgent();
  // Packs the connection into a callback that the embedder can run once its listeners are done. It
  // holds the page weakly and keeps no partition or network pointer; if the page or its context
  // has gone by then, the client is dropped and the handshake fails.
  ContentBrowserClient::WebSocketFactory connect = base::BindOnce(
      [](base::WeakPtr<WebContents> page, std::vector<std::string> protocols, std::string origin,
         base::Url url, std::vector<std::pair<std::string, std::string>> headers,
         ipc::PendingRemote<net::WebSocketHandshakeClient> client,
         ipc::PendingRemote<net::WebSocketAuthHandler> auth_handler,
         ipc::PendingRemote<net::WebSocketHeaderClient> header_client) {
        if (!page || !page->GetBrowserContext()) return;
        StoragePartition* partition = page->GetBrowserContext()->GetDefaultStoragePartition();
        net::NetworkContext* context = partition ? partition->GetNetworkContext() : nullptr;
        if (!context) return;
        // (The handlers come together: a header client goes with an auth handler.)
        if (auth_handler.is_valid()) {
          context->CreateWebSocketWithHandlers(std::move(url), std::move(protocols),
                                                  std::move(origin), std::move(headers),
                                                  std::move(client), std::move(auth_handler),
                                                  std::move(header_client));
        } else {
          context->CreateWebSocket(std::move(url), std::move(protocols), std::move(origin),
                                   std::move(headers), std::move(client));
        }
      },
      GetWeakPtr(), std::move(protocols), origin);
  // The embedder may stand between the page and the network (its request
  // listeners see the handshake); otherwise the page connects at once.
  ContentBrowserClient* browser_client = GetContentBrowserClient();
  if (browser_client && browser_client->ShouldProxyWebSocket(frame)) {
    // The embedder takes over the client and the connect callback together. The user agent travels
    // separately here, as the headers are the embedder's to build.
    browser_client->ProxyWebSocket(frame, std::move(connect), url, user_agent, std::move(client));
    return;
  }
  // On the direct path the user agent is the one extra header. The two empty remotes leave the
  // auth handler invalid, so the callback takes the plain CreateWebSocket branch.
  std::move(connect).Run(std::move(url), {{"User-Agent", user_agent}}, std::move(client), {}, {});
}

// ---- What the page's main frame is told -------------------------------------

void WebContents::SetPageFocus(bool focused) {
  // The wish is recorded even when no live renderer can hear it, so the page's own state does not
  // depend on the renderer's. The visibility and full screen setters below follow the same order.
  page_focused_ = focused;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) r->SetFocus(main->GetRoutingID(), focused);
}

void WebContents::WasShown() {
  visible_ = true;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) r->SetVisibility(main->GetRoutingID(), true);
  if (WidgetView* view = GetWidgetView()) view->Show();
}

void WebContents::WasHidden() {
  visible_ = false;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) r->SetVisibility(main->GetRoutingID(), false);
  if (WidgetView* view = GetWidgetView()) view->Hide();
}

// Unlike WasShown, this leaves visible_ and the widget view untouched: the renderer is told that
// it is visible while the page still counts as it did before.
void WebContents::ShowMainWidgetOnly() {
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) r->SetVisibility(main->GetRoutingID(), true);
}

void WebContents::SyncRendererPrefs() {
  // Counts calls, not messages: the number goes up even if there is no live renderer to receive
  // the preferences.
  ++renderer_prefs_sync_count_;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) {
    r->SetRendererPreferences(main->GetRoutingID(), renderer_prefs_.webrtc_udp_min_port,
                              renderer_prefs_.webrtc_udp_max_port,
                              renderer_prefs_.webrtc_ip_handling_policy);
  }
}

RenderFrameHost* WebContents::GetOpenerFrame() const {
  // OnCreateNewWindow leaves this unset for a noopener window. Looking the frame up by its ids
  // each time avoids holding a pointer to a frame that may be destroyed before this page is.
  if (!opener_frame_) return nullptr;
  return RenderFrameHost::FromID(opener_frame_->first, opener_frame_->second);
}

void RenderViewHost::SetSchedulerThrottling(bool allowed) {
  scheduler_throttling_ = allowed;
  RenderFrameHost* main = web_contents_->GetPrimaryMainFrame();
  // A page can have more than one view host while its main frame is being replaced. The setting is
  // kept on this one, but it is sent only if the current main frame belongs to it, so the wrong
  // document is not throttled.
  if (!main || main->GetRenderViewHost() != this) return;
  if (Renderer* r = LiveRenderer(main)) r->SetSchedulerThrottling(main->GetRoutingID(), allowed);
}

void WebContents::DidChangeFullscreenState(bool is_fullscreen) {
  is_fullscreen_ = is_fullscreen;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) r->FullscreenChanged(main->GetRoutingID(), is_fullscreen);
}

void WebContents::UpdateWindowControlsOverlay(const ui::Rect& area) {
  // The window tells this after every layout and navigation; the renderer
  // hears changes only.
  const ui::Rect bounded(area.x(), area.y(), std::max(0, area.width()), std::max(0, area.height()));
  // The comparison uses the bounded rectangle. A window that reports a width of -5 and then 0,
  // with the rest unchanged, causes at most one message, as both become 0.
  if (bounded == window_controls_overlay_) return;
  window_controls_overlay_ = bounded;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main))
    r->SetTitlebarArea(main->GetRoutingID(), bounded.x(), bounded.y(), bounded.width(),
                       bounded.height());
}

void WebContents::UpdateViewGeometry(const ViewGeometry& geometry) {
  // The cast below holds only for the default view. When contents_view_ is set the widget may be
  // of another type, so it must not be reached.
  if (!contents_view_) {
    // The default view follows the page view (an offscreen page's view
    // sizes itself).
    if (auto* view = static_cast<DefaultWidgetView*>(GetWidgetView()))
      view->SetGeometry(ui::Size(geometry.width, geometry.height), static_cast<float>(geometry.scale));
  }
  if (view_geometry_ == geometry) return;
  // The real geometry is stored even during emulation. GeometryForMainFrame lays the emulated
  // values over it, and DisableDeviceEmulation can return to it without asking the window again.
  view_geometry_ = geometry;
  SendMainFrameGeometry();
}

// Works out what the main frame should believe about its view and screen. Without emulation that
// is the last geometry told, or nothing if none was. With emulation, each emulated value that is
// usable replaces the real one, and the rest stay as the display has them.
std::optional<ViewGeometry> WebContents::GeometryForMainFrame() const {
  if (!device_emulation_) return view_geometry_;
  const ui::DeviceEmulationParams& emulated = *device_emulation_;
  ViewGeometry geometry = view_geometry_.value_or(ViewGeometry());
  if (emulated.view_size.width() > 0 && emulated.view_size.height() > 0) {
    geometry.width = emulated.view_size.width();
    geometry.height = emulated.view_size.height();
  }
  // With a mobile view of 390 by 844 and no screen size, the screen and its available area both
  // become 390 by 844. With any other screen type the same input leaves the display's screen
  // values as they were.
  ui::Size screen = emulated.screen_size;
  // A phone's screen is its view when no screen size is given.
  if ((screen.width() <= 0 || screen.height() <= 0) &&
      emulated.screen_type == ui::DeviceEmulationParams::ScreenType::kMobile)
    screen = ui::Size(geometry.width, geometry.height);
  if (screen.width() > 0 && screen.height() > 0) {
    geometry.screen_width = geometry.avail_width = screen.width();
    geometry.screen_height = geometry.avail_height = screen.height();
  }
  // Only a finite, positive scale in a sane range is taken; anything else
  // keeps the display's.
  const double scale = emulated.device_scale_factor;
  // A scale of 3 is taken, while 0 and 20 leave the existing one. Infinity fails the upper bound,
  // and NaN fails both comparisons.
  if (scale > 0 && scale <= 16) geometry.scale = scale;
  return geometry;
}

void WebContents::SendMainFrameGeometry() {
  std::optional<ViewGeometry> geometry = GeometryForMainFrame();
  RenderFrameHost* main = GetPrimaryMainFrame();
  Renderer* r = LiveRenderer(main);
  if (!r) return;
  // Off with no view geometry ever told: the frame's default is what it had.
  const ViewGeometry sent = geometry.value_or(ViewGeometry());
  r->SetViewGeometry(main->GetRoutingID(), sent.width, sent.height, sent.screen_width,
                     sent.screen_height, sent.avail_width, sent.avail_height, sent.scale);
}

void WebContents::EnableDeviceEmulation(const ui::DeviceEmulationParams& params) {
  device_emulation_ = params;
  SendMainFrameGeometry();
}

void WebContents::DisableDeviceEmulation() {
  // Without this check each call would send the same geometry again, even for a page that was
  // never emulated.
  if (!device_emulation_) return;
  device_emulation_.reset();
  SendMainFrameGeometry();
}

void WebContents::UpdateRefreshRate(double rate) {
  // The test is written as a negated range so that NaN, which fails each comparison, is caught
  // too. A rate of 60 passes; -1, 1500 and NaN become 0. Since this comes before the comparison
  // with the stored rate, repeated bad values send nothing new.
  if (!(rate > 0 && rate <= 1000)) rate = 0;
  if (rate == refresh_rate_) return;
  refresh_rate_ = rate;
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (Renderer* r = LiveRenderer(main)) r->SetRefreshRate(main->GetRoutingID(), rate);
}

void WebContents::ExitFullscreen() {
  if (delegate_) delegate_->ExitFullscreenModeForTab(this);
}

// Records the activation on the browser's side and also tells the renderer, so that
// HasTransientUserActivation and the page's own view of it start together.
void RenderFrameHost::NotifyUserActivation() {
  if (live_) RecordUserActivation();
  if (live_ && process_->GetRenderer()) process_->GetRenderer()->UserActivation(routing_id_);
}

void RenderFrameHost::AddMessageToConsole(int32_t level, const std::string& text) {
  // Both values are bounded before they are sent: a level of 7 goes out as 3 and -1 as 0, and text
  // beyond the first 4096 bytes is cut off.
  if (live_ && process_->GetRenderer())
    process_->GetRenderer()->AddConsoleMessage(routing_id_, std::clamp(level, 0, 3),
                                               text.substr(0, 4096));
}

bool RenderFrameHost::HasTransientUserActivation() const {
  // As long as a page's own activation lasts: a click lets it ask for
  // something for a few seconds, not for ever.
  constexpr base::TimeDelta kLifespan = base::Seconds(5);
  return live_ && !last_user_activation_.is_null() &&
         base::TimeTicks::Now() - last_user_activation_ <= kLifespan;
}

// Runs a script in the given world and always passes a result to the callback. If there is no live
// renderer the callback runs before this returns, with renderer_gone set; otherwise it runs when
// the renderer answers or its reply is dropped.
void RenderFrameHost::ExecuteJavaScriptInWorld(std::u16string script, int32_t world_id,
                                               bool user_gesture, bool await_promise,
                                               ExecuteScriptCallback callback) {
  if (!live_ || !process_->GetRenderer()) {
    ExecuteScriptResult gone;
    gone.renderer_gone = true;
    std::move(callback).Run(std::move(gone));
    return;
  }
  // The browser keeps its own activation time, which HasTransientUserActivation reads. Sending the
  // flag to the renderer alone would leave permission decisions on this side unaware of the
  // gesture.
  if (user_gesture) RecordUserActivation();
  process_->GetRenderer()->ExecuteScript(
      routing_id_, world_id, std::move(script), user_gesture, await_promise,
      base::BindOnce(
          [](ExecuteScriptCallback callback, bool answered, bool exception, bool is_error,
             std::string value_json, std::string error_name, std::string error_message) {
            ExecuteScriptResult result;
            // A reply that was dropped, not answered, means the renderer went while the script
            // ran. The caller sees the same flag as in the early return above.
            result.renderer_gone = !answered;
            result.exception = exception;
            result.is_error = is_error;
            // Text that does not parse as JSON leaves the value at its default. That is not
            // treated as a script exception, which has a flag of its own.
            if (std::optional<base::Value> value = base::JSONReader::ReadValue(value_json)) {
              result.value = std::move(*value);
            }
            result.error_name = std::move(error_name);
            result.error_message = std::move(error_message);
            std::move(callback).Run(std::move(result));
          },
          std::move(callback)));
}

// ---- Keys and the hang watch ------------------------------------------------

void WebContents::ForwardKeyboardEvent(const ui::NativeKeyboardEvent& event,
                                       base::OnceCallback<void(bool handled)> done) {
  // An empty callback is replaced by one that does nothing, so the paths below can run it without
  // testing it.
  if (!done) done = base::BindOnce([](bool) {});
  if (RenderFrameHost* main = GetPrimaryMainFrame()) {
    if (RenderWidgetHost* widget = main->GetRenderWidgetHost();
        widget && widget->HandleKeyPressByCallbacks(event)) {
      std::move(done).Run(true);
      return;
    }
  }
  if (delegate_ &&
      delegate_->PreHandleKeyboardEvent(this, event) == KeyboardEventProcessingResult::kHandled) {
    std::move(done).Run(true);
    return;
  }
  // The main frame is fetched again, because the key callbacks and the delegate have run since the
  // first look and may have navigated the page.
  RenderFrameHost* main = GetPrimaryMainFrame();
  Renderer* renderer = LiveRenderer(main);
  if (!renderer || !ui::InputEvent::IsKeyboardType(event.type())) {
    if (delegate_) delegate_->HandleKeyboardEvent(this, event);
    std::move(done).Run(false);
    return;
  }
  std::u16string text;
  // The event's text ends at its first zero. If there is none, the range of the loop itself is the
  // limit.
  for (char16_t c : event.text) {
    if (!c) break;
    text.push_back(c);
  }
  // Only presses count as user activation. Releases and character events are forwarded without it,
  // so a single keystroke does not renew the activation several times.
  if (event.type() == ui::InputEvent::kRawKeyDown || event.type() == ui::InputEvent::kKeyDown)
    main->RecordUserActivation();
  BeginHangWatch();
  renderer->Key(main->GetRoutingID(), event.type(), event.modifiers(), event.windows_key_code,
                std::move(text),
                base::BindOnce(
                    [](base::WeakPtr<WebContents> self, ui::NativeKeyboardEvent event,
                       base::OnceCallback<void(bool)> done, bool answered, bool handled) {
                      // If the page has been destroyed, done is dropped without being run. A
                      // caller must not rely on it to release something.
                      if (!self) return;
                      self->EndHangWatch();
                      // A dropped reply counts as not handled, so a shortcut still reaches the
                      // delegate when the renderer dies with the key in hand. The event was copied
                      // into the callback because the caller's reference ends with this call.
                      if (answered && handled) {
                        std::move(done).Run(true);
                        return;
                      }
                      if (self->delegate_ && !event.skip_if_unhandled) {
                        self->delegate_->HandleKeyboardEvent(self.get(), event);
                      }
                      std::move(done).Run(false);
                    },
                    GetWeakPtr(), event, std::move(done)));
}

// Counts the replies the renderer owes. Only the step from 0 to 1 starts the timer; further
// requests join the same wait and do not push its deadline back. While a dialog is open the timer
// is left off, and OnDialogClosed starts it later.
void WebContents::BeginHangWatch() {
  if (hang_watches_++ == 0 && !unresponsive_ && !HasActiveDialog()) StartHangTimer();
}

void WebContents::EndHangWatch() {
  // The test for zero matters after ResetPageStateForProcess: it clears the count, yet the dropped
  // replies still arrive here and would otherwise take it below zero. With other replies still
  // owed, the wait simply goes on.
  if (hang_watches_ == 0 || --hang_watches_ > 0) return;
  // The timer itself keeps running (see hang_deadline_).
  hang_waiting_ = false;
  // The delegate hears that the page is responsive only if the page had been marked unresponsive
  // before, so ordinary keystrokes cause no notice.
  if (!unresponsive_) return;
  unresponsive_ = false;
  if (delegate_) {
    RenderFrameHost* main = GetPrimaryMainFrame();
    delegate_->RendererResponsive(this, main ? main->GetRenderWidgetHost() : nullptr);
  }
}

// Moves the deadline and avoids restarting the timer for each key. Say the timeout is 10 seconds
// and the timer was armed at 0. A reply at 1 ends that wait, and a key at 4 sets the deadline to
// 14. The timer due at 10 is kept; OnHangTimeout then finds 4 seconds left and arms it again for
// those.
void WebContents::StartHangTimer() {
  const base::TimeTicks now = hang_clock_->NowTicks();
  hang_deadline_ = now + hang_timeout_;
  hang_waiting_ = true;
  // A timer already due no later than the deadline is kept.
  if (hang_timer_.IsRunning() && hang_timer_fires_ <= hang_deadline_) return;
  ArmHangTimer(hang_timeout_);
}

void WebContents::StopHangTimer() {
  hang_waiting_ = false;
  hang_timer_.Stop();
}

void WebContents::ArmHangTimer(base::TimeDelta delay) {
  hang_timer_fires_ = hang_clock_->NowTicks() + delay;
  hang_timer_.Start(delay, base::BindOnce(&WebContents::OnHangTimeout, GetWeakPtr()));
}

void WebContents::OnHangTimeout() {
  // The timer is allowed to run on after the wait that started it, so firing proves nothing by
  // itself. It is ignored when no reply is owed, when the hang is already known, or when the wait
  // has ended.
  if (hang_watches_ == 0 || unresponsive_ || !hang_waiting_) return;
  const base::TimeTicks now = hang_clock_->NowTicks();
  if (now < hang_deadline_) {
    // A later wait than the one this timer was started for.
    ArmHangTimer(hang_deadline_ - now);
    return;
  }
  hang_waiting_ = false;
  unresponsive_ = true;
  if (!delegate_) return;
  RenderFrameHost* main = GetPrimaryMainFrame();
  // The callback lets the delegate grant the page more time. Each run clears the unresponsive mark
  // and starts a full new timeout, so a page that stays stuck is reported again. If the replies
  // have come in meanwhile, it does nothing.
  delegate_->RendererUnresponsive(
      this, main ? main->GetRenderWidgetHost() : nullptr,
      base::BindRepeating(
          [](base::WeakPtr<WebContents> self) {
            if (!self || self->hang_watches_ == 0) return;
            self->unresponsive_ = false;
            self->StartHangTimer();
          },
          GetWeakPtr()));
}

// Returns the page to a clean wait state after its main renderer has gone. A process that hosts
// only subframes does not qualify, because what is cleared here belongs to the main frame's
// document.
void WebContents::ResetPageStateForProcess(RenderProcessHost* process) {
  RenderFrameHost* main = GetPrimaryMainFrame();
  if (!main || main->GetProcess() != process) return;
  // What the dead renderer waited for or was waited on for is void; its
  // replies report themselves dropped.
  StopHangTimer();
  hang_watches_ = 0;
  unresponsive_ = false;
  // The reply is discarded, not run, as the renderer that asked is gone. Moving the number on as
  // well marks the dialog as stale, so an answer from a window still on screen is ignored.
  dialog_reply_.Reset();
  ++dialog_id_;
  has_before_unload_handler_ = false;
  pointer_lock_reply_.Reset();
  keyboard_lock_reply_.Reset();
  // Its find requests will never be answered.
  pending_finds_.clear();
}

// ---- Notices ----------------------------------------------------------------

void WebContents::OnSetBounds(RenderFrameHost* frame, const ui::Rect& bounds) {
  // The size is checked before the frame's place in the tree, so a subframe that sends a negative
  // size is shut down too, although its valid requests are ignored.
  if (bounds.width() < 0 || bounds.height() < 0) {
    frame->GetProcess()->ShutdownForBadMessage(BadMessageReason::kNegativeSize);
    return;
  }
  if (IsMain(frame) && delegate_) delegate_->SetContentsBounds(this, bounds);
}

void WebContents::OnTargetURL(RenderFrameHost* frame, const std::string& url) {
  base::Url parsed(url);
  // A URL that does not parse becomes an empty one, and the delegate is still told, so the
  // previous target does not stay on display.
  target_url_ = parsed.is_valid() ? parsed : base::Url();
  if (delegate_) delegate_->UpdateTargetURL(this, target_url_);
}

void WebContents::OnDraggableRegions(RenderFrameHost* frame, std::vector<DraggableRegion> regions) {
  // The whole list is checked before any of it is stored. One bad region rejects the message and
  // leaves the regions from the previous message in place.
  for (const DraggableRegion& region : regions) {
    if (region.bounds.width() < 0 || region.bounds.height() < 0) {
      frame->GetProcess()->ShutdownForBadMessage(BadMessageReason::kNegativeSize);
      return;
    }
  }
  if (!IsMain(frame)) return;
  draggable_regions_ = std::move(regions);
  if (delegate_) delegate_->DraggableRegionsChanged(draggable_regions_, this);
}

// This passes the wish to the delegate and changes nothing itself. The page's state and the
// renderer's notice come from DidChangeFullscreenState, once the window has actually changed.
void WebContents::OnFullscreen(RenderFrameHost* frame, bool enter) {
  if (!delegate_) return;
  if (enter) {
    delegate_->EnterFullscreenModeForTab(frame, FullscreenOptions());
  } else {
    delegate_->ExitFullscreenModeForTab(this);
  }
}

void WebContents::OnRequestPointerLock(RenderFrameHost* frame, bool user_gesture,
                                       bool last_unlocked,
                                       RendererHost::RequestPointerLockCallback callback) {
  // One request can wait at a time. A second gets an error at once and leaves the first untouched,
  // since overwriting the slot would lose the first caller's reply.
  if (pointer_lock_reply_) {
    std::move(callback).Run(static_cast<int32_t>(PointerLockResult::kUnknownError));
    return;
  }
  // Stored before the delegate is called, because the delegate may answer within that call, and
  // GotResponseToPointerLockRequest needs to find the reply here.
  pointer_lock_reply_ = std::move(callback);
  if (delegate_) {
    delegate_->RequestPointerLock(this, user_gesture, last_unlocked);
  } else {
    GotResponseToPointerLockRequest(PointerLockResult::kUserRejected);
  }
}

void WebContents::GotResponseToPointerLockRequest(PointerLockResult result) {
  // Running the reply empties the slot, which frees it for the next request and makes a repeated
  // answer harmless.
  if (pointer_lock_reply_) std::move(pointer_lock_reply_).Run(static_cast<int32_t>(result));
}

void WebContents::OnRequestKeyboardLock(RenderFrameHost* frame, bool esc_key_locked,
                                        RendererHost::RequestKeyboardLockCallback callback) {
  // The same single slot scheme as for the pointer lock, but held separately, so a page can wait
  // for both locks at once.
  if (keyboard_lock_reply_) {
    std::move(callback).Run(false);
    return;
  }
  keyboard_lock_reply_ = std::move(callback);
  if (delegate_) {
    delegate_->RequestKeyboardLock(this, esc_key_locked);
  } else {
    GotResponseToKeyboardLockRequest(false);
  }
}

void WebContents::GotResponseToKeyboardLockRequest(bool allowed) {
  if (keyboard_lock_reply_) std::move(keyboard_lock_reply_).Run(allowed);
}

// True means the delegate has dealt with the message itself. Without a delegate the answer is
// false, which leaves the message to the caller.
bool WebContents::OnConsole(RenderFrameHost* frame, int32_t level, const std::string& text,
                            int32_t line, const std::string& source) {
  return delegate_ && delegate_->DidAddMessageToConsole(this, level, base::UTF8ToUTF16(text), line,
                                                        base::UTF8ToUTF16(source));
}

// ---- From the renderers, through their process host --------------------------

void RenderProcessHost::CreateNewWindow(int32_t routing_id, base::Url target_url,
                                        std::string frame_name, std::string raw_features,
                                        int32_t x, int32_t y, int32_t width, int32_t height,
                                        bool has_x, bool has_y, WindowOpenDisposition disposition,
                                        bool user_gesture, std::string referrer, bool has_body,
                                        std::vector<uint8_t> body,
                                        CreateNewWindowCallback callback) {
  // The pattern of the entry points below: turn the renderer's routing id into a frame, then hand
  // over to that frame's WebContents. If there is no frame the call ends here, and its callback is
  // dropped without an answer.
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  CreateNewWindowParams params;
  params.target_url = std::move(target_url);
  params.frame_name = std::move(frame_name);
  params.raw_features = std::move(raw_features);
  params.features.x = x;
  params.features.y = y;
  params.features.has_x = has_x;
  params.features.has_y = has_y;
  // A size below 1 was not given.
  params.features.width = width > 0 ? width : 0;
  // A width of 0 or -20 is stored as 0 with has_width false, so the window code can tell a missing
  // size from a chosen one. Positions have flags of their own, because 0 and negative coordinates
  // are valid.
  params.features.height = height > 0 ? height : 0;
  params.features.has_width = width > 0;
  params.features.has_height = height > 0;
  params.disposition = disposition;
  params.user_gesture = user_gesture;
  // The referrer text sent by the renderer is not used. Only whether it was empty counts; the
  // value itself is worked out from the browser's record of the frame.
  params.referrer = WebContents::RendererReferrer(f, !referrer.empty());
  // The flag decides, not the size: a form posted with an empty body is still passed on as a body.
  if (has_body) {
    params.body = net::ResourceRequestBody::CreateFromBytes(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
  }
  f->GetWebContents()->OnCreateNewWindow(f, std::move(params), std::move(callback));
}

void RenderProcessHost::RunDialog(int32_t routing_id, JavaScriptDialogType type,
                                  std::u16string message, std::u16string default_text,
                                  RunDialogCallback callback) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnRunDialog(f, type, std::move(message), std::move(default_text),
                                     std::move(callback));
  }
}

void RenderProcessHost::ConfirmBeforeUnload(int32_t routing_id, bool is_reload,
                                            ConfirmBeforeUnloadCallback callback) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnConfirmBeforeUnload(f, is_reload, std::move(callback));
  }
}

void RenderProcessHost::ClosePageRequest(int32_t routing_id) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnClosePageRequest(f);
}

void RenderProcessHost::SetBounds(int32_t routing_id, int32_t x, int32_t y, int32_t width,
                                  int32_t height) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  // Checked before the rectangle is built, so the raw numbers are judged and not whatever the
  // rectangle type would make of them.
  if (width < 0 || height < 0) {
    ShutdownForBadMessage(BadMessageReason::kNegativeSize);
    return;
  }
  f->GetWebContents()->OnSetBounds(f, ui::Rect(x, y, width, height));
}

void RenderProcessHost::TargetURL(int32_t routing_id, std::string url) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnTargetURL(f, url);
}

void RenderProcessHost::DraggableRegions(int32_t routing_id,
                                         std::vector<DraggableRegionItem> items) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  std::vector<DraggableRegion> regions;
  for (const DraggableRegionItem& item : items) {
    if (item.width < 0 || item.height < 0) {
      ShutdownForBadMessage(BadMessageReason::kNegativeSize);
      return;
    }
    regions.push_back({item.draggable, ui::Rect(item.x, item.y, item.width, item.height)});
  }
  f->GetWebContents()->OnDraggableRegions(f, std::move(regions));
}

void RenderProcessHost::Fullscreen(int32_t routing_id, bool enter) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnFullscreen(f, enter);
}

void RenderProcessHost::RequestPointerLock(int32_t routing_id, bool user_gesture,
                                           bool last_unlocked_by_target,
                                           RequestPointerLockCallback callback) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnRequestPointerLock(f, user_gesture, last_unlocked_by_target,
                                              std::move(callback));
  }
}

void RenderProcessHost::RequestKeyboardLock(int32_t routing_id, bool esc_key_locked,
                                            RequestKeyboardLockCallback callback) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnRequestKeyboardLock(f, esc_key_locked, std::move(callback));
  }
}

namespace {

// The kinds a document may ask about by number. Capture, the locks, full
// screen and external links have requests of their own that carry what
// the decision needs; a number naming one of them here is refused.
bool IsDocumentPermission(int32_t kind, bool check) {
  switch (static_cast<PermissionType>(kind)) {
    case PermissionType::kMidiSysex:
    case PermissionType::kNotifications:
    case PermissionType::kGeolocation:
    case PermissionType::kMidi:
    case PermissionType::kDurableStorage:
    case PermissionType::kClipboardReadWrite:
    case PermissionType::kClipboardSanitizedWrite:
    case PermissionType::kIdleDetection:
    case PermissionType::kWindowManagement:
    case PermissionType::kLocalFonts:
      return true;
    case PermissionType::kAudioCapture:
    case PermissionType::kVideoCapture:
      return check;
    default:
      return false;
  }
}

PermissionControllerDelegate* PermissionsOf(RenderFrameHost* frame) {
  WebContents* contents = frame->GetWebContents();
  BrowserContext* context = contents ? contents->GetBrowserContext() : nullptr;
  return context ? context->GetPermissionControllerDelegate() : nullptr;
}

}  // namespace

void RenderProcessHost::RequestPermission(int32_t routing_id, int32_t kind,
                                          RequestPermissionCallback callback) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  PermissionControllerDelegate* permissions = PermissionsOf(f);
  // A frame that is not active is refused without a prompt, so the user is not asked on behalf of
  // a document that is no longer shown.
  if (!permissions || !IsDocumentPermission(kind, /*check=*/false) || !f->IsActive()) {
    std::move(callback).Run(false);
    return;
  }
  PermissionRequestDescription request;
  request.permissions = {static_cast<PermissionType>(kind)};
  request.requesting_origin = f->GetLastCommittedOrigin();
  permissions->RequestPermissionsForFrame(
      f, request,
      base::BindOnce(
          [](RequestPermissionCallback callback, const std::vector<PermissionStatus>& statuses) {
            // One kind was asked for, so the first status is the answer. An empty list counts as a
            // refusal.
            std::move(callback).Run(!statuses.empty() &&
                                    statuses.front() == PermissionStatus::kGranted);
          },
          std::move(callback)));
}

void RenderProcessHost::CheckPermission(int32_t routing_id, int32_t kind,
                                        CheckPermissionCallback callback) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  PermissionControllerDelegate* permissions = PermissionsOf(f);
  // The order of the tests keeps unlisted numbers away from the delegate: the kind is approved
  // before it is cast and passed on. This only reads the present state and answers at once,
  // without prompting.
  const bool granted = permissions && IsDocumentPermission(kind, /*check=*/true) &&
                       permissions->CheckPermissionForFrame(static_cast<PermissionType>(kind), f) ==
                           PermissionStatus::kGranted;
  std::move(callback).Run(granted);
}

void RenderProcessHost::BeforeUnloadHandlers(int32_t routing_id, bool present) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnBeforeUnloadHandlers(f, present);
  }
}

void RenderProcessHost::ConnectWebSocket(int32_t routing_id, base::Url url,
                                         std::vector<std::string> protocols,
                                         PendingRemote<net::WebSocketHandshakeClient> client) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  // The page's WebSocket class refuses all of these before it asks: only a
  // renderer that does not run it sends them.
  bool valid = url.SchemeIs("ws") || url.SchemeIs("wss");
  // Each name must be well formed and must not have appeared earlier. For chat, v2, chat the
  // search at index 2 covers the first two entries and finds index 0, not 2, so the list is
  // invalid. The loop stops at the first bad entry.
  for (size_t i = 0; valid && i < protocols.size(); ++i) {
    valid = net::IsValidWebSocketProtocol(protocols[i]) &&
            std::find(protocols.begin(), protocols.begin() + i, protocols[i]) ==
                protocols.begin() + i;
  }
  // The limit is inclusive: 64 protocols pass and 65 end the renderer, as does a scheme other than
  // ws or wss.
  if (!valid || protocols.size() > 64) return ShutdownForBadMessage(BadMessageReason::kBadWebSocketRequest);
  f->GetWebContents()->OnConnectWebSocket(f, std::move(url), std::move(protocols),
                                          std::move(client));
}

void RenderProcessHost::RunFileChooser(int32_t routing_id, int32_t mode, std::u16string title,
                                       std::string default_file_name,
                                       std::vector<std::u16string> accept_types,
                                       RunFileChooserCallback callback) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  FileChooserParams params;
  params.mode = static_cast<FileChooserParams::Mode>(mode);
  params.title = std::move(title);
  params.default_file_name = base::FilePath(default_file_name);
  params.accept_types = std::move(accept_types);
  f->GetWebContents()->OnRunFileChooser(f, std::move(params), std::move(callback));
}

void RenderProcessHost::RequestMediaStream(int32_t routing_id, int32_t audio_type,
                                           int32_t video_type,
                                           RequestMediaStreamCallback callback) {
  // The kinds were checked with the message: a pairing a page's call
  // cannot make never gets here.
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnRequestMediaStream(f, static_cast<MediaStreamType>(audio_type),
                                              static_cast<MediaStreamType>(video_type),
                                              std::move(callback));
  }
}

void RenderProcessHost::ReadChosenFile(int32_t routing_id, std::string path,
                                       ReadChosenFileCallback callback) {
  if (!FrameOrKill(routing_id)) return;
  // A path the user did not choose for this renderer is not read, whatever
  // the renderer says.
  const base::FilePath file(path);
  // The grant comes from FrameFileSelectListener, which records each chosen path for this process.
  // The grant belongs to the process and not to one frame, so the routing id above only has to
  // name a frame.
  if (!CanReadFile(file)) {
    LOG(WARNING) << "A renderer asked to read a file it was not given";
    return std::move(callback).Run(false, {});
  }
  // A file too big for one reply is not offered, rather than breaking the
  // renderer's pipe with a message it cannot take.
  std::optional<int64_t> size = base::GetFileSize(file);
  // The size is looked at before reading, so a huge file is not pulled into memory just to be
  // refused. A file whose size cannot be found is refused in the same way.
  if (!size || *size > static_cast<int64_t>(ipc::kMaxScriptMessageBytes)) {
    LOG(WARNING) << "A chosen file is too big to hand to the page";
    return std::move(callback).Run(false, {});
  }
  std::optional<std::vector<uint8_t>> bytes = base::ReadFileToBytes(file);
  // The size is tested again on the bytes themselves, since the file may have grown between the
  // two steps. What counts for the reply is the length actually read.
  if (!bytes || bytes->size() > ipc::kMaxScriptMessageBytes) return std::move(callback).Run(false, {});
  std::move(callback).Run(true, std::move(*bytes));
}

}  // namespace platform::content
