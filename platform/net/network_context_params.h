// What the network service is told when it makes the network context of
// one session: where the context keeps its data and how it answers. The
// embedder fills it (ContentBrowserClient::ConfigureNetworkContext); it
// crosses to the service in NetworkService::CreateNetworkContext
// (network_interfaces.h), so every field here is encoded there too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/unguessable_token.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::net {

class SslConfigClient;
class ProxyConfigClient;
class CertVerifierClient;
class ClientCertificateObserver;

// TLS protocol versions as they appear on the wire.
inline constexpr uint16_t kTlsVersion12 = 0x0303;
inline constexpr uint16_t kTlsVersion13 = 0x0304;

// The TLS settings of a context. The service never goes below TLS 1.2.
struct SslConfig {
  uint16_t version_min = kTlsVersion12;
  uint16_t version_max = kTlsVersion13;
  // IANA cipher-suite numbers (0x009c = TLS_RSA_WITH_AES_128_GCM_SHA256)
  // the context must not offer.
  std::vector<uint16_t> disabled_cipher_suites;
};

// How a context picks the proxy of each request.
struct ProxyConfig {
  enum class Mode : int32_t {
    kDirect = 0,
    kAutoDetect = 1,  // No discovery protocol here: as direct.
    kPacScript = 2,
    kFixedServers = 3,
    kSystem = 4,  // http_proxy, https_proxy and no_proxy of the environment.
  };
  Mode mode = Mode::kDirect;
  // kPacScript: where the script is fetched from (fetched direct); a
  // failure goes direct unless `pac_mandatory`.
  std::string pac_url;
  bool pac_mandatory = false;
  // kFixedServers: "[scheme=]host:port;..." and the bypass list
  // ("<local>", suffixes, CIDR blocks), comma or semicolon separated.
  std::string proxy_rules;
  std::string bypass_rules;
};

// Emulated conditions of one session's loads. A message whose latency is
// negative or whose throughputs are not finite and 0 or more does not
// decode. All zero: not emulated.
struct NetworkConditionsParams {
  bool offline = false;
  int64_t latency_microseconds = 0;
  // Bytes per second; 0: not limited.
  double download_throughput = 0;
  double upload_throughput = 0;
};

// Where a context on disk keeps its files. Absent for a context in memory.
struct NetworkContextFilePaths {
  // The network's own sub-folder of the session folder.
  base::FilePath data_directory;
  // The session folder itself.
  base::FilePath unsandboxed_data_path;
  // Move older network data into `data_directory`.
  bool trigger_migration = false;
  base::FilePath http_cache_directory;
  // Names relative to `data_directory`.
  std::string cookie_database_name;
  std::string trust_token_database_name;
  std::string reporting_and_nel_store_database_name;
  std::string transport_security_persister_file_name;
};

// One pattern of a cross-origin access list: scheme, host (a suffix of
// subdomains too when `allow_subdomains`) and port (0: any).
struct CorsOriginPattern {
  std::string protocol;
  std::string domain;
  uint16_t port = 0;
  bool allow_subdomains = false;
};

// What pages of `source_origin` may read cross-origin without the server's
// consent, and what they may not even with it.
struct CorsOriginAccessPatterns {
  std::string source_origin;
  std::vector<CorsOriginPattern> allow_patterns;
  std::vector<CorsOriginPattern> block_patterns;
};

struct NetworkContextParams {
  NetworkContextParams() = default;
  NetworkContextParams(NetworkContextParams&&) noexcept = default;
  NetworkContextParams& operator=(NetworkContextParams&&) noexcept = default;

  // The context's data folder (cookies, cache and the like live under it).
  base::FilePath file_path;
  // Nothing is written to disk.
  bool in_memory = false;
  // Sent as User-Agent and Accept-Language unless a request sets its own.
  std::string user_agent;
  std::string accept_language;
  // Content codings offered and decoded besides gzip and deflate.
  bool enable_brotli = true;
  bool enable_zstd = false;  // Not supported; kept off.
  bool enable_referrers = true;
  bool http_cache_enabled = true;
  // In bytes; 0: the service's own default.
  int64_t http_cache_max_size = 0;
  // Cookies are stored encrypted.
  bool enable_encrypted_cookies = false;
  bool restore_old_session_cookies = false;
  bool persist_session_cookies = false;

  // Absent: the service's defaults (TLS 1.2 to 1.3, every suite).
  std::optional<SslConfig> initial_ssl_config;
  // Through which the session pushes later TLS changes.
  ipc::PendingReceiver<SslConfigClient> ssl_config_client_receiver;
  // Absent: direct.
  std::optional<ProxyConfig> initial_proxy_config;
  ipc::PendingReceiver<ProxyConfigClient> proxy_config_client_receiver;

  // Absent for a context in memory.
  std::optional<NetworkContextFilePaths> file_paths;

  std::vector<CorsOriginAccessPatterns> cors_origin_access_list;

  // The emulated conditions the context starts with, by session emulation
  // id, in the order set (a context made again after the service
  // restarted keeps emulating what its session asked for).
  std::vector<std::pair<base::UnguessableToken, NetworkConditionsParams>> initial_network_conditions;

  // Asked after the service's own checks of every server certificate;
  // unbound: only the service's checks.
  ipc::PendingRemote<CertVerifierClient> cert_verifier_client;
  // Asked which client identity goes to a server that asks for one;
  // unbound: none ever does.
  ipc::PendingRemote<ClientCertificateObserver> client_certificate_observer;
};

}  // namespace platform::net
