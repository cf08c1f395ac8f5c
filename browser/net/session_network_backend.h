// What the browser side of a session asks of its network context, in one
// small interface: each setting the session changes, and each question it
// asks. The network service's context implements it; until it is plugged
// in (SessionNetworkBackend::SetFactory), every context gets the in-process
// default, which keeps what it was told and answers what it can without a
// network (host names through the system resolver, proxies from the stored
// configuration).
//
// A callback that a backend destroys without running stands for a pipe
// that closed before its answer: the callers turn that into their
// closed-pipe result. Callbacks run on the UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/base/values.h"
#include "platform/net/host_resolver_params.h"
#include "platform/net/ip_endpoint.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

// Emulated conditions of one session. All zero: no emulation.
struct NetworkConditions {
  bool offline = false;
  int64_t latency_microseconds = 0;
  // Bytes per second; 0 is unlimited.
  double download_throughput = 0;
  double upload_throughput = 0;
  friend bool operator==(const NetworkConditions&, const NetworkConditions&) = default;
};

// A session's TLS settings.
struct SslConfig {
  enum Version : uint8_t { kTls12 = 0, kTls13 = 1 };
  Version min_version = kTls12;
  Version max_version = kTls13;
  // Sorted ascending.
  std::vector<uint16_t> disabled_cipher_suites;
};

// HTTP authentication as the network service is configured with it.
struct HttpAuthSettings {
  std::string server_allowlist;
  std::string delegate_allowlist;
  bool negotiate_port = false;
  bool ntlm_v2 = true;
  std::vector<std::string> allowed_schemes;
};

class InProcessNetworkBackend;
class SessionContext;

class SessionNetworkBackend {
 public:
  using DoneCallback = platform::base::OnceClosure;
  using ResolveCallback = platform::base::OnceCallback<void(
      int error, std::optional<std::vector<platform::net::IPEndPoint>> addresses)>;
  // The proxy list in the PAC result form ("DIRECT", "PROXY h:p; DIRECT").
  using ProxyCallback =
      platform::base::OnceCallback<void(int error, std::optional<std::string> proxies)>;
  using SizeCallback = platform::base::OnceCallback<void(int64_t size_or_error)>;
  // Gets the session whose context it serves; null for the system context.
  using Factory =
      platform::base::RepeatingCallback<std::unique_ptr<SessionNetworkBackend>(SessionContext*)>;

  virtual ~SessionNetworkBackend() = default;

  // The in-process default, for the test hooks that read what it kept.
  virtual InProcessNetworkBackend* AsInProcess() { return nullptr; }

  // The backend every new session context (and the system context) gets;
  // an empty factory restores the in-process default.
  static void SetFactory(Factory factory);
  static std::unique_ptr<SessionNetworkBackend> Create(SessionContext* session);

  virtual void SetNetworkConditions(const platform::base::UnguessableToken& id,
                                    const NetworkConditions& conditions) = 0;
  virtual void SetUserAgent(const std::string& user_agent) = 0;
  virtual void SetAcceptLanguage(const std::string& accept_language) = 0;
  virtual void SetSslConfig(const SslConfig& config) = 0;
  // The session's certificate verifier for the live context (an unbound
  // end: the service's own verdict); nothing without a live context.
  virtual void SetCertVerifierClient(
      platform::ipc::PendingRemote<platform::net::CertVerifierClient> client) {}
  // The proxy preference's dictionary (platform/prefs/proxy_config_dictionary.h).
  virtual void SetProxyConfig(const platform::base::Value::Dict& config) = 0;
  // The same, with `done` run once loads and lookups that start after it
  // use the new settings.
  virtual void ApplyProxyConfig(const platform::base::Value::Dict& config, DoneCallback done) {
    SetProxyConfig(config);
    std::move(done).Run();
  }
  virtual void ForceReloadProxyConfig(DoneCallback done) = 0;
  virtual void CloseAllConnections(DoneCallback done) = 0;
  virtual void ComputeHttpCacheSize(SizeCallback done) = 0;
  virtual void ClearHttpCache(DoneCallback done) = 0;
  virtual void ClearHostCache(DoneCallback done) = 0;
  // The credentials the context's loads were answered with: the next
  // challenge asks for a login again.
  virtual void ClearHttpAuthCache(DoneCallback done) = 0;
  virtual void ResolveHost(const std::string& host,
                           std::unique_ptr<platform::net::ResolveHostParameters> parameters,
                           ResolveCallback reply) = 0;
  virtual void LookUpProxy(const platform::base::Url& url, ProxyCallback reply) = 0;
  // `site` keys the sockets (the request is its own first party).
  virtual void Preconnect(const platform::base::Url& origin, int sockets,
                          const std::string& site) = 0;
  // A new pipe to the context's URL loader factory for the browser's own
  // requests; invalid when the context cannot load (the in-process
  // default has no network).
  virtual platform::ipc::PendingRemote<platform::net::URLLoaderFactory> CreateUrlLoaderFactory() {
    return {};
  }
  // The same for a child process's requests under its id (see
  // child_login_routes.h): their challenges go to that child only.
  virtual platform::ipc::PendingRemote<platform::net::URLLoaderFactory> CreateChildUrlLoaderFactory(
      int32_t process_id) {
    return {};
  }
  // A new pipe to a resolver on the context's rules and cache, for a
  // child process; invalid when the context has none.
  virtual platform::ipc::PendingRemote<platform::net::NetworkHostResolver> CreateHostResolver() {
    return {};
  }
};

// The default: keeps every setting, counts the operations, resolves names
// with getaddrinfo on a worker, answers proxy lookups from the stored
// configuration (no PAC runner here: a PAC lookup fails).
class InProcessNetworkBackend : public SessionNetworkBackend {
 public:
  struct PreconnectRecord {
    std::string url;
    int sockets = 0;
    std::string site;
  };

  InProcessNetworkBackend();
  ~InProcessNetworkBackend() override;

  // Test hooks: while held, answers wait; a restart drops every waiting
  // answer unrun, as a network service that went away would.
  static void SetHoldAnswers(bool hold);
  static void RestartAll();

  InProcessNetworkBackend* AsInProcess() override { return this; }

  void SetNetworkConditions(const platform::base::UnguessableToken& id,
                            const NetworkConditions& conditions) override;
  void SetUserAgent(const std::string& user_agent) override;
  void SetAcceptLanguage(const std::string& accept_language) override;
  void SetSslConfig(const SslConfig& config) override;
  void SetProxyConfig(const platform::base::Value::Dict& config) override;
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

  // What it was told.
  const std::map<platform::base::UnguessableToken, NetworkConditions>& conditions() const {
    return conditions_;
  }
  const std::optional<std::string>& user_agent() const { return user_agent_; }
  const std::optional<std::string>& accept_language() const { return accept_language_; }
  const std::optional<SslConfig>& ssl_config() const { return ssl_config_; }
  const platform::base::Value::Dict& proxy_config() const { return proxy_config_; }
  const std::vector<PreconnectRecord>& preconnects() const { return preconnects_; }
  int connections_closed() const { return connections_closed_; }
  int cache_clears() const { return cache_clears_; }
  int host_cache_clears() const { return host_cache_clears_; }
  int auth_cache_clears() const { return auth_cache_clears_; }
  int proxy_reloads() const { return proxy_reloads_; }

  // The proxy list of `url` under `config` in the PAC result form; an
  // error code for what this backend cannot answer.
  static int ProxiesFor(const platform::base::Value::Dict& config,
                        const platform::base::Url& url, std::string* proxies);

 protected:
  // Runs `answer` now, or keeps it while answers are held.
  void Answer(platform::base::OnceClosure answer);
  // Drops every answer owed, unrun.
  virtual void Restart();

 private:

  std::map<platform::base::UnguessableToken, NetworkConditions> conditions_;
  std::optional<std::string> user_agent_;
  std::optional<std::string> accept_language_;
  std::optional<SslConfig> ssl_config_;
  platform::base::Value::Dict proxy_config_;
  std::vector<PreconnectRecord> preconnects_;
  int connections_closed_ = 0;
  int cache_clears_ = 0;
  int host_cache_clears_ = 0;
  int auth_cache_clears_ = 0;
  int proxy_reloads_ = 0;
  std::vector<platform::base::OnceClosure> held_;
  // Lookups on a worker whose answers have not come back: a restart drops
  // them (their late answers find nothing).
  std::map<uint64_t, ResolveCallback> pending_lookups_;
  uint64_t next_lookup_ = 1;
  platform::base::WeakPtrFactory<InProcessNetworkBackend> weak_factory_{this};
};

}  // namespace brivanel
