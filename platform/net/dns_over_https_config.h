// The process-wide configuration of the network service's own resolver:
// whether its built-in DNS client may be used, the secure-DNS mode and
// the DNS-over-HTTPS servers, and whether records beyond A and AAAA may
// be asked for. The service keeps what it is given; names are still
// answered by its rules, its cache and the system's resolver (no query
// leaves through DNS over HTTPS).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

enum class SecureDnsMode : uint8_t { kOff = 0, kAutomatic = 1, kSecure = 2 };

// One server: its URI template (RFC 8484) and whether queries go as POST
// bodies (a template without the "dns" variable) or GET parameters.
struct DnsOverHttpsServerConfig {
  std::string server_template;
  bool use_post = false;
  friend bool operator==(const DnsOverHttpsServerConfig&, const DnsOverHttpsServerConfig&) = default;
};

// A server template: an https URL with a host, optionally holding the
// one expression "{?dns}" (in its query part); no other braces, no
// whitespace or control characters. Nothing for anything else.
std::optional<DnsOverHttpsServerConfig> ParseDnsOverHttpsServerTemplate(std::string_view text);

struct StubResolverConfig {
  bool insecure_dns_client_enabled = true;
  SecureDnsMode secure_dns_mode = SecureDnsMode::kOff;
  std::vector<DnsOverHttpsServerConfig> dns_over_https_servers;
  bool additional_dns_types_enabled = true;
  friend bool operator==(const StubResolverConfig&, const StubResolverConfig&) = default;
};

}  // namespace platform::net
