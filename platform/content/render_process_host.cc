/*
 * Keeps the browser's record of each renderer process and turns what the renderer sends into calls
 * on its pages. Init makes two pipes and a backend, keeps one end of each pipe and gives the other
 * ends to Launch; the backend then reports readiness and exit through the Client methods. Frame
 * messages pass through FrameOrKill, which finds the frame in routes_ or ends the renderer, and go
 * on to that frame's WebContents or to a service. Hosts, bad-message counts and the backend
 * factory are process-wide, and a host can be launched again after its renderer has exited.
 */
#include "platform/content/render_process_host.h"

#include <signal.h>

#include <array>
#include <utility>

#include "platform/base/logging.h"
#include "platform/content/badge_service.h"
#include "platform/content/content_client.h"
#include "platform/content/frame_tree.h"
#include "platform/content/indexed_db_connections.h"
#include "platform/content/names.h"
#include "platform/content/page_notifications.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/records.h"

namespace platform::content {
namespace {

// Built on first use and empty until SetRendererBackendFactory fills it; Init returns false while
// it is empty.
RendererBackendFactory& BackendFactory() {
  static RendererBackendFactory factory;
  return factory;
}

// The host whose renderer is being launched, while it is.
int g_launching_id = 0;

// Plain pointers, not owned: the constructor adds each host and the destructor takes it out, so
// FromID never gives a destroyed host.
std::map<int, RenderProcessHost*>& Hosts() {
  static std::map<int, RenderProcessHost*> hosts;
  return hosts;
}

// One total per reason for the whole process, starting at zero. The totals outlive the hosts that
// added to them, unlike bad_messages_.
std::array<int, kBadMessageReasonCount>& BadMessageCounts() {
  static std::array<int, kBadMessageReasonCount> counts{};
  return counts;
}
// ShutdownForBadMessage checks its index against the count alone and then reads the name, so the
// names must be exactly as many. A new reason needs its enum value, its name and a higher count
// together.
static_assert(kBadMessageReasonNames.size() == kBadMessageReasonCount);

// Renderer ids share no range with other child hosts' in practice: they
// count from a high base.
int g_next_id = 1000;

}  // namespace

RendererBackendFactory RenderProcessHost::SetRendererBackendFactory(
    RendererBackendFactory factory) {
  // The old factory is moved out before the new one takes its place, so the caller can put it back
  // later.
  RendererBackendFactory old = std::move(BackendFactory());
  BackendFactory() = std::move(factory);
  return old;
}

// Null for an id that was never given out or whose host is gone.
RenderProcessHost* RenderProcessHost::FromID(int id) {
  auto it = Hosts().find(id);
  return it == Hosts().end() ? nullptr : it->second;
}

// Ids are handed out once and never reused: the first host gets 1000, the next 1001. The host can
// be found by FromID as soon as it is constructed, before any renderer runs.
RenderProcessHost::RenderProcessHost(BrowserContext* context, std::string site)
    : id_(g_next_id++), context_(context), site_(std::move(site)) {
  Hosts()[id_] = this;
}

RenderProcessHost::~RenderProcessHost() {
  // Observers hear first, while FromID still finds the host and its pipes and backend are still in
  // place. The backend is released here in the body because it holds this host as its client.
  for (RenderProcessHostObserver& observer : observers_) observer.RenderProcessHostDestroyed(this);
  Hosts().erase(id_);
  renderer_.reset();
  host_receiver_.reset();
  backend_.reset();
}

void RenderProcessHost::TakeForPage(BrowserContext* context, std::string site) {
  // Only a spare is taken, and only once: a site lock is never moved.
  CHECK(spare_switches_ && site_.empty() && (!context_ || context_ == context));
  // A null context is filled in here; one already set can only be set to itself. Dropping the
  // switches below is what makes a second call fail the check above.
  context_ = context;
  site_ = std::move(site);
  spare_switches_.reset();
}

bool RenderProcessHost::Init() {
  if (IsInitializedAndNotDead()) return true;
  // An exit leaves the old backend in place, so it is released here before a new one is made.
  // Routes, the routing id counter and the bad-message count carry over to the next renderer.
  renderer_.reset();
  host_receiver_.reset();
  backend_.reset();
  // Cleared before the early returns below. If one of them is taken, backend_ is null, so the host
  // still counts as not running and Init can be tried again.
  exited_ = false;
  killed_for_bad_message_ = false;
  pid_ = 0;
  if (!BackendFactory()) return false;
  auto [renderer_remote, renderer_receiver] = ipc::CreateInterfacePipe<Renderer>();
  auto [host_remote, host_receiver] = ipc::CreateInterfacePipe<RendererHost>();
  if (!renderer_remote.is_valid() || !host_remote.is_valid()) return false;
  backend_ = BackendFactory().Run();
  if (!backend_) return false;
  renderer_.Bind(std::move(renderer_remote));
  host_receiver_.Bind(std::move(host_receiver));
  // A message that fails validation closes the pipe: the renderer cannot be
  // trusted any more.
  // Its channel breaking or closing while the renderer lives is as bad.
  host_receiver_.endpoint()->set_disconnect_handler(base::BindOnce(
      [](base::WeakPtr<RenderProcessHost> self, int32_t reason, std::string) {
        // The pipe also closes when a renderer ends in the ordinary way or has just been killed,
        // and neither is a new offence. The weak pointer covers a host destroyed before the
        // handler runs.
        if (!self || self->exited_ || self->killed_for_bad_message_) return;
        self->ShutdownForBadMessage(reason == ipc::kDisconnectBadMessage
                                        ? BadMessageReason::kFrameMessageRefused
                                        : BadMessageReason::kChannelBroken);
      },
      GetWeakPtr()));
  // backend_ is already set, so the client sees the host as initialised, but nothing has been
  // launched and the pid is still 0.
  if (ContentBrowserClient* client = GetContentBrowserClient()) client->RenderProcessWillLaunch(this);
  // Set only for the length of the Launch call, so LaunchingID has a meaning just for code that
  // runs inside it.
  g_launching_id = id_;
  backend_->Launch(std::move(renderer_receiver), std::move(host_remote), this);
  g_launching_id = 0;
  // True means that the launch was started. IsReady stays false until OnRendererReady brings the
  // pid.
  return true;
}

int RenderProcessHost::LaunchingID() { return g_launching_id; }

void RenderProcessHost::Kill(int signal) {
  // Only passes the signal on. The host's state changes when the backend reports the exit, so
  // IsInitializedAndNotDead can still be true right after this.
  if (backend_ && !exited_) backend_->Kill(signal);
}

void RenderProcessHost::ShutdownForBadMessage(BadMessageReason reason) {
  const int index = static_cast<int>(reason);
  // Once killed, what else it sent or broke on its way out is no news.
  if (index < 0 || index >= kBadMessageReasonCount || killed_for_bad_message_) return;
  // Set before the kill, so the pipe closing as a result is not reported as a second offence. With
  // no renderer running the flag stays clear, yet the reason is still logged and counted. Init
  // clears it for the next renderer.
  if (backend_ && !exited_) killed_for_bad_message_ = true;
  // A message its pipe refused just now is named here, in the one line.
  if (std::optional<ipc::records::BadMessage> refused = ipc::records::TakeUnloggedBadMessage()) {
    LOG(ERROR) << kBadMessageLogPrefix << id_ << ": " << ipc::records::DescribeBadMessage(*refused)
               << ": " << kBadMessageReasonNames[index];
  } else {
    LOG(ERROR) << kBadMessageLogPrefix << id_ << ": " << kBadMessageReasonNames[index];
  }
  ++bad_messages_;
  // Adds to the process-wide total, where the line above counts for this host. Two hosts that each
  // send one kUnknownFrame have a count of 1 each, and BadMessageCount gives 2.
  ++BadMessageCounts()[index];
  last_bad_reason_ = reason;
  Kill(SIGKILL);
}

int RenderProcessHost::BadMessageCount(BadMessageReason reason) {
  const int index = static_cast<int>(reason);
  // A value outside the enum gives 0 and does not read past the array.
  return index >= 0 && index < kBadMessageReasonCount ? BadMessageCounts()[index] : 0;
}

void RenderProcessHost::OnRendererReady(int pid) {
  // Readiness reported after the exit is ignored; otherwise a dead renderer would get a pid and
  // IsReady would be true.
  if (exited_) return;
  pid_ = pid;
  for (RenderProcessHostObserver& observer : observers_) observer.RenderProcessReady(this);
}

void RenderProcessHost::OnRendererExited(base::TerminationStatus status, int exit_code) {
  if (exited_) return;
  // Set before anything else is told, so code called from here on sees a dead renderer: Kill does
  // nothing and Ping answers false. It also makes a second exit report a no-op.
  exited_ = true;
  pid_ = 0;
  // Its frames' numbers start again in the next renderer.
  PageNotifications::Get()->ForgetProcess(id_);
  // Its documents' IndexedDB connections close; their turns pass on.
  if (IndexedDBConnections* connections = IndexedDBConnectionsOf()) connections->ForgetProcess(this);
  // The pipes go before the observers hear, so an observer finds GetRenderer null. The routes
  // stay, as the frames belong to the browser and can outlast the renderer.
  renderer_.reset();
  host_receiver_.reset();
  for (RenderProcessHostObserver& observer : observers_) {
    observer.RenderProcessExited(this, status, exit_code);
  }
}

void RenderProcessHost::AddRoute(int routing_id, RenderFrameHost* frame) {
  // The frame is not owned, so RemoveRoute must run before it is destroyed. Adding an id again
  // replaces the earlier frame.
  routes_[routing_id] = frame;
}
void RenderProcessHost::RemoveRoute(int routing_id) {
  // An id in retired_routes_ stays there, which is how FrameOrKill later tells a frame taken away
  // by the browser from one that never existed.
  routes_.erase(routing_id);
  PageNotifications::Get()->ForgetFrame(id_, routing_id);
  if (IndexedDBConnections* connections = IndexedDBConnectionsOf())
    connections->ForgetFrame(this, routing_id);
}
// A plain lookup that never kills, for callers to whom a missing frame is no offence.
RenderFrameHost* RenderProcessHost::FindFrame(int routing_id) const {
  auto it = routes_.find(routing_id);
  return it == routes_.end() ? nullptr : it->second;
}

// Null has two meanings. If frame 5 was retired and its route removed, its late messages are
// dropped quietly; if 6 was never added, or its frame is not live, the renderer is killed. Either
// way the caller must stop there.
RenderFrameHost* RenderProcessHost::FrameOrKill(int32_t routing_id) {
  RenderFrameHost* frame = FindFrame(routing_id);
  if (!frame && retired_routes_.count(routing_id)) return nullptr;
  if (!frame || !frame->IsRenderFrameLive()) {
    ShutdownForBadMessage(BadMessageReason::kUnknownFrame);
    return nullptr;
  }
  return frame;
}

void RenderProcessHost::DidCommit(int32_t routing_id, int64_t navigation_id, base::Url url,
                                  std::string origin) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    // The frame's previous document went, and its IndexedDB connections with it.
    if (IndexedDBConnections* connections = IndexedDBConnectionsOf())
      connections->ForgetFrame(this, routing_id);
    f->GetWebContents()->OnDidCommit(f, navigation_id, std::move(url), std::move(origin));
  }
}
void RenderProcessHost::DownloadUrl(int32_t routing_id, base::Url url, std::string suggested_name) {
  if (RenderFrameHost* f = FrameOrKill(routing_id))
    f->GetWebContents()->OnDownloadRequested(f, std::move(url), std::move(suggested_name));
}
void RenderProcessHost::BeginNavigation(int32_t routing_id, BeginNavigationParams params) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnBeginNavigation(f, std::move(params));
  }
}
void RenderProcessHost::DidCommitSameDocument(int32_t routing_id, base::Url url, bool replace) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnDidCommitSameDocument(f, std::move(url), replace);
  }
}
void RenderProcessHost::CreateChildFrame(int32_t parent_routing_id, base::UnguessableToken token,
                                         std::string name, CreateChildFrameCallback callback) {
  if (RenderFrameHost* f = FrameOrKill(parent_routing_id)) {
    f->GetWebContents()->OnCreateChildFrame(f, token, std::move(name), std::move(callback));
  }
}
void RenderProcessHost::Detached(int32_t routing_id) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnDetached(f);
}
void RenderProcessHost::TitleChanged(int32_t routing_id, std::string title) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnTitleChanged(f, std::move(title));
  }
}
void RenderProcessHost::DocumentChanged(int32_t routing_id) {
  // Any frame's change is the page's picture's: its main frame's widget
  // draws it.
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    // A change in a child frame goes to the main frame's widget too. Without a main frame or a
    // widget there is nothing to redraw.
    if (RenderFrameHost* main = f->GetWebContents()->GetPrimaryMainFrame()) {
      if (RenderWidgetHost* widget = main->GetRenderWidgetHost()) widget->OnDocumentChanged();
    }
  }
}
void RenderProcessHost::DOMContentLoaded(int32_t routing_id) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnDOMContentLoaded(f);
}
void RenderProcessHost::DidFinishLoad(int32_t routing_id, base::Url url) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnDidFinishLoad(f, std::move(url));
  }
}
void RenderProcessHost::DidFailLoad(int32_t routing_id, base::Url url, int32_t error) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnDidFailLoad(f, std::move(url), error);
  }
}
void RenderProcessHost::FaviconURLs(int32_t routing_id, std::vector<FaviconURL> urls) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) {
    f->GetWebContents()->OnFaviconURLs(f, std::move(urls));
  }
}
void RenderProcessHost::ThemeColor(int32_t routing_id, std::optional<uint32_t> color) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnThemeColor(f, color);
}
void RenderProcessHost::AudibleChanged(int32_t routing_id, bool state) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnAudibleChanged(f, state);
}
void RenderProcessHost::FrameFocused(int32_t routing_id) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->NotifyFrameFocused(f);
}
void RenderProcessHost::TextSelectionChanged(int32_t routing_id, bool state) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->NotifyTextSelectionChanged(f, state);
}
void RenderProcessHost::TakeFocus(int32_t routing_id, bool reverse) {
  if (RenderFrameHost* f = FrameOrKill(routing_id)) f->GetWebContents()->OnTakeFocus(f, reverse);
}

void RenderProcessHost::BindFrameInterface(int32_t routing_id, std::string name,
                                           ipc::PipeHandle pipe) {
  // With no renderer running, the pipe is destroyed on return, which closes it and so tells the
  // other end.
  if (backend_ && !exited_) backend_->BindFrameInterface(routing_id, std::move(name), std::move(pipe));
}

void RenderProcessHost::Ping(base::OnceCallback<void(bool)> done) {
  if (!backend_ || exited_) {
    // Runs before Ping returns, so a caller must be ready for its callback during the call itself.
    std::move(done).Run(false);
    return;
  }
  backend_->Ping(std::move(done));
}

void RenderProcessHost::OnFrameInterfaceRequest(int32_t routing_id, const std::string& name,
                                                ipc::PipeHandle pipe) {
  // A request that crossed the frame's deletion finds nothing; its pipe
  // closes as it goes.
  if (RenderFrameHost* frame = FindFrame(routing_id)) frame->BindInterface(name, std::move(pipe));
}

void RenderProcessHost::Console(int32_t routing_id, int32_t level, std::string text,
                                int32_t line, std::string source) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  // True from the page means that it has dealt with the message and no log line is written. The
  // strings are passed without being moved because the lines below still need them.
  if (frame->GetWebContents()->OnConsole(frame, level, text, line, source)) return;
  // Errors and warnings at their own severity, the rest as information.
  const std::string_view head = kConsoleLogPrefix, tail = kConsoleLogSourceText;
  // Level 3 and above is an error, 2 a warning, and 1, 0 or anything lower is information.
  if (level >= 3) {
    LOG(ERROR) << head << text << tail << source << " (" << line << ")";
  } else if (level == 2) {
    LOG(WARNING) << head << text << tail << source << " (" << line << ")";
  } else {
    LOG(INFO) << head << text << tail << source << " (" << line << ")";
  }
}

namespace {
// Null when there is no embedder client or when the client has no badge service for the frame;
// both callers then do nothing.
BadgeService* BadgeServiceOf(RenderFrameHost* frame) {
  ContentBrowserClient* client = GetContentBrowserClient();
  return client ? client->GetBadgeServiceForFrame(frame) : nullptr;
}
}  // namespace

void RenderProcessHost::SetBadge(int32_t routing_id, std::optional<int64_t> number) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  // The message allows no negative number: what arrives is the page's.
  if (BadgeService* service = BadgeServiceOf(f)) {
    // A missing number stays missing and does not become 0: 5 arrives as 5, 0 as 0, and none as an
    // empty value.
    std::optional<uint64_t> value;
    if (number) value = static_cast<uint64_t>(*number);
    // The frame is named by host id and routing id together, since each host counts its routing
    // ids from 1: hosts 1000 and 1001 can both have a frame 1.
    service->SetBadge({id_, routing_id}, value);
  }
}

void RenderProcessHost::ClearBadge(int32_t routing_id) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  if (BadgeService* service = BadgeServiceOf(f)) service->ClearBadge({id_, routing_id});
}

void RenderProcessHost::ShowNotification(int32_t routing_id, int32_t token, std::u16string title,
                                         std::u16string body, std::string tag,
                                         std::string icon_url, std::vector<uint8_t> icon,
                                         bool silent, bool require_interaction) {
  RenderFrameHost* f = FrameOrKill(routing_id);
  if (!f) return;
  PageNotificationData data;
  data.title = std::move(title);
  data.body = std::move(body);
  data.tag = std::move(tag);
  // Only a URL that parses is kept; it names the icon, its bytes are the
  // ones the frame fetched.
  if (!icon_url.empty()) {
    // A URL that does not parse leaves data.icon unset, but the notification is still shown and
    // the icon bytes are still passed on.
    base::Url url(icon_url);
    if (url.is_valid()) data.icon = std::move(url);
  }
  data.silent = silent;
  data.require_interaction = require_interaction;
  if (!PageNotifications::Get()->Show(f, token, std::move(data), icon))
    ShutdownForBadMessage(BadMessageReason::kNotificationReused);
}

void RenderProcessHost::CloseNotification(int32_t routing_id, int32_t token) {
  // The frame goes along with the token because the renderer picks the token, and it names a
  // notification only within its own frame.
  if (RenderFrameHost* f = FrameOrKill(routing_id)) PageNotifications::Get()->Close(f, token);
}

}  // namespace platform::content
