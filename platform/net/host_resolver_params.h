// Options of one host-name resolution.
#pragma once

#include <cstdint>

namespace platform::net {

enum class DnsQueryType : uint8_t { kUnspecified = 0, kA = 1, kAAAA = 2 };
enum class HostResolverSource : int32_t {
  kAny = 0, kSystem = 1, kDns = 2, kMulticastDns = 3, kLocalOnly = 4,
};
enum class ResolveCacheUsage : int32_t { kAllowed = 0, kStaleAllowed = 1, kDisallowed = 2 };
enum class SecureDnsPolicy : int32_t { kAllow = 0, kDisable = 1, kBootstrap = 2 };

struct ResolveHostParameters {
  DnsQueryType dns_query_type = DnsQueryType::kUnspecified;
  HostResolverSource source = HostResolverSource::kAny;
  ResolveCacheUsage cache_usage = ResolveCacheUsage::kAllowed;
  SecureDnsPolicy secure_dns_policy = SecureDnsPolicy::kAllow;
  // Whether a lookup may also return aliases of the name.
  bool include_canonical_name = false;
  bool loopback_only = false;
};

}  // namespace platform::net
