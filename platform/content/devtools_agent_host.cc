/*
 * Routes JSON commands from attached clients either to handlers here or over a pipe to the main
 * frame's renderer, and routes the answers back. Dispatch answers navigation, reload and target
 * listing itself and forwards methods of renderer domains, queuing them while no pipe is bound.
 * EnsureConnected opens the pipe pair once there is a client and a live main frame. Disconnect
 * drops the pipes but keeps the clients, so their sessions resume from saved state in the next
 * renderer. ForceDetachAllClients ends a host for good and must run before the page pointer is
 * cleared.
 */
#include "platform/content/devtools_agent_host.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "platform/base/json.h"
#include "platform/base/logging.h"
#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/base/values.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/devtools_agent_interfaces.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::content {

namespace {

// The live hosts, by page and by id (UI thread).
std::map<WebContents*, std::shared_ptr<DevToolsAgentHost>>& HostsByPage() {
  // This map holds the owning reference that keeps a host alive while nobody else does;
  // ForceDetachAllClients gives it up.
  static auto* hosts = new std::map<WebContents*, std::shared_ptr<DevToolsAgentHost>>();
  return *hosts;
}
std::map<std::string, std::weak_ptr<DevToolsAgentHost>, std::less<>>& HostsById() {
  // Weak, so a lookup by id never prolongs a host's life. The transparent comparator lets GetForId
  // search with a string_view without building a string.
  static auto* hosts = new std::map<std::string, std::weak_ptr<DevToolsAgentHost>, std::less<>>();
  return *hosts;
}

DevToolsAgentHost::CommandObserver g_command_observer = nullptr;

// The domain is the text before the first dot, compared with case: "Runtime.evaluate" is looked up
// as "Runtime". Names with no dot, a leading dot or nothing after the dot are refused.
bool IsRendererDomain(std::string_view method) {
  const size_t dot = method.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == method.size()) return false;
  const std::string_view domain = method.substr(0, dot);
  return std::find(kDevToolsRendererDomains.begin(), kDevToolsRendererDomains.end(), domain) !=
         kDevToolsRendererDomains.end();
}

// The id is left out when the command's own id could not be read. Should writing the JSON fail,
// the reply is an empty string.
std::string ErrorReply(std::optional<int> id, int code, std::string message) {
  base::Value::Dict error;
  error.Set(kDevToolsCodeKey, code);
  error.Set(kDevToolsMessageKey, std::move(message));
  base::Value::Dict reply;
  if (id) reply.Set(kDevToolsIdKey, *id);
  reply.Set(kDevToolsErrorKey, std::move(error));
  return base::WriteJson(reply).value_or(std::string());
}

std::string ResultReply(int id, base::Value::Dict result) {
  base::Value::Dict reply;
  reply.Set(kDevToolsIdKey, id);
  reply.Set(kDevToolsResultKey, std::move(result));
  return base::WriteJson(reply).value_or(std::string());
}

}  // namespace

// The host's state: its clients (one renderer session each), the page it
// watches and the pipe pair to the page's agent in the renderer of the
// page's main frame, made again whenever that frame moves to another one.
class DevToolsAgentHost::Impl : public WebContentsObserver, public DevToolsSessionHost {
 public:
  // owner_ is still null here; the DevToolsAgentHost constructor sets it once it has taken this
  // object.
  Impl(WebContents* contents) : contents_(contents), id_(base::UnguessableToken::Create().ToString()) {
    contents_->AddObserver(this);
  }
  // After WebContentsDestroyed contents_ is null and the observer is already removed, so the page
  // is not touched again.
  ~Impl() override {
    Disconnect();
    if (contents_) contents_->RemoveObserver(this);
  }

  // One attached client and its renderer session. The entry outlives any single renderer, which is
  // why the state and the queue are kept here and not with the pipe.
  struct Client {
    DevToolsAgentHostClient* client = nullptr;
    int32_t session_id = 0;
    // What the session left in the renderer, for the one that replaces it.
    std::vector<uint8_t> state;
    // Commands sent while no renderer was connected.
    std::vector<std::string> queued;
  };

  // Back pointer to the host that owns this object, so it never dangles while the host lives.
  DevToolsAgentHost* owner_ = nullptr;
  WebContents* contents_;
  const std::string id_;
  // Set once by ForceDetachAllClients and never cleared; it bars new clients and new connections.
  bool closed_ = false;
  std::vector<Client> clients_;
  // Only grows, so ids are not reused and every id below it was once given out. CheckSession
  // depends on that.
  int32_t next_session_id_ = 1;

  // The frame whose renderer holds the other end of the pipes; null while disconnected.
  RenderFrameHost* connected_frame_ = nullptr;
  ipc::Remote<DevToolsAgent> agent_;
  ipc::Receiver<DevToolsSessionHost> receiver_{this};
  // Declared last, so it is destroyed first and the handlers and posted replies find a null
  // pointer before the other members go.
  base::WeakPtrFactory<Impl> weak_factory_{this};

  // The result points into clients_ and is stale after any attach or detach.
  Client* FindClient(DevToolsAgentHostClient* client) {
    for (Client& c : clients_) {
      if (c.client == client) return &c;
    }
    return nullptr;
  }
  Client* FindSession(int32_t session_id) {
    for (Client& c : clients_) {
      if (c.session_id == session_id) return &c;
    }
    return nullptr;
  }

  // ---- The renderer's end -------------------------------------------------

  void EnsureConnected() {
    // Does nothing when already connected or when there is nobody to serve, so page events may
    // call it freely. With no live frame it also returns quietly, and a later event tries again.
    if (closed_ || clients_.empty() || agent_.is_bound() || !contents_) return;
    RenderFrameHost* frame = contents_->GetPrimaryMainFrame();
    if (!frame || !frame->IsRenderFrameLive() || !frame->GetProcess()) return;
    auto [agent_remote, agent_receiver] = ipc::CreateInterfacePipe<DevToolsAgent>();
    auto [host_remote, host_receiver] = ipc::CreateInterfacePipe<DevToolsSessionHost>();
    if (!agent_remote.is_valid() || !host_remote.is_valid()) return;
    frame->GetProcess()->BindFrameInterface(frame->GetRoutingID(), std::string(DevToolsAgent::kName),
                                            agent_receiver.PassPipe());
    // Both ends must bind; when one fails, Disconnect clears the other so that agent_ being bound
    // still means fully connected.
    if (!agent_.Bind(std::move(agent_remote)) || !receiver_.Bind(std::move(host_receiver))) {
      Disconnect();
      return;
    }
    connected_frame_ = frame;
    // Losing either pipe drops both. The weak pointer covers a host destroyed before the notice
    // runs.
    auto lost = [](base::WeakPtr<Impl> self) {
      if (self) self->Disconnect();
    };
    agent_.set_disconnect_handler(base::BindOnce(lost, weak_factory_.GetWeakPtr()));
    receiver_.set_disconnect_handler(base::BindOnce(lost, weak_factory_.GetWeakPtr()));
    // The agent gets its way back to the host before any session is attached, so the first answers
    // have somewhere to go.
    agent_->Connect(host_remote.PassPipe());
    // Every client is attached anew, including those that were served by an earlier renderer.
    for (Client& c : clients_) AttachSession(c);
  }

  // Needs a bound agent_. The saved state goes first and the waiting commands follow in the order
  // they came, so the renderer knows the session before it gets work for it.
  void AttachSession(Client& c) {
    agent_->AttachSession(c.session_id, c.state);
    std::vector<std::string> queued = std::move(c.queued);
    c.queued.clear();
    for (std::string& message : queued) agent_->DispatchSession(c.session_id, std::move(message));
  }

  // Clients, their saved state and their queues stay; commands sent from now on wait in the queue
  // until EnsureConnected succeeds.
  void Disconnect() {
    agent_.reset();
    receiver_.reset();
    connected_frame_ = nullptr;
  }

  // A renderer that speaks of a session the browser never gave it sends
  // what no sound renderer sends. One detached a moment ago may still have
  // answers under way: those are dropped.
  Client* CheckSession(int32_t session_id) {
    // With sessions 1 and 2 given out, next_session_id_ is 3: a message for 3 ends the renderer,
    // while one for a detached 1 merely finds no client. The shutdown comes before Disconnect,
    // which clears connected_frame_.
    if (session_id >= next_session_id_) {
      if (connected_frame_ && connected_frame_->GetProcess())
        connected_frame_->GetProcess()->ShutdownForBadMessage(BadMessageReason::kDevToolsSession);
      Disconnect();
      return nullptr;
    }
    return FindSession(session_id);
  }

  // DevToolsSessionHost
  void SessionMessage(int32_t session_id, std::string message) override {
    Client* c = CheckSession(session_id);
    if (!c) return;
    // Nothing is read from c after this call, since a client that detaches inside it erases the
    // entry.
    c->client->DispatchProtocolMessage(owner_, message);
  }
  void SessionState(int32_t session_id, std::vector<uint8_t> state) override {
    // The newest state replaces the former one; AttachSession sends it to the next renderer.
    if (Client* c = CheckSession(session_id)) c->state = std::move(state);
  }

  // ---- The page -------------------------------------------------------------

  void RenderFrameCreated(RenderFrameHost* frame) override {
    if (contents_ && frame == contents_->GetPrimaryMainFrame()) EnsureConnected();
  }
  void RenderFrameDeleted(RenderFrameHost* frame) override {
    if (frame == connected_frame_) Disconnect();
  }
  void RenderFrameHostChanged(RenderFrameHost* old_host, RenderFrameHost* new_host) override {
    if (!contents_ || new_host != contents_->GetPrimaryMainFrame()) return;
    // The old pipes must go first, because EnsureConnected returns at once while agent_ is bound.
    if (old_host == connected_frame_) Disconnect();
    EnsureConnected();
  }
  void PrimaryMainFrameRenderProcessGone(base::TerminationStatus) override { Disconnect(); }
  // Another chance to connect, for a page whose main frame was not live when the client attached.
  void DidFinishNavigation(NavigationHandle*) override { EnsureConnected(); }
  void WebContentsDestroyed() override {
    // The registry may hold the last reference: keep the host until done.
    std::shared_ptr<DevToolsAgentHost> keep = owner_ ? owner_->shared_from_this() : nullptr;
    // Must run while contents_ is still set: it is the key under which the host is erased from
    // HostsByPage.
    if (owner_) owner_->ForceDetachAllClients();
    if (contents_) contents_->RemoveObserver(this);
    contents_ = nullptr;
  }

  // ---- Commands ---------------------------------------------------------------

  // Replies the host makes go out from a task of their own, as the
  // renderer's do: a client never hears a reply inside its own dispatch.
  void ReplyLater(DevToolsAgentHostClient* client, std::string reply) {
    base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<Impl> self, DevToolsAgentHostClient* client, std::string reply) {
          // The client may have detached, and even be destroyed, since the task was posted. Its
          // pointer is only compared until it is found among the attached ones.
          if (!self || !self->FindClient(client)) return;
          client->DispatchProtocolMessage(self->owner_, reply);
        },
        weak_factory_.GetWeakPtr(), client, std::move(reply)));
  }

  // Checks run from the outside in: JSON, then id and method, then session, then who handles the
  // method. Each failure is answered with its own error and ends the command.
  void Dispatch(Client& c, std::string_view message) {
    std::optional<base::Value::Dict> command = base::JSONReader::ReadDict(message);
    if (!command) {
      ReplyLater(c.client, ErrorReply(std::nullopt, kDevToolsParseErrorCode,
                                      std::string(kDevToolsParseErrorText)));
      return;
    }
    std::optional<int> id = command->FindInt(kDevToolsIdKey);
    const std::string* method = command->FindString(kDevToolsMethodKey);
    if (!id || !method) {
      // The id is echoed if it was readable, so a command lacking just its method can still be
      // matched to its error.
      ReplyLater(c.client, ErrorReply(id, kDevToolsInvalidRequestCode,
                                      std::string(kDevToolsInvalidRequestText)));
      return;
    }
    // Sessions of targets within the page (flat mode) are not offered.
    if (const base::Value* session = command->Find(kDevToolsSessionIdKey);
        session && !(session->is_string() && session->GetString().empty())) {
      ReplyLater(c.client, ErrorReply(id, kDevToolsServerErrorCode,
                                      std::string(kDevToolsNoSessionText)));
      return;
    }
    const base::Value::Dict* params = command->FindDict(kDevToolsParamsKey);
    // These three are answered by the host and need no connected renderer.
    if (*method == kDevToolsPageNavigate) return Navigate(c, *id, params);
    if (*method == kDevToolsPageReload) return Reload(c, *id, params);
    if (*method == kDevToolsTargetGetTargets) return GetTargets(c, *id);
    if (!IsRendererDomain(*method)) {
      ReplyLater(c.client, ErrorReply(id, kDevToolsMethodNotFoundCode,
                                      "'" + *method + std::string(kDevToolsMethodNotFoundSuffix)));
      return;
    }
    std::string text(message);
    // The limit applies to forwarded text alone; a message of exactly the limit passes.
    if (text.size() > kMaxDevToolsMessageBytes) {
      ReplyLater(c.client, ErrorReply(id, kDevToolsInvalidRequestCode,
                                      std::string(kDevToolsInvalidRequestText)));
      return;
    }
    // If this connects, AttachSession sends the queued commands first, so the present one keeps
    // its place behind them.
    EnsureConnected();
    if (agent_.is_bound()) {
      agent_->DispatchSession(c.session_id, std::move(text));
    } else {
      c.queued.push_back(std::move(text));
    }
  }

  void Navigate(Client& c, int id, const base::Value::Dict* params) {
    const std::string* url_text = params ? params->FindString("url") : nullptr;
    // A missing url becomes an empty one and goes through the same validity check as a malformed
    // one.
    base::Url url(url_text ? *url_text : std::string());
    if (!contents_ || !url.is_valid() ||
        !contents_->GetController().LoadURLWithParams(LoadURLParams(url))) {
      ReplyLater(c.client, ErrorReply(id, kDevToolsInvalidParamsCode, std::string(kDevToolsBadUrlText)));
      return;
    }
    base::Value::Dict result;
    if (RenderFrameHost* main = contents_->GetPrimaryMainFrame())
      result.Set("frameId", main->GetFrameToken().ToString());
    // The reply follows the start of the load and does not wait for the navigation to finish.
    ReplyLater(c.client, ResultReply(id, std::move(result)));
  }

  void Reload(Client& c, int id, const base::Value::Dict* params) {
    // A missing ignoreCache counts as false, which gives a normal reload.
    const bool bypass = params && params->FindBool("ignoreCache").value_or(false);
    if (contents_)
      contents_->GetController().Reload(bypass ? ReloadType::kBypassingCache : ReloadType::kNormal,
                                        false);
    ReplyLater(c.client, ResultReply(id, base::Value::Dict()));
  }

  void GetTargets(Client& c, int id) {
    base::Value::List infos;
    // Listing has a side effect: pages without a host get one, so that each has an id to report.
    // The asking client's own page is among them.
    for (const std::shared_ptr<DevToolsAgentHost>& host : DevToolsAgentHost::GetOrCreateAll()) {
      base::Value::Dict info;
      info.Set("targetId", host->GetId());
      info.Set("type", host->GetType());
      info.Set("title", host->GetTitle());
      info.Set("url", host->GetURL());
      info.Set("attached", host->IsAttached());
      info.Set("canAccessOpener", false);
      infos.Append(std::move(info));
    }
    base::Value::Dict result;
    result.Set(kDevToolsTargetInfosKey, std::move(infos));
    ReplyLater(c.client, ResultReply(id, std::move(result)));
  }
};

// ---- DevToolsAgentHost ----------------------------------------------------------

std::shared_ptr<DevToolsAgentHost> DevToolsAgentHost::GetOrCreateFor(WebContents* contents) {
  if (!contents) return nullptr;
  auto& hosts = HostsByPage();
  auto it = hosts.find(contents);
  if (it != hosts.end()) return it->second;
  // The constructor is private, so make_shared cannot be used. The host must be held by a
  // shared_ptr for shared_from_this to work later.
  std::shared_ptr<DevToolsAgentHost> host(new DevToolsAgentHost(std::make_unique<Impl>(contents)));
  hosts[contents] = host;
  HostsById()[host->GetId()] = host;
  return host;
}

std::shared_ptr<DevToolsAgentHost> DevToolsAgentHost::GetForId(std::string_view id) {
  auto& ids = HostsById();
  auto it = ids.find(id);
  if (it == ids.end()) return nullptr;
  std::shared_ptr<DevToolsAgentHost> host = it->second.lock();
  // Somebody may still hold a host whose page has ended; it is treated as unknown.
  if (!host || !host->GetWebContents()) return nullptr;
  return host;
}

std::vector<std::shared_ptr<DevToolsAgentHost>> DevToolsAgentHost::GetOrCreateAll() {
  std::vector<std::shared_ptr<DevToolsAgentHost>> all;
  for (WebContents* contents : WebContents::GetAll()) {
    if (std::shared_ptr<DevToolsAgentHost> host = GetOrCreateFor(contents))
      all.push_back(std::move(host));
  }
  return all;
}

bool DevToolsAgentHost::IsSupportedProtocolVersion(std::string_view version) {
  return std::find(kDevToolsProtocolVersions.begin(), kDevToolsProtocolVersions.end(), version) !=
         kDevToolsProtocolVersions.end();
}

void DevToolsAgentHost::SetCommandObserverForTesting(CommandObserver observer) {
  g_command_observer = observer;
}

DevToolsAgentHost::DevToolsAgentHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->owner_ = this;
}

// Defined here because unique_ptr needs the complete Impl to destroy it, and the header only
// declares it.
DevToolsAgentHost::~DevToolsAgentHost() = default;

const std::string& DevToolsAgentHost::GetId() const { return impl_->id_; }

std::string DevToolsAgentHost::GetType() const { return std::string(kDevToolsPageTargetType); }

std::string DevToolsAgentHost::GetTitle() const {
  if (!impl_->contents_) return std::string();
  std::u16string title = impl_->contents_->GetTitle();
  // An untitled page is shown by its URL.
  if (title.empty()) return impl_->contents_->GetLastCommittedURL().possibly_invalid_spec();
  return base::UTF16ToUTF8(title);
}

std::string DevToolsAgentHost::GetURL() const {
  return impl_->contents_ ? impl_->contents_->GetLastCommittedURL().possibly_invalid_spec()
                          : std::string();
}

WebContents* DevToolsAgentHost::GetWebContents() const { return impl_->contents_; }

bool DevToolsAgentHost::AttachClient(DevToolsAgentHostClient* client) {
  if (!client || impl_->closed_ || !impl_->contents_ || impl_->FindClient(client)) return false;
  Impl::Client c;
  c.client = client;
  c.session_id = impl_->next_session_id_++;
  impl_->clients_.push_back(std::move(c));
  // With a pipe in place only the new session is attached. Otherwise EnsureConnected attaches all
  // clients, this one included, so doing both would attach it twice.
  if (impl_->agent_.is_bound()) {
    impl_->AttachSession(impl_->clients_.back());
  } else {
    impl_->EnsureConnected();
  }
  return true;
}

bool DevToolsAgentHost::DetachClient(DevToolsAgentHostClient* client) {
  auto& clients = impl_->clients_;
  auto it = std::find_if(clients.begin(), clients.end(),
                         [client](const Impl::Client& c) { return c.client == client; });
  if (it == clients.end()) return false;
  // Copied before the erase, which invalidates the iterator.
  const int32_t session_id = it->session_id;
  clients.erase(it);
  if (impl_->agent_.is_bound()) impl_->agent_->DetachSession(session_id);
  // The last client to leave closes the pipes; the next AttachClient opens new ones.
  if (clients.empty()) impl_->Disconnect();
  return true;
}

bool DevToolsAgentHost::DispatchProtocolMessage(DevToolsAgentHostClient* client,
                                                std::string_view message) {
  Impl::Client* c = impl_->FindClient(client);
  if (!c) return false;
  // Called for attached clients only, and before parsing, so malformed text is seen too.
  if (g_command_observer) g_command_observer(this, message);
  impl_->Dispatch(*c, message);
  return true;
}

bool DevToolsAgentHost::IsAttached() const { return !impl_->clients_.empty(); }

void DevToolsAgentHost::ForceDetachAllClients() {
  if (impl_->closed_) return;
  impl_->closed_ = true;
  // The registry's reference goes last: the host lives through the calls.
  std::shared_ptr<DevToolsAgentHost> self = shared_from_this();
  if (impl_->contents_) HostsByPage().erase(impl_->contents_);
  HostsById().erase(impl_->id_);
  // Moved out before anyone is told, so a client that calls DetachClient from AgentHostClosed gets
  // false and cannot disturb the loop below.
  std::vector<Impl::Client> clients = std::move(impl_->clients_);
  impl_->clients_.clear();
  impl_->Disconnect();
  for (Impl::Client& c : clients) c.client->AgentHostClosed(this);
}

}  // namespace platform::content
