// A session's network settings and questions carried to its context in the
// network service. It keeps what it was told as the in-process backend
// does (the test hooks read it, and a context made again after a service
// restart starts from it through the session's context parameters), and
// sends each change and question over the context's pipes. A setting made
// before the session's context exists is not worth making one for: the
// context is made from the session's parameters when first used.
//
// The system context (no session) holds its own context pipes, made from
// the manager's parameters. UI thread.
#pragma once

#include <map>
#include <memory>

#include "browser/net/session_network_backend.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"

namespace platform::content {
class StoragePartition;
}

namespace brivanel {

class SessionContext;

// Where a challenge of a load of no page goes: the browser's own request
// that made it (the net module's), or the child process that owns the
// factory; any other is answered without credentials. Dropped `callback`
// counts as none.
void RouteApplicationLogin(int32_t process_id, uint64_t request_id,
                           const platform::net::AuthChallengeInfo& info,
                           platform::net::NetworkObserver::AuthCallback callback);

class ServiceNetworkBackend : public InProcessNetworkBackend {
 public:
  // `session` null: the system context.
  explicit ServiceNetworkBackend(SessionContext* session);
  ~ServiceNetworkBackend() override;

  static std::unique_ptr<SessionNetworkBackend> Create(SessionContext* session);

  // The service's forms of the session's settings.
  static platform::net::SslConfig ToServiceSslConfig(const SslConfig& config);
  static platform::net::NetworkConditionsParams ToServiceConditions(
      const NetworkConditions& conditions);
  static platform::net::ProxyConfig ToServiceProxyConfig(const platform::base::Value::Dict& config);

  void SetNetworkConditions(const platform::base::UnguessableToken& id,
                            const NetworkConditions& conditions) override;
  void SetUserAgent(const std::string& user_agent) override;
  void SetAcceptLanguage(const std::string& accept_language) override;
  void SetSslConfig(const SslConfig& config) override;
  void SetCertVerifierClient(
      platform::ipc::PendingRemote<platform::net::CertVerifierClient> client) override;
  void SetProxyConfig(const platform::base::Value::Dict& config) override;
  void ApplyProxyConfig(const platform::base::Value::Dict& config, DoneCallback done) override;
  void ForceReloadProxyConfig(DoneCallback done) override;
  void CloseAllConnections(DoneCallback done) override;
  void ComputeHttpCacheSize(SizeCallback done) override;
  void ClearHttpCache(DoneCallback done) override;
  void ClearHostCache(DoneCallback done) override;
  void ClearHttpAuthCache(DoneCallback done) override;
  void ResolveHost(const std::string& host,
                   std::unique_ptr<platform::net::ResolveHostParameters> parameters,
                   ResolveCallback reply) override;
  void LookUpProxy(const platform::base::Url& url, ProxyCallback reply) override;
  void Preconnect(const platform::base::Url& origin, int sockets,
                  const std::string& site) override;
  platform::ipc::PendingRemote<platform::net::URLLoaderFactory> CreateUrlLoaderFactory() override;
  platform::ipc::PendingRemote<platform::net::URLLoaderFactory> CreateChildUrlLoaderFactory(
      int32_t process_id) override;
  platform::ipc::PendingRemote<platform::net::NetworkHostResolver> CreateHostResolver() override;

  // One answer owed by the service; dropped unrun when its pipe closes.
  class PendingClient {
   public:
    virtual ~PendingClient() = default;
    // Its key in the backend: never reused, so a late drop cannot hit a
    // newer client.
    uint64_t id = 0;
  };
  void DropClient(uint64_t id);
  // Runs an answer now, or keeps it while the test hooks hold answers.
  void RunAnswer(platform::base::OnceClosure answer);

 protected:
  // Also the answers still owed by the service: whatever it sends for
  // them later is not waited for.
  void Restart() override;

 private:
  platform::content::StoragePartition* Partition() const;
  // The context; with `create` false, only one that exists already.
  platform::net::NetworkContext* Context(bool create);

  SessionContext* const session_;
  // The system context's own pipes.
  platform::ipc::Remote<platform::net::NetworkContext> system_context_;
  platform::ipc::Remote<platform::net::SslConfigClient> system_ssl_;
  platform::ipc::Remote<platform::net::ProxyConfigClient> system_proxy_;
  int system_generation_ = 0;
  // The context's loads ask the browser through this (the net module's
  // logins); bound again for a context made anew.
  void EnsureObserver();
  std::unique_ptr<platform::net::NetworkObserver> observer_;
  std::unique_ptr<platform::ipc::Receiver<platform::net::NetworkObserver>> observer_receiver_;
  platform::net::NetworkContext* observed_context_ = nullptr;
  int observed_generation_ = -1;
  std::map<uint64_t, std::unique_ptr<PendingClient>> clients_;
  uint64_t next_client_ = 1;
  void Keep(std::unique_ptr<PendingClient> client);
  platform::base::WeakPtrFactory<ServiceNetworkBackend> weak_factory_{this};
};

}  // namespace brivanel
