// One network context: the loads, sockets, resolver and settings of one
// storage partition, on the service thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/service/http_loader.h"
#include "platform/net/service/policy_hooks.h"

namespace platform::net::service {

class ConnectionPool;
class CookieManagerImpl;
class CorsStage;
class EmulationStage;
class HttpCacheStage;
class HostResolver;
class HostRules;
class ProxyDecider;
class TrustStore;
class WebSocketChannel;

// Other code reaches this object in two ways: callers through its pipe, as NetworkContext, and the
// loads it owns through LoaderHost, which lends them the pool, the stages and the settings. SSL
// and proxy settings can also arrive on receivers of their own and end in the same update methods
// as the direct setters. No member is locked, so it is to be used on the service's sequence only.
class NetworkContextImpl : public NetworkContext,
                           public SslConfigClient,
                           public ProxyConfigClient,
                           public LoaderHost {
 public:
  // The service hands the same `rules` and `trust` objects to every context it makes. It passes an
  // empty `on_disconnect` and sets the real one afterwards, since that closure needs this object's
  // address.
  NetworkContextImpl(NetworkContextParams params, std::shared_ptr<const HostRules> rules,
                     std::shared_ptr<TrustStore> trust, base::OnceClosure on_disconnect);
  // Has to stay out of line: unique_ptr members point to types only declared in this header,
  // Factory and ScriptFetcher among them, and deleting those needs the full types.
  ~NetworkContextImpl() override;

  // The result matters: the service keeps the context only when this is true and otherwise
  // destroys it at once.
  bool Bind(PendingReceiver<NetworkContext> receiver);
  // Call it before Bind, as the service does, so that a pipe that closes early still finds its
  // handler. The handler must not delete the context directly, because it is run out of a member
  // of that context; the service posts the deletion instead.
  void SetDisconnectHandler(base::OnceClosure handler) { on_disconnect_ = std::move(handler); }
  // The service is going: every load in flight ends with -3.
  void AbortAll();

  // NetworkContext
  void CreateURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                              URLLoaderFactoryParams params) override;
  void CreateURLLoaderFactoryWithHeaderClient(
      PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
      PendingRemote<TrustedURLLoaderHeaderClient> header_client) override;
  void ResolveHost(std::string host, uint16_t port,
                   std::optional<ResolveHostParameters> parameters,
                   PendingRemote<ResolveHostClient> client) override;
  void CreateHostResolver(PendingReceiver<NetworkHostResolver> resolver) override;
  void SetNetworkObserver(PendingRemote<NetworkObserver> observer) override;
  void CreateDirectURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                                    URLLoaderFactoryParams params,
                                    PendingRemote<URLLoaderFactory> through_browser) override;
  void RouteDirectLoadsThroughBrowser() override;
  std::optional<AuthCredentials> LookUpAuth(const std::string& key) override;
  void StoreAuth(const std::string& key, const AuthCredentials& credentials) override;
  void AskForAuth(int32_t process_id, uint64_t request_id, const AuthChallengeInfo& info,
                  std::function<void(std::optional<AuthCredentials>)> done) override;
  void LookUpProxyForURL(base::Url url, PendingRemote<ProxyLookupClient> client) override;
  void PreconnectSockets(uint32_t num_streams, base::Url url, bool allow_credentials) override;
  void CloseAllConnections(DoneCallback callback) override;
  void ClearHostCache(DoneCallback callback) override;
  // user_agent() returns a reference into params_, so a caller that keeps the reference sees the
  // new text after this; one that needs the old value must copy it.
  void SetUserAgent(std::string user_agent) override { params_.user_agent = std::move(user_agent); }
  void SetAcceptLanguage(std::string accept_language) override {
    params_.accept_language = std::move(accept_language);
  }
  void GetConnectionCount(CountCallback callback) override;
  void SetNetworkConditions(base::UnguessableToken id,
                            NetworkConditionsParams conditions) override;
  void ForceReloadProxyConfig(DoneCallback callback) override;
  void ComputeHttpCacheSize(SizeCallback callback) override;
  void ClearHttpCache(DoneCallback callback) override;
  void ClearHttpAuthCache(DoneCallback callback) override;
  void CreateWebSocket(base::Url url, std::vector<std::string> requested_protocols,
                       std::string origin,
                       std::vector<std::pair<std::string, std::string>> additional_headers,
                       PendingRemote<WebSocketHandshakeClient> client) override;
  void CreateWebSocketWithHandlers(
      base::Url url, std::vector<std::string> requested_protocols, std::string origin,
      std::vector<std::pair<std::string, std::string>> additional_headers,
      PendingRemote<WebSocketHandshakeClient> client,
      PendingRemote<WebSocketAuthHandler> auth_handler,
      PendingRemote<WebSocketHeaderClient> header_client) override;
  // Takes the same path as an update from the ProxyConfigClient pipe. The callback runs before
  // this returns and after the update method has come back, so the answer never precedes the
  // change.
  void SetProxyConfig(ProxyConfig config, DoneCallback callback) override {
    OnProxyConfigUpdated(std::move(config));
    std::move(callback).Run();
  }
  void SetSslConfig(SslConfig config, DoneCallback callback) override {
    OnSslConfigUpdated(std::move(config));
    std::move(callback).Run();
  }
  void GetCookieManager(PendingReceiver<CookieManager> receiver) override;
  void CreateNetLogExporter(PendingReceiver<NetLogExporter> exporter) override;
  void SetCertVerifierClient(PendingRemote<CertVerifierClient> client) override;
  void AllowCertificateError(std::string host, std::string der, int32_t error,
                             DoneCallback callback) override;

  // SslConfigClient / ProxyConfigClient
  void OnSslConfigUpdated(SslConfig config) override;
  void OnProxyConfigUpdated(ProxyConfig config) override;

  // LoaderHost
  ConnectionPool* pool() override { return pool_.get(); }
  // These getters lend raw pointers while the context keeps ownership: a load must neither delete
  // them nor hold them beyond the context's life.
  ProxyDecider* proxy_decider() override { return proxy_decider_.get(); }
  CorsStage* cors() override { return cors_.get(); }
  // Null until full_cors_ is set, whatever cors() returns, so test it before use.
  CorsStageWithPreflight* full_cors() override { return full_cors_; }
  void SendPreflight(ResourceRequest request, CorsStageWithPreflight::PreflightDone done) override;
  void SendPreflight(ResourceRequest request, PendingRemote<TrustedHeaderClient> header_client,
                     CorsStageWithPreflight::PreflightDone done) override;
  EmulationStage* emulation() override { return emulation_.get(); }
  HttpCacheStage* http_cache() override { return cache_.get(); }
  const std::string& user_agent() const override { return params_.user_agent; }
  const std::string& accept_language() const override { return params_.accept_language; }
  bool enable_brotli() const override { return params_.enable_brotli; }
  bool enable_referrers() const override { return params_.enable_referrers; }
  cookies::CookieStore* cookie_store() override;
  void AskAboutCertificateError(uint64_t page_id, const base::Url& url, int error,
                                std::vector<std::string> chain,
                                std::function<void(bool)> done) override;
  // Takes a pointer of the kind that keys loaders_. Erasing an entry there destroys the loader, so
  // a loader that reports itself should treat this call as its last act.
  void LoaderDone(HttpLoader* loader) override;

  void StartLoader(const URLLoaderFactoryParams& params, ResourceRequest request,
                   PendingReceiver<URLLoader> loader, PendingRemote<URLLoaderClient> client,
                   uint32_t options = 0, HttpLoader::FactoryHeaderClient header_client = nullptr,
                   int32_t request_id = 0);

 private:
  class Factory;
  class ResolverBinding;
  class SessionEmulation;
  class ScriptFetcher;
  // The returned function has the shape PacProxyDecider takes as `resolve`, which is called on the
  // script runner's thread; one passed there must not touch this context's unlocked members.
  std::function<std::vector<std::string>(std::string_view)> MakeScriptResolver();
  void FactoryDone(Factory* factory);
  // Runs what the context's pipe holds now: the browser's messages sent
  // before a load that has just been read.
  void ReceivePendingMessages();
  void Verify(CertVerifyRequest request, std::function<void(int)> done);
  // Fails every question the verifier has not answered yet.
  void FailOpenVerifications();

  // More than the creation arguments: the setters above write the user agent and accepted
  // languages here, and loads read them back through the LoaderHost getters.
  NetworkContextParams params_;
  // The context's network-log exporters, each until its pipe closes.
  struct NetLogBinding;
  std::vector<std::unique_ptr<NetLogBinding>> net_log_exporters_;
  std::shared_ptr<bool> net_log_alive_ = std::make_shared<bool>(true);
  ipc::Receiver<NetworkContext> receiver_{this};
  ipc::Receiver<SslConfigClient> ssl_receiver_{this};
  ipc::Receiver<ProxyConfigClient> proxy_receiver_{this};
  ipc::Remote<CertVerifierClient> verifier_;
  ipc::Remote<ClientCertificateObserver> client_certificate_observer_;
  // Questions sent to `verifier_`, by number, with the result each gets
  // when it goes unanswered.
  struct OpenVerification {
    std::function<void(int)> done;
    int fallback;
  };
  std::map<uint64_t, OpenVerification> open_verifications_;
  uint64_t next_verification_ = 1;
  base::OnceClosure on_disconnect_;
  // Declaration order counts: members are destroyed from the bottom up, so proxy_decider_ goes
  // before script_fetcher_, that before pool_, and resolver_ after all three. A member that
  // borrows from another has to stay below it.
  std::unique_ptr<HostResolver> resolver_;
  std::unique_ptr<ConnectionPool> pool_;
  std::unique_ptr<ScriptFetcher> script_fetcher_;
  std::unique_ptr<ProxyDecider> proxy_decider_;
  std::unique_ptr<CorsStage> cors_;
  CorsStageWithPreflight* full_cors_ = nullptr;
  std::unique_ptr<ScriptFetcher> preflight_sender_;
  std::unique_ptr<HttpCacheStage> cache_;
  std::unique_ptr<EmulationStage> emulation_;
  std::unique_ptr<CookieManagerImpl> cookies_;
  // The emulated conditions set by message (null when a maker's module
  // took the place).
  SessionEmulation* session_emulation_ = nullptr;
  // Keyed by address, like resolvers_, loaders_ and web_sockets_, so an object that reports itself
  // by pointer is found directly. The entry is the owner.
  std::map<Factory*, std::unique_ptr<Factory>> factories_;
  std::map<ResolverBinding*, std::unique_ptr<ResolverBinding>> resolvers_;
  ipc::Remote<NetworkObserver> observer_;
  // Credentials that answered a challenge, by challenger, realm and scheme;
  // in memory only.
  std::map<std::string, AuthCredentials> auth_cache_;
  std::map<HttpLoader*, std::unique_ptr<HttpLoader>> loaders_;
  // Shared, unlike loaders_: a channel lives on after its entry is erased for as long as someone
  // else holds it.
  std::map<WebSocketChannel*, std::shared_ptr<WebSocketChannel>> web_sockets_;
  // Declared last and so destroyed first: unless someone else holds a shared copy, weak references
  // have expired before the loads, factories and pool are torn down.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::net::service
