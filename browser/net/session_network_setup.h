// The browser side of one session's network context: what the session has
// set (emulated conditions, agent and languages, TLS, proxy) and the
// parameters its context is made from. A keyed service of the session's
// context, made on first request, gone with the context's services.
//
// It is the one place the rest of the browser hands a session's network
// state over: ConfigureContextParams fills the parameter record when the
// network service asks for it; every later change goes through the
// session's SessionNetworkBackend (the network service's context, or the
// in-process default). UI thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/net/session_network_backend.h"
#include "browser/session_cert_verifier.h"
#include "platform/base/file_path.h"
#include "platform/content/keyed_service.h"
#include "platform/net/network_context_params.h"

namespace platform::content {
class BrowserContext;
}

namespace brivanel {

class ProxyResolver;
class SessionContext;

// Where a session stored on disk keeps its network data.
struct SessionNetworkPaths {
  platform::base::FilePath data_directory;
  platform::base::FilePath unsandboxed_data_path;
  bool trigger_migration = false;
  platform::base::FilePath http_cache_directory;
  platform::base::FilePath cookie_file;
  platform::base::FilePath transport_security_file;
  platform::base::FilePath network_state_file;
  platform::base::FilePath trust_token_file;
};

class SessionNetworkSetup : public platform::content::KeyedService {
 public:
  explicit SessionNetworkSetup(SessionContext* context);
  ~SessionNetworkSetup() override;

  // Registers the keyed-service factory (once per process).
  static void EnsureFactoryRegistered();

  // Fills the record the session's network context is made from.
  void ConfigureContextParams(platform::net::NetworkContextParams* params);
  // For a session stored on disk: its network folders and store files.
  std::optional<SessionNetworkPaths> GetPaths() const;

  SessionNetworkBackend* backend() const { return backend_.get(); }
  // The session's proxy lookups, in order (made on first use).
  std::shared_ptr<ProxyResolver> GetProxyResolver();

  void SetNetworkConditions(const platform::base::UnguessableToken& id,
                            const NetworkConditions& conditions);
  const NetworkConditions* GetNetworkConditions(const platform::base::UnguessableToken& id) const;
  // The context keeps the agent; the languages become the header value.
  void SetUserAgent(const std::string& user_agent);
  void SetAcceptLanguages(const std::string& languages);
  // The header value in use: the session's languages, else the
  // application locale's.
  std::string GetAcceptLanguage() const;
  void SetSslConfig(SslConfig config);
  const std::optional<SslConfig>& ssl_config() const { return ssl_config_; }
  // The application's verify procedure, for the live context and every
  // context made later (after a service restart); empty: none.
  void SetCertVerifyProc(CertVerifyProc proc);
  // The proxy preference of the session's in-memory store, pushed to the
  // context: the monitor of that preference.
  // `done`, when given, runs once the context uses the new settings.
  void OnProxyPreferenceChanged(SessionNetworkBackend::DoneCallback done = {});
  // The proxy configuration in force (the store's, else the system's).
  platform::base::Value::Dict GetProxyConfig() const;

  // KeyedService:
  void Shutdown() override;

 private:
  SessionContext* context_;
  std::unique_ptr<SessionNetworkBackend> backend_;
  std::shared_ptr<ProxyResolver> proxy_resolver_;
  std::map<platform::base::UnguessableToken, NetworkConditions> conditions_;
  // The id conditions were last set under: the context follows that call
  // alone (a new context starts from it).
  std::optional<platform::base::UnguessableToken> last_conditions_id_;
  std::optional<std::string> accept_language_;
  std::optional<SslConfig> ssl_config_;
  CertVerifyProc cert_verify_proc_;
};

// The network set-up of a session context, made when it has none yet;
// null for a context that is not live.
SessionNetworkSetup* GetSessionNetworkSetup(platform::content::BrowserContext* context);

// "fr,en" -> "fr,en;q=0.9": each language after the first a tenth less,
// never below 0.1.
std::string BuildAcceptLanguageHeader(const std::string& languages);

}  // namespace brivanel
