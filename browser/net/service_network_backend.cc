/*
 * Runs a session's network operations in the network service, or those of the system context when
 * there is no session. Context finds or makes the NetworkContext: changes to settings such as the
 * user agent go to the in-process base class and then to a context that already exists, while
 * lookups and loader factories make one. Lookup answers arrive at a client object held in clients_
 * until it has answered or its pipe closed, and go out through RunAnswer. Clearing caches and
 * closing connections happens in the context first and is then completed by the base's version.
 */
#include "browser/net/service_network_backend.h"

#include "common/api/script_url_loader.h"

#include "browser/net/child_login_routes.h"
#include "browser/net/network_context_manager.h"
#include "browser/session_context.h"
#include "platform/base/task_runner.h"
#include "platform/content/browser_context.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/network_service.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;
using platform::prefs::ProxyMode;

// The receiving end of one answer. It runs its callback through the
// backend (so held answers stay held) and then asks to be dropped; a pipe
// that closes first drops it with its callback unrun.
template <typename Interface, typename Callback>
class Client : public ServiceNetworkBackend::PendingClient, public Interface {
 public:
  Client(base::WeakPtr<ServiceNetworkBackend> owner, Callback reply)
      : owner_(std::move(owner)), reply_(std::move(reply)) {}

  // Binds the receiving end; the pipe's other end goes to the service.
  ipc::PendingRemote<Interface> Bind() {
    // An empty result means no pipe could be made or bound; callers then drop the client with its
    // reply unrun.
    auto [remote, receiver] = ipc::CreateInterfacePipe<Interface>();
    if (!remote || !receiver_.Bind(std::move(receiver))) return {};
    // Unretained holds because receiver_ is a member: the handler cannot outlast the client that
    // owns it.
    receiver_.set_disconnect_handler(
        base::BindOnce(&Client::Finish, base::Unretained(this)));
    return std::move(remote);
  }

 protected:
  // The drop is posted, not done at once, because this runs inside a call from receiver_, and
  // DropClient destroys the client along with that receiver. finished_ keeps an answer followed by
  // a disconnect from posting twice. The id is read here, so Keep must have set it by now.
  void Finish() {
    if (finished_) return;
    finished_ = true;
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](base::WeakPtr<ServiceNetworkBackend> owner, uint64_t id) {
          if (owner) owner->DropClient(id);
        },
        owner_, id));
  }

  bool finished_ = false;

  base::WeakPtr<ServiceNetworkBackend> owner_;
  Callback reply_;
  ipc::Receiver<Interface> receiver_{this};
};

}  // namespace

// Each answer goes through the base's Answer, which holds it while the
// test hooks hold answers.
class ServiceResolveClient
    : public Client<net::ResolveHostClient, SessionNetworkBackend::ResolveCallback> {
 public:
  using Client::Client;
  void OnComplete(int32_t result, int32_t,
                  std::optional<std::vector<net::IPEndPoint>> addresses) override {
    // The reply is moved out when it is answered, so a second OnComplete finds it empty and does
    // nothing.
    if (!reply_) return;
    if (owner_) owner_->RunAnswer(base::BindOnce(std::move(reply_), result, std::move(addresses)));
    Finish();
  }
};

class ServiceProxyClient
    : public Client<net::ProxyLookupClient, SessionNetworkBackend::ProxyCallback> {
 public:
  using Client::Client;
  void OnProxyLookupComplete(int32_t error, std::optional<std::string> proxies) override {
    if (!reply_) return;
    // ProxyResolver takes any list it is given for success, so a list beside an error is removed
    // to let the error through.
    if (error != net::OK) proxies.reset();
    if (owner_) owner_->RunAnswer(base::BindOnce(std::move(reply_), error, std::move(proxies)));
    Finish();
  }
};

// A null session makes this the backend of the system context, which this object owns itself;
// otherwise the session's partition holds the context.
ServiceNetworkBackend::ServiceNetworkBackend(SessionContext* session) : session_(session) {}

ServiceNetworkBackend::~ServiceNetworkBackend() = default;

std::unique_ptr<SessionNetworkBackend> ServiceNetworkBackend::Create(SessionContext* session) {
  return std::make_unique<ServiceNetworkBackend>(session);
}

net::SslConfig ServiceNetworkBackend::ToServiceSslConfig(const SslConfig& config) {
  net::SslConfig out;
  // Anything other than kTls13 becomes TLS 1.2, so no lower version can be passed on.
  auto version = [](SslConfig::Version v) {
    return v == SslConfig::kTls13 ? net::kTlsVersion13 : net::kTlsVersion12;
  };
  out.version_min = version(config.min_version);
  out.version_max = version(config.max_version);
  out.disabled_cipher_suites = config.disabled_cipher_suites;
  return out;
}

net::NetworkConditionsParams ServiceNetworkBackend::ToServiceConditions(
    const NetworkConditions& conditions) {
  net::NetworkConditionsParams params;
  params.offline = conditions.offline;
  params.latency_microseconds = conditions.latency_microseconds;
  params.download_throughput = conditions.download_throughput;
  params.upload_throughput = conditions.upload_throughput;
  return params;
}

// A missing or unknown mode matches no branch and gives kDirect. Keys are read only for the mode
// that uses them, and an absent one becomes an empty string, or false for the mandatory flag:
// fixed servers without a bypass list yield empty bypass_rules.
net::ProxyConfig ServiceNetworkBackend::ToServiceProxyConfig(const base::Value::Dict& config) {
  net::ProxyConfig out;
  const std::string* mode = config.FindString(platform::prefs::kProxyModeKey);
  auto is = [&](ProxyMode m) { return mode && *mode == platform::prefs::ProxyModeName(m); };
  auto text = [&](std::string_view key) {
    const std::string* value = config.FindString(key);
    return value ? *value : std::string();
  };
  if (is(ProxyMode::kFixedServers)) {
    out.mode = net::ProxyConfig::Mode::kFixedServers;
    out.proxy_rules = text(platform::prefs::kProxyServerKey);
    out.bypass_rules = text(platform::prefs::kProxyBypassListKey);
  } else if (is(ProxyMode::kPacScript)) {
    out.mode = net::ProxyConfig::Mode::kPacScript;
    out.pac_url = text(platform::prefs::kProxyPacUrlKey);
    out.pac_mandatory = config.FindBool(platform::prefs::kProxyPacMandatoryKey).value_or(false);
  } else if (is(ProxyMode::kAutoDetect)) {
    out.mode = net::ProxyConfig::Mode::kAutoDetect;
  } else if (is(ProxyMode::kSystem)) {
    out.mode = net::ProxyConfig::Mode::kSystem;
  } else {
    out.mode = net::ProxyConfig::Mode::kDirect;
  }
  return out;
}

// Null while the session is being torn down, so Context then returns null for either value of
// create.
platform::content::StoragePartition* ServiceNetworkBackend::Partition() const {
  if (!session_ || session_->is_being_destroyed()) return nullptr;
  return session_->GetDefaultStoragePartition();
}

// With create false this only finds a context, so a change of settings does not bring one into
// being; with true it makes one if it can. Null is possible either way and callers must handle it.
// Fetch the pointer anew for each use, because a later call may replace the system context.
net::NetworkContext* ServiceNetworkBackend::Context(bool create) {
  if (session_) {
    platform::content::StoragePartition* partition = Partition();
    if (!partition || (!create && !partition->HasNetworkContext())) return nullptr;
    return partition->GetNetworkContext();
  }
  // The system context: made from the manager's parameters and what this
  // backend was told, again after the service restarted.
  net::service::NetworkServiceHost* host = net::service::NetworkServiceHost::Get();
  // A connected pipe is not enough: with system_generation_ at 3 and the host at 4, the context
  // belongs to the service before the restart. The two config pipes were made for that context and
  // go with it.
  if (system_context_.is_bound() &&
      (!system_context_.is_connected() || system_generation_ != host->generation())) {
    system_context_.reset();
    system_ssl_.reset();
    system_proxy_.reset();
  }
  if (system_context_.is_bound()) return system_context_.get();
  if (!create) return nullptr;
  NetworkContextManager* manager = NetworkContextManager::Get();
  std::unique_ptr<net::NetworkContextParams> params =
      manager ? manager->CreateDefaultContextParams() : NetworkContextManager::CreateBaseContextParams();
  if (user_agent()) params->user_agent = *user_agent();
  if (accept_language()) params->accept_language = *accept_language();
  params->initial_ssl_config =
      ToServiceSslConfig(ssl_config() ? *ssl_config() : NetworkContextManager::SystemSslConfig());
  params->initial_proxy_config = ToServiceProxyConfig(proxy_config());
  auto [ssl_remote, ssl_receiver] = ipc::CreateInterfacePipe<net::SslConfigClient>();
  auto [proxy_remote, proxy_receiver] = ipc::CreateInterfacePipe<net::ProxyConfigClient>();
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::NetworkContext>();
  // Checked before anything is handed over, so a failure leaves the members unbound and the next
  // call tries again.
  if (!remote || !ssl_remote || !proxy_remote) return nullptr;
  // The receiving ends must be in params before these are moved to the host; the sending ends are
  // kept below for as long as the context.
  params->ssl_config_client_receiver = std::move(ssl_receiver);
  params->proxy_config_client_receiver = std::move(proxy_receiver);
  host->CreateNetworkContext(std::move(receiver), std::move(*params));
  system_generation_ = host->generation();
  system_context_.Bind(std::move(remote));
  system_ssl_.Bind(std::move(ssl_remote));
  system_proxy_.Bind(std::move(proxy_remote));
  return system_context_.get();
}

void ServiceNetworkBackend::RunAnswer(base::OnceClosure answer) { Answer(std::move(answer)); }

void ServiceNetworkBackend::DropClient(uint64_t id) { clients_.erase(id); }

// Ids count up and Restart does not reset them here, so a drop posted for an earlier client cannot
// hit a later one: if client 5 went in Restart, DropClient(5) erases nothing and the next client
// is 6 or higher.
void ServiceNetworkBackend::Keep(std::unique_ptr<PendingClient> client) {
  client->id = next_client_++;
  const uint64_t id = client->id;
  clients_.emplace(id, std::move(client));
}

void ServiceNetworkBackend::Restart() {
  // Emptied first: a dropped answer's handler may start new lookups.
  std::map<uint64_t, std::unique_ptr<PendingClient>> clients = std::move(clients_);
  clients_.clear();
  // Destroys the replies unrun. A guard bound into one, like ProxyResolver's, then reports the
  // closed pipe, and a lookup this starts is kept in clients_ rather than in the map being
  // cleared.
  clients.clear();
  InProcessNetworkBackend::Restart();
}

void ServiceNetworkBackend::SetNetworkConditions(const base::UnguessableToken& id,
                                                 const NetworkConditions& conditions) {
  InProcessNetworkBackend::SetNetworkConditions(id, conditions);
  // No context yet: the next one starts from them (they are in its
  // parameters, as the session keeps them).
  if (net::NetworkContext* context = Context(false))
    context->SetNetworkConditions(id, ToServiceConditions(conditions));
}

void ServiceNetworkBackend::SetUserAgent(const std::string& user_agent) {
  // The base is told even without a context: Context reads user_agent() when it makes the system
  // context later.
  InProcessNetworkBackend::SetUserAgent(user_agent);
  if (net::NetworkContext* context = Context(false)) context->SetUserAgent(user_agent);
}

void ServiceNetworkBackend::SetAcceptLanguage(const std::string& accept_language) {
  InProcessNetworkBackend::SetAcceptLanguage(accept_language);
  if (net::NetworkContext* context = Context(false)) context->SetAcceptLanguage(accept_language);
}

void ServiceNetworkBackend::SetSslConfig(const SslConfig& config) {
  InProcessNetworkBackend::SetSslConfig(config);
  // On the context's own pipe, like the proxy settings: a load the page
  // starts right after the call uses them. No context yet: the next one
  // starts from them.
  if (net::NetworkContext* context = Context(false))
    context->SetSslConfig(ToServiceSslConfig(config), base::BindOnce([] {}));
}

void ServiceNetworkBackend::SetCertVerifierClient(
    platform::ipc::PendingRemote<net::CertVerifierClient> client) {
  if (net::NetworkContext* context = Context(false)) context->SetCertVerifierClient(std::move(client));
}

void ServiceNetworkBackend::SetProxyConfig(const base::Value::Dict& config) {
  ApplyProxyConfig(config, base::OnceClosure());
}

// Without a context done runs before this returns; with one it runs later, from the context's
// reply. done may be null, as SetProxyConfig passes it, so both paths check it.
void ServiceNetworkBackend::ApplyProxyConfig(const base::Value::Dict& config, DoneCallback done) {
  InProcessNetworkBackend::SetProxyConfig(config);
  // On the context's own pipe: in order with the lookups sent after it,
  // and its reply comes once the settings are in force.
  net::NetworkContext* context = Context(false);
  if (!context) {
    // The next context starts from the settings.
    if (done) std::move(done).Run();
    return;
  }
  context->SetProxyConfig(ToServiceProxyConfig(config),
                          done ? std::move(done) : base::BindOnce([] {}));
}

void ServiceNetworkBackend::ForceReloadProxyConfig(DoneCallback done) {
  // The same settings again: the context forgets what it fetched (a PAC
  // script is fetched anew) and its idle sockets to the old proxies.
  net::NetworkContext* context = Context(false);
  if (!context) return InProcessNetworkBackend::ForceReloadProxyConfig(std::move(done));
  context->ForceReloadProxyConfig(
      base::BindOnce(
          [](base::WeakPtr<ServiceNetworkBackend> self, DoneCallback done) {
            // The qualified name matters: a plain call would reach this override again and send
            // the context another reload without end. If the backend is gone, done is destroyed
            // unrun.
            if (self) self->InProcessNetworkBackend::ForceReloadProxyConfig(std::move(done));
          },
          weak_factory_.GetWeakPtr(), std::move(done)));
}

void ServiceNetworkBackend::CloseAllConnections(DoneCallback done) {
  net::NetworkContext* context = Context(false);
  // No context: no sockets to close.
  if (!context) return InProcessNetworkBackend::CloseAllConnections(std::move(done));
  context->CloseAllConnections(base::BindOnce(
      [](base::WeakPtr<ServiceNetworkBackend> self, DoneCallback done) {
        if (self) self->InProcessNetworkBackend::CloseAllConnections(std::move(done));
      },
      weak_factory_.GetWeakPtr(), std::move(done)));
}

void ServiceNetworkBackend::ClearHostCache(DoneCallback done) {
  net::NetworkContext* context = Context(false);
  if (!context) return InProcessNetworkBackend::ClearHostCache(std::move(done));
  context->ClearHostCache(base::BindOnce(
      [](base::WeakPtr<ServiceNetworkBackend> self, DoneCallback done) {
        if (self) self->InProcessNetworkBackend::ClearHostCache(std::move(done));
      },
      weak_factory_.GetWeakPtr(), std::move(done)));
}

void ServiceNetworkBackend::ClearHttpAuthCache(DoneCallback done) {
  // No context yet: it has learnt no credentials.
  net::NetworkContext* context = Context(false);
  if (!context) return InProcessNetworkBackend::ClearHttpAuthCache(std::move(done));
  context->ClearHttpAuthCache(base::BindOnce(
      [](base::WeakPtr<ServiceNetworkBackend> self, DoneCallback done) {
        if (self) self->InProcessNetworkBackend::ClearHttpAuthCache(std::move(done));
      },
      weak_factory_.GetWeakPtr(), std::move(done)));
}

void ServiceNetworkBackend::ClearHttpCache(DoneCallback done) {
  // A cache on disk outlives its context: the context is made to clear it.
  net::NetworkContext* context = Context(true);
  if (!context) return InProcessNetworkBackend::ClearHttpCache(std::move(done));
  context->ClearHttpCache(base::BindOnce(
      [](base::WeakPtr<ServiceNetworkBackend> self, DoneCallback done) {
        if (self) self->InProcessNetworkBackend::ClearHttpCache(std::move(done));
      },
      weak_factory_.GetWeakPtr(), std::move(done)));
}

void ServiceNetworkBackend::ComputeHttpCacheSize(SizeCallback done) {
  net::NetworkContext* context = Context(true);
  // The failure travels as a negative number in place of a size, and straight to the caller, not
  // through RunAnswer.
  if (!context) return std::move(done).Run(net::ERR_FAILED);
  context->ComputeHttpCacheSize(base::BindOnce(
      [](base::WeakPtr<ServiceNetworkBackend> self, SizeCallback done, int64_t size) {
        if (!self) return;
        // A closed pipe is an answer never given.
        if (size < 0) return;
        self->RunAnswer(base::BindOnce(std::move(done), size));
      },
      weak_factory_.GetWeakPtr(), std::move(done)));
}

void ServiceNetworkBackend::ResolveHost(const std::string& host,
                                        std::unique_ptr<net::ResolveHostParameters> parameters,
                                        ResolveCallback reply) {
  net::NetworkContext* context = Context(true);
  if (!context) return;  // Dropped: the caller's closed-pipe result.
  auto client = std::make_unique<ServiceResolveClient>(weak_factory_.GetWeakPtr(), std::move(reply));
  ipc::PendingRemote<net::ResolveHostClient> remote = client->Bind();
  if (!remote) return;
  std::optional<net::ResolveHostParameters> params;
  if (parameters) params = *parameters;
  context->ResolveHost(host, 0, std::move(params), std::move(remote));
  // Without Keep the client would end with this function and close the pipe. The answer arrives in
  // a later task, so keeping it after the call is soon enough to give it the id Finish uses.
  Keep(std::move(client));
}

void ServiceNetworkBackend::LookUpProxy(const base::Url& url, ProxyCallback reply) {
  net::NetworkContext* context = Context(true);
  // The reply is destroyed here unrun; ProxyResolver's guard inside it turns that into
  // ERR_ABORTED, so its queue moves on.
  if (!context) return;
  auto client = std::make_unique<ServiceProxyClient>(weak_factory_.GetWeakPtr(), std::move(reply));
  ipc::PendingRemote<net::ProxyLookupClient> remote = client->Bind();
  if (!remote) return;
  context->LookUpProxyForURL(url, std::move(remote));
  Keep(std::move(client));
}

void ServiceNetworkBackend::Preconnect(const base::Url& origin, int sockets,
                                       const std::string& site) {
  InProcessNetworkBackend::Preconnect(origin, sockets, site);
  // sockets must not be negative: the cast would turn -1 into 4294967295. site goes to the base
  // alone.
  if (net::NetworkContext* context = Context(true))
    context->PreconnectSockets(static_cast<uint32_t>(sockets), origin, /*allow_credentials=*/true);
}

// Sends a challenge to whoever started the load. With request 7, process 12 means the challenge is
// forwarded to that child, and process 0 means the load is this process's own and goes to
// ScriptUrlLoader. Request id 0 leaves the callback unrun, whatever the process.
void RouteApplicationLogin(int32_t process_id, uint64_t request_id,
                           const net::AuthChallengeInfo& info,
                           net::NetworkObserver::AuthCallback callback) {
  if (request_id == 0) return;  // Dropped: no credentials.
  if (process_id != 0) {
    ForwardChildLogin(process_id, request_id, info, callback);
    return;
  }
  ScriptUrlLoader::DispatchAuthRequired(request_id, info, std::move(callback));
}

namespace {

// The system context's challenges (no page loads there).
class LoginObserver : public net::NetworkObserver {
 public:
  void OnAuthRequired(int32_t process_id, uint64_t request_id, net::AuthChallengeInfo info,
                      AuthCallback callback) override {
    RouteApplicationLogin(process_id, request_id, info, std::move(callback));
  }
};

}  // namespace

void ServiceNetworkBackend::EnsureObserver() {
  // A session's partition observes its own context (pages' logins too),
  // and sends the rest back through RouteApplicationLogin.
  if (session_) {
    Context(true);
    return;
  }
  net::NetworkContext* context = Context(true);
  if (!context) return;
  const int generation = net::service::NetworkServiceHost::Get()->generation();
  // The pointer alone cannot prove the context is the one observed, since a new one may be
  // allocated at the old address, so the generation and the pipe are checked too.
  if (context == observed_context_ && generation == observed_generation_ && observer_receiver_ &&
      observer_receiver_->is_connected())
    return;
  if (!observer_) observer_ = std::make_unique<LoginObserver>();
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::NetworkObserver>();
  if (!remote) return;
  observer_receiver_ = std::make_unique<ipc::Receiver<net::NetworkObserver>>(observer_.get());
  if (!observer_receiver_->Bind(std::move(receiver))) return;
  context->SetNetworkObserver(std::move(remote));
  // Recorded last, so an attempt that returned early above is made again on the next call.
  observed_context_ = context;
  observed_generation_ = generation;
}

ipc::PendingRemote<net::URLLoaderFactory> ServiceNetworkBackend::CreateUrlLoaderFactory() {
  // Process 0 stands for this process, so logins of these loads go to ScriptUrlLoader.
  return CreateChildUrlLoaderFactory(0);
}

ipc::PendingRemote<net::URLLoaderFactory> ServiceNetworkBackend::CreateChildUrlLoaderFactory(
    int32_t process_id) {
  // Runs before the factory exists, so that a login challenge from its first load already has an
  // observer.
  EnsureObserver();
  net::URLLoaderFactoryParams params;
  params.is_trusted = true;
  params.process_id = process_id;
  if (session_) {
    platform::content::StoragePartition* partition = Partition();
    return partition ? partition->CreateURLLoaderFactory(params) : ipc::PendingRemote<net::URLLoaderFactory>();
  }
  net::NetworkContext* context = Context(true);
  if (!context) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  context->CreateURLLoaderFactory(std::move(receiver), std::move(params));
  // remote is a structured binding, which a return statement does not move by itself, and a
  // PendingRemote cannot be copied.
  return std::move(remote);
}

// The result is empty when there is no context or no pipe; callers must check it before use.
ipc::PendingRemote<net::NetworkHostResolver> ServiceNetworkBackend::CreateHostResolver() {
  net::NetworkContext* context = Context(true);
  if (!context) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::NetworkHostResolver>();
  if (!remote) return {};
  context->CreateHostResolver(std::move(receiver));
  return std::move(remote);
}

}  // namespace brivanel
