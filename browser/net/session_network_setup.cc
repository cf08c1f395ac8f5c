/*
 * Holds one session's network settings and delivers them by two routes. A setter records the new
 * value and pushes it through the backend to the running context; ConfigureContextParams copies
 * the recorded values into the parameters of a context still to be made. A setting pushed but not
 * recorded would be lost with the context that had it. Languages and proxy have fallbacks, worked
 * out on request. Callers reach the object through GetSessionNetworkSetup.
 */
#include "browser/net/session_network_setup.h"

#include "browser/browser_client.h"
#include "browser/client_certificate_observer.h"
#include "browser/browser_process_services.h"
#include "browser/names.h"
#include "browser/net/network_context_manager.h"
#include "browser/net/network_context_names.h"
#include "browser/net/proxy_resolver.h"
#include "browser/net/service_network_backend.h"
#include "browser/session_context.h"
#include "common/fuses.h"
#include "platform/base/path_service.h"
#include "platform/base/strings.h"
#include "platform/content/content_paths.h"
#include "platform/os_crypt/os_crypt.h"
#include "platform/prefs/pref_store.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {

namespace base = platform::base;

// Members are initialised before the body runs, so accept_language_ is still unset here and
// GetAcceptLanguage falls back to the application's locale. The context must not be null: it is
// dereferenced at once.
SessionNetworkSetup::SessionNetworkSetup(SessionContext* context)
    : context_(context), backend_(SessionNetworkBackend::Create(context)) {
  // What the session starts with: the context's agent, the application's
  // languages, the proxy its store holds.
  backend_->SetUserAgent(context_->GetUserAgent());
  backend_->SetAcceptLanguage(GetAcceptLanguage());
  backend_->SetProxyConfig(GetProxyConfig());
}

SessionNetworkSetup::~SessionNetworkSetup() = default;

void SessionNetworkSetup::EnsureFactoryRegistered() {
  // A function-local static is initialised once, so the lambda registers on the first call and
  // later calls do nothing.
  static const bool registered = [] {
    platform::content::KeyedServiceRegistry::GetInstance()->RegisterFactory(
        kSessionNetworkSetupServiceName,
        base::BindRepeating([](platform::content::BrowserContext* context)
                                -> std::unique_ptr<platform::content::KeyedService> {
          // Every browser context of this runtime is a session context.
          return std::make_unique<SessionNetworkSetup>(static_cast<SessionContext*>(context));
        }));
    return true;
  }();
  (void)registered;
}

void SessionNetworkSetup::Shutdown() {
  // Queued proxy lookups are answered (rejected) by the resolver itself.
  proxy_resolver_.reset();
}

// Gives nothing for a null context or an in-memory session. The directories are built from the
// session's folder; the four store files are names taken from constants and are not joined to it.
std::optional<SessionNetworkPaths> SessionNetworkSetup::GetPaths() const {
  if (!context_ || context_->IsInMemory()) return std::nullopt;
  const base::FilePath path = context_->GetPath();
  SessionNetworkPaths paths;
  paths.data_directory = path.Append(kNetworkDataFolderName);
  paths.unsandboxed_data_path = path;
  paths.trigger_migration = NetworkContextManager::IsLocalStateFlagEnabled();
  paths.http_cache_directory = path.Append(kHttpCacheFolderName);
  paths.cookie_file = base::FilePath(kCookieStoreFileName);
  paths.transport_security_file = base::FilePath(kTransportSecurityFileName);
  paths.network_state_file = base::FilePath(kNetworkStateFileName);
  paths.trust_token_file = base::FilePath(kTrustTokenFileName);
  return paths;
}

void SessionNetworkSetup::ConfigureContextParams(platform::net::NetworkContextParams* params) {
  // Defaults go in first, so that the session's values below replace them.
  NetworkContextManager::ConfigureDefaultContextParams(params);
  params->in_memory = context_->IsInMemory();
  params->file_path = context_->GetPath();
  params->user_agent = context_->GetUserAgent();
  params->accept_language = GetAcceptLanguage();
  params->http_cache_enabled = context_->use_cache();
  // Only a session on disk has a cache of a given size; the cookie
  // encryption flag is for stores on disk too.
  params->http_cache_max_size = context_->IsInMemory() ? 0 : context_->cache_size();
  params->enable_encrypted_cookies = !context_->IsInMemory() && IsCookieEncryptionEnabled();
  if (params->enable_encrypted_cookies) {
    // The service runs in this process: its cookie store seals with the
    // process's key, kept in the user-data folder (fixed by now: sessions
    // get contexts once the application is ready).
    base::FilePath user_data;
    if (base::PathService::Get(platform::content::DIR_USER_DATA, &user_data))
      platform::os_crypt::SetKeyFolder(user_data);
  }
  // For an in-memory session GetPaths gives nothing, and file_paths stays as the defaults left it.
  if (std::optional<SessionNetworkPaths> paths = GetPaths()) {
    platform::net::NetworkContextFilePaths files;
    files.data_directory = paths->data_directory;
    files.unsandboxed_data_path = paths->unsandboxed_data_path;
    files.trigger_migration = paths->trigger_migration;
    files.http_cache_directory = paths->http_cache_directory;
    files.cookie_database_name = paths->cookie_file.value();
    files.trust_token_database_name = paths->trust_token_file.value();
    files.reporting_and_nel_store_database_name = paths->network_state_file.value();
    files.transport_security_persister_file_name = paths->transport_security_file.value();
    params->file_paths = std::move(files);
  }
  // A new context (the first, or one made again after the network service
  // restarted) starts from the session's settings, as the old one had
  // them: they travel in its parameters, not as later messages.
  params->initial_ssl_config = ServiceNetworkBackend::ToServiceSslConfig(
      ssl_config_ ? *ssl_config_ : SslConfig());
  params->initial_proxy_config = ServiceNetworkBackend::ToServiceProxyConfig(GetProxyConfig());
  if (cert_verify_proc_) params->cert_verifier_client = SessionCertVerifier::Create(cert_verify_proc_);
  params->client_certificate_observer = SessionClientCertificateObserver::Create();
  // The emulated conditions too, as the session last set them.
  if (last_conditions_id_) {
    // The lookup misses when the last call reset its id. Example: conditions are set for A, then
    // defaults for B; the map still holds A, but the last id is B, so nothing is added here.
    if (auto it = conditions_.find(*last_conditions_id_); it != conditions_.end()) {
      params->initial_network_conditions.emplace_back(
          it->first, ServiceNetworkBackend::ToServiceConditions(it->second));
    }
  }
}

std::shared_ptr<ProxyResolver> SessionNetworkSetup::GetProxyResolver() {
  if (!proxy_resolver_) {
    proxy_resolver_ = std::make_shared<ProxyResolver>(base::BindRepeating(
        [](SessionNetworkSetup* setup) { return setup->backend(); }, base::Unretained(this)));
  }
  return proxy_resolver_;
}

void SessionNetworkSetup::SetNetworkConditions(const base::UnguessableToken& id,
                                               const NetworkConditions& conditions) {
  // Default conditions mean no emulation, so the map holds only ids with something to emulate.
  if (conditions == NetworkConditions())
    conditions_.erase(id);
  else
    conditions_[id] = conditions;
  // Recorded for a reset too, since ConfigureContextParams must follow the latest call and not an
  // older id.
  last_conditions_id_ = id;
  backend_->SetNetworkConditions(id, conditions);
}

const NetworkConditions* SessionNetworkSetup::GetNetworkConditions(
    const base::UnguessableToken& id) const {
  // The pointer refers to the map's own entry: it is good at most until that id is reset, and a
  // later call for the same id changes what it shows.
  auto it = conditions_.find(id);
  return it == conditions_.end() ? nullptr : &it->second;
}

void SessionNetworkSetup::SetUserAgent(const std::string& user_agent) {
  // This class keeps no copy of the agent; ConfigureContextParams reads it back from the context.
  context_->SetUserAgent(user_agent);
  backend_->SetUserAgent(user_agent);
}

void SessionNetworkSetup::SetAcceptLanguages(const std::string& languages) {
  // An empty list gives an empty header that still counts as set, so the locale is no longer used.
  accept_language_ = BuildAcceptLanguageHeader(languages);
  backend_->SetAcceptLanguage(*accept_language_);
}

std::string SessionNetworkSetup::GetAcceptLanguage() const {
  if (accept_language_) return *accept_language_;
  BrowserClient* client = BrowserClient::Get();
  return client ? BuildAcceptLanguageHeader(client->GetApplicationLocale()) : std::string();
}

void SessionNetworkSetup::SetCertVerifyProc(CertVerifyProc proc) {
  cert_verify_proc_ = std::move(proc);
  // The member is tested because `proc` has been moved from. An empty procedure sends a
  // default-constructed remote in place of a verifier.
  backend_->SetCertVerifierClient(cert_verify_proc_ ? SessionCertVerifier::Create(cert_verify_proc_)
                                                    : platform::net::PendingRemote<platform::net::CertVerifierClient>());
}

void SessionNetworkSetup::SetSslConfig(SslConfig config) {
  ssl_config_ = std::move(config);
  backend_->SetSslConfig(*ssl_config_);
}

base::Value::Dict SessionNetworkSetup::GetProxyConfig() const {
  if (platform::prefs::InMemoryPrefStore* store = context_ ? context_->in_memory_pref_store() : nullptr) {
    // A value that is not a dictionary counts as unset. The clone keeps callers from changing the
    // store's own copy.
    if (const base::Value* value = store->GetValue(kProxyPreference); value && value->is_dict())
      return value->GetDict().Clone();
  }
  // Unset, a session follows the system's proxy, as the browser does.
  return platform::prefs::CreateSystemProxyConfig();
}

void SessionNetworkSetup::OnProxyPreferenceChanged(SessionNetworkBackend::DoneCallback done) {
  // Both branches read the configuration at the time of the call; ApplyProxyConfig is used only
  // when someone waits for the result.
  if (done)
    backend_->ApplyProxyConfig(GetProxyConfig(), std::move(done));
  else
    backend_->SetProxyConfig(GetProxyConfig());
}

SessionNetworkSetup* GetSessionNetworkSetup(platform::content::BrowserContext* context) {
  if (!context) return nullptr;
  // The factory has to be registered before the lookup, which creates the service when the context
  // has none.
  SessionNetworkSetup::EnsureFactoryRegistered();
  return static_cast<SessionNetworkSetup*>(
      platform::content::KeyedServiceRegistry::GetInstance()->GetServiceForContext(
          context, kSessionNetworkSetupServiceName, /*create=*/true));
}

// Blank entries are dropped and spaces trimmed. Example: "de, fr,,it" gives
// "de,fr;q=0.9,it;q=0.8": quality is 10 for "de", which gets no suffix, then 9 and 8.
std::string BuildAcceptLanguageHeader(const std::string& languages) {
  std::string header;
  int quality = 10;
  for (std::string_view language :
       base::SplitStringPiece(languages, ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    if (!header.empty()) header += ',';
    header += language;
    if (quality < 10) header += base::StringPrintf(";q=0.%d", quality);
    // Stops at 1, which the tenth language reaches and later ones share; in HTTP a quality of 0
    // would mean not acceptable.
    if (quality > 1) --quality;
  }
  return header;
}

}  // namespace brivanel
