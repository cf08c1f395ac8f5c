/*
 * Keeps the network pipes granted to this process and lets script requests use them.
 * SetFactoryAndResolver stores the pipes in one process-wide object. The request host installed at
 * the end looks that object up on each call, for a loader factory or for a resolver. Each host
 * resolution gets a client that owns itself until it has answered, while login challenges come
 * back through a receiver and go on to the loading request.
 */
#include "utility/network_access.h"

#include <utility>

#include "common/api/net_names.h"
#include "common/api/script_url_loader.h"
#include "common/bindings/exception_raiser.h"
#include "platform/base/task_runner.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace net = platform::net;
namespace ipc = platform::ipc;

// The browser's challenges for this process's requests: each goes to the
// loading request with its id, or is answered without credentials.
class UtilityNetworkAccess::LoginObserver : public net::NetworkObserver {
 public:
  void OnAuthRequired(int32_t, uint64_t request_id, net::AuthChallengeInfo info,
                      AuthCallback callback) override {
    ScriptUrlLoader::DispatchAuthRequired(request_id, info, std::move(callback));
  }
};

// The receiver is given a raw pointer to the observer. Members are initialised in declaration
// order, so the observer has to be declared before the receiver.
UtilityNetworkAccess::UtilityNetworkAccess()
    : login_observer_(std::make_unique<LoginObserver>()), login_receiver_(login_observer_.get()) {}
UtilityNetworkAccess::~UtilityNetworkAccess() = default;

// Made on the first call and never deleted, so no static destructor closes its pipes at exit.
UtilityNetworkAccess* UtilityNetworkAccess::Instance() {
  static auto* instance = new UtilityNetworkAccess();
  return instance;
}

// Each call replaces the whole grant: an invalid pipe leaves its part unbound instead of keeping
// the earlier one. Requests that still hold the old shared factory keep it alive, since only this
// object's reference is dropped.
void UtilityNetworkAccess::SetFactoryAndResolver(ipc::PipeHandle url_loader_factory,
                                                 ipc::PipeHandle host_resolver,
                                                 ipc::PipeHandle login_observer) {
  factory_.reset();
  shared_.reset();
  resolver_.reset();
  login_receiver_.reset();
  if (url_loader_factory.is_valid())
    factory_.Bind(ipc::PendingRemote<net::URLLoaderFactory>(std::move(url_loader_factory)));
  if (host_resolver.is_valid())
    resolver_.Bind(ipc::PendingRemote<net::NetworkHostResolver>(std::move(host_resolver)));
  if (login_observer.is_valid())
    login_receiver_.Bind(ipc::PendingReceiver<net::NetworkObserver>(std::move(login_observer)));
}

ipc::PendingRemote<net::URLLoaderFactory> UtilityNetworkAccess::GetUrlLoaderFactory() {
  if (!factory_.is_bound()) return {};
  auto [remote, receiver] = ipc::CreateInterfacePipe<net::URLLoaderFactory>();
  if (!remote) return {};
  factory_->Clone(std::move(receiver));
  // A structured binding is not moved implicitly on return, so without the explicit move this
  // would ask for a copy.
  return std::move(remote);
}

// Callers share one clone, made on first use after a grant; null when no factory is bound.
std::shared_ptr<ipc::Remote<net::URLLoaderFactory>> UtilityNetworkAccess::GetSharedFactory() {
  if (!factory_.is_bound()) return nullptr;
  if (!shared_) {
    shared_ = std::make_shared<ipc::Remote<net::URLLoaderFactory>>(GetUrlLoaderFactory());
  }
  return shared_;
}

// The pointer belongs to the stored remote, so don't keep it across SetFactoryAndResolver, which
// resets that remote.
net::NetworkHostResolver* UtilityNetworkAccess::GetHostResolver() {
  return resolver_.is_bound() ? resolver_.get() : nullptr;
}

namespace {

// One resolution on the granted resolver: answers once, and -2 when the
// resolver's pipe closes first. Deletes itself then.
class UtilityResolveClient : public net::ResolveHostClient {
 public:
  explicit UtilityResolveClient(NetRequestHost::ResolveReply reply) : reply_(std::move(reply)) {}

  // On an empty result no disconnect handler is set, so the caller must call Answer itself or the
  // client is never deleted.
  ipc::PendingRemote<net::ResolveHostClient> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::ResolveHostClient>();
    if (!remote || !receiver_.Bind(std::move(receiver))) return {};
    receiver_.set_disconnect_handler(platform::base::BindOnce(
        [](UtilityResolveClient* self) { self->Answer(net::ERR_FAILED, std::nullopt); },
        platform::base::Unretained(this)));
    return std::move(remote);
  }

  void OnComplete(int32_t result, int32_t,
                  std::optional<std::vector<net::IPEndPoint>> addresses) override {
    Answer(result, result == net::OK ? std::move(addresses) : std::nullopt);
  }

  // The first answer wins: a disconnect that arrives after OnComplete but before the queued
  // deletion stops at the flag. Success always carries a list, so OK without addresses reaches the
  // reply as OK with an empty one.
  void Answer(int error, std::optional<std::vector<net::IPEndPoint>> addresses) {
    if (answered_) return;
    answered_ = true;
    NetRequestHost::ResolveReply reply = std::move(reply_);
    reply_ = {};
    // Not from inside the pipe's own call.
    platform::base::SequencedTaskRunner::GetCurrentDefault()->DeleteSoon(
        FROM_HERE, std::unique_ptr<UtilityResolveClient>(this));
    if (!reply) return;
    if (error == net::OK && !addresses) addresses.emplace();
    std::move(reply).Run(error, std::move(addresses));
  }

 private:
  bool answered_ = false;
  NetRequestHost::ResolveReply reply_;
  ipc::Receiver<net::ResolveHostClient> receiver_{this};
};

class UtilityNetRequestHost : public NetRequestHost {
 public:
  bool GetFactorySource(v8::Isolate* isolate, const ScriptDictionary&,
                        FactoryForUrl* out) override {
    if (!UtilityNetworkAccess::Instance()->has_url_loader_factory()) {
      ExceptionRaiser(isolate).ThrowError(kNoNetworkAccessError);
      return false;
    }
    // Every URL, whatever its scheme, goes to the one granted factory.
    *out = platform::base::BindRepeating([](const platform::base::Url&, uint32_t) {
      // Looked up on each run, not captured, so a later grant takes effect; null if the factory
      // has been withdrawn since the check above.
      return UtilityNetworkAccess::Instance()->GetSharedFactory();
    });
    return true;
  }
  // A utility process has no link notifications of its own.
  bool IsOnline() override { return true; }

  void ResolveHost(std::string host, std::unique_ptr<net::ResolveHostParameters> parameters,
                   ResolveReply reply) override {
    net::NetworkHostResolver* resolver = UtilityNetworkAccess::Instance()->GetHostResolver();
    // Without a granted resolver the base class handles the request.
    if (!resolver) return NetRequestHost::ResolveHost(std::move(host), nullptr, std::move(reply));
    auto* client = new UtilityResolveClient(std::move(reply));
    ipc::PendingRemote<net::ResolveHostClient> remote = client->Bind();
    // Answer both reports the failure and queues the client's deletion.
    if (!remote) return client->Answer(net::ERR_FAILED, std::nullopt);
    std::optional<net::ResolveHostParameters> params;
    if (parameters) params = *parameters;
    resolver->ResolveHost(std::move(host), 0, std::move(params), std::move(remote));
  }
};

}  // namespace

// May run before or after the pipes are granted, because the host keeps no copy of them.
void InstallUtilityNetRequestHost() {
  NetRequestHost::Set(std::make_unique<UtilityNetRequestHost>());
}

}  // namespace brivanel
