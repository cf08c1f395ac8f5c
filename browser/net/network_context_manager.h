// The browser process's own network context and the network service's
// process-wide configuration. One per browser process, owned by the
// browser-process services: it makes the parameters of the system context
// (which serves the requests the browser makes on its own behalf: no
// cache, TLS 1.2 at least), configures the service each time it starts
// (the HTTP-authentication settings), and fills what every context shares.
// UI thread.
#pragma once

#include <memory>
#include <string>

#include "browser/net/session_network_backend.h"
#include "platform/net/network_context_params.h"

namespace platform::prefs {
class PrefService;
}

namespace brivanel {

class NetworkContextManager {
 public:
  static NetworkContextManager* Create(platform::prefs::PrefService* local_state);
  // Null before Create and after Destroy.
  static NetworkContextManager* Get();
  static void Destroy();

  // What every network context shares.
  static void ConfigureDefaultContextParams(platform::net::NetworkContextParams* params);
  static std::unique_ptr<platform::net::NetworkContextParams> CreateBaseContextParams();
  // Whether the network service runs sandboxed: the local state's setting
  // when it was set, else the platform's default (off here).
  static bool IsLocalStateFlagEnabled();

  // The system context's parameters and its TLS settings.
  std::unique_ptr<platform::net::NetworkContextParams> CreateDefaultContextParams();
  static SslConfig SystemSslConfig();

  // Run each time the network service starts: the authentication settings
  // from the command line, and a new system context.
  void ConfigureNetworkService();

  // The system context; never null while the manager lives.
  SessionNetworkBackend* GetContext() const { return system_context_.get(); }

  const HttpAuthSettings& auth_settings() const { return auth_settings_; }
  // Replaces the servers allowed default credentials, for every session.
  void SetDefaultCredentialServers(const std::string& allowlist);

  ~NetworkContextManager();

 private:
  explicit NetworkContextManager(platform::prefs::PrefService* local_state);
  static HttpAuthSettings AuthSettingsFromCommandLine();

  platform::prefs::PrefService* local_state_;
  std::unique_ptr<SessionNetworkBackend> system_context_;
  HttpAuthSettings auth_settings_;
};

}  // namespace brivanel
