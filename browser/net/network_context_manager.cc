/*
 * Builds the browser's own network context and keeps the one manager that holds it. Create makes
 * the manager and at once runs ConfigureNetworkService, which reads the authentication settings
 * from the command line, then puts a new system context in place and gives it the user agent, TLS
 * floor and proxy. The authentication settings stay in the manager and are handed out by
 * auth_settings(), so a list set later through SetDefaultCredentialServers is seen at the next
 * read.
 */
#include "browser/net/network_context_manager.h"

#include "browser/browser_client.h"
#include "browser/browser_process_services.h"
#include "browser/names.h"
#include "browser/net/network_context_names.h"
#include "platform/base/command_line.h"
#include "platform/prefs/pref_service.h"
#include "platform/prefs/pref_store.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {
namespace {

NetworkContextManager* g_manager = nullptr;

}  // namespace

NetworkContextManager* NetworkContextManager::Create(platform::prefs::PrefService* local_state) {
  // A second call returns the manager already made and ignores its argument. The pointer is set
  // before the configuration runs, so Get() already answers during it, while GetContext() is null
  // until the backend has been created there.
  if (!g_manager) {
    g_manager = new NetworkContextManager(local_state);
    g_manager->ConfigureNetworkService();
  }
  return g_manager;
}

NetworkContextManager* NetworkContextManager::Get() { return g_manager; }

void NetworkContextManager::Destroy() {
  // Deleting null is allowed, so this may run twice or without a Create. The system context goes
  // with the manager, which ends pointers taken from GetContext().
  delete g_manager;
  g_manager = nullptr;
}

NetworkContextManager::NetworkContextManager(platform::prefs::PrefService* local_state)
    : local_state_(local_state) {}

NetworkContextManager::~NetworkContextManager() = default;

void NetworkContextManager::ConfigureDefaultContextParams(platform::net::NetworkContextParams*) {
  // Brotli, referrers and the PAC runner are the network service's own
  // defaults; nothing here differs from them yet.
}

std::unique_ptr<platform::net::NetworkContextParams>
NetworkContextManager::CreateBaseContextParams() {
  auto params = std::make_unique<platform::net::NetworkContextParams>();
  ConfigureDefaultContextParams(params.get());
  return params;
}

bool NetworkContextManager::IsLocalStateFlagEnabled() {
  BrowserProcessServices* services = BrowserProcessServices::Get();
  platform::prefs::PrefService* local_state = services ? services->local_state() : nullptr;
  // No services, no local state, no user store, no stored value, or a value that is not a boolean:
  // each of these ends in the false below.
  if (local_state) {
    // Only a value someone set counts, not the preference's default.
    if (const platform::base::Value* value =
            local_state->user_store()
                ? local_state->user_store()->GetValue(kNetworkServiceSandboxPreference)
                : nullptr;
        value && value->is_bool())
      return value->GetBool();
  }
  return false;
}

std::unique_ptr<platform::net::NetworkContextParams>
NetworkContextManager::CreateDefaultContextParams() {
  auto params = CreateBaseContextParams();
  BrowserClient* client = BrowserClient::Get();
  params->user_agent = client ? client->GetUserAgent() : std::string();
  params->http_cache_enabled = false;
  params->in_memory = true;
  return params;
}

SslConfig NetworkContextManager::SystemSslConfig() {
  SslConfig config;
  config.min_version = SslConfig::kTls12;
  return config;
}

HttpAuthSettings NetworkContextManager::AuthSettingsFromCommandLine() {
  const platform::base::CommandLine& command_line =
      *platform::base::CommandLine::ForCurrentProcess();
  HttpAuthSettings settings;
  settings.server_allowlist = command_line.GetSwitchValueASCII(kAuthServerAllowlistSwitch);
  settings.delegate_allowlist = command_line.GetSwitchValueASCII(kAuthDelegateAllowlistSwitch);
  settings.negotiate_port = command_line.HasSwitch(kEnableAuthNegotiatePortSwitch);
  settings.ntlm_v2 = !command_line.HasSwitch(kDisableNtlmV2Switch);
  for (std::string_view scheme : kAllowedAuthSchemes) settings.allowed_schemes.emplace_back(scheme);
  return settings;
}

void NetworkContextManager::ConfigureNetworkService() {
  auth_settings_ = AuthSettingsFromCommandLine();
  // The assignment destroys the previous system context, so a pointer kept from GetContext() does
  // not survive another run.
  system_context_ = SessionNetworkBackend::Create(nullptr);
  std::unique_ptr<platform::net::NetworkContextParams> params = CreateDefaultContextParams();
  system_context_->SetUserAgent(params->user_agent);
  system_context_->SetSslConfig(SystemSslConfig());
  // The system context follows the local state's proxy setting.
  platform::base::Value::Dict proxy = platform::prefs::CreateSystemProxyConfig();
  if (local_state_) {
    // A stored dictionary replaces the system proxy configuration whole; the two are not merged. A
    // missing value, or one of another type, leaves the system configuration in force.
    if (const platform::base::Value* value = local_state_->GetValue(kProxyPreference);
        value && value->is_dict())
      proxy = value->GetDict().Clone();
  }
  system_context_->SetProxyConfig(proxy);
}

void NetworkContextManager::SetDefaultCredentialServers(const std::string& allowlist) {
  const platform::base::CommandLine& command_line =
      *platform::base::CommandLine::ForCurrentProcess();
  // The new list replaces the old one. The delegate allowlist and the allowed schemes are left as
  // they were.
  auth_settings_.server_allowlist = allowlist;
  auth_settings_.negotiate_port = command_line.HasSwitch(kEnableAuthNegotiatePortSwitch);
  auth_settings_.ntlm_v2 = !command_line.HasSwitch(kDisableNtlmV2Switch);
}

}  // namespace brivanel
