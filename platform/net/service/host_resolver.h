// Host names to addresses for one network context: a 60-second cache of
// earlier answers first, then the service's rules ("MAP name address",
// from the command line and the test hooks), then the system's resolver
// (getaddrinfo on Asio's resolver thread, so the service thread never
// blocks on it).
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/ip_endpoint.h"

namespace platform::net::service {

// Names answered without a lookup. Shared by every context of a service.
class HostRules {
 public:
  // Adds the rules of a "MAP name address, MAP name2 address2" text;
  // entries that are not of that form are skipped. A name "*.suffix"
  // matches every name under the suffix.
  void AddRules(std::string_view text);
  // The mapped address of `host` (lower case), if any.
  const IPAddress* Find(const std::string& host) const;

 private:
  std::map<std::string, IPAddress> exact_;
  std::vector<std::pair<std::string, IPAddress>> suffixes_;
};

// What a name may be before anything looks it up: not empty, at most 253
// bytes, no NUL, whitespace or other control characters.
bool IsResolvableHostName(std::string_view host);

class HostResolver {
 public:
  using Callback = std::function<void(int error, std::vector<IPAddress> addresses)>;
  static constexpr std::chrono::seconds kCacheLifetime{60};

  HostResolver(boost::asio::io_context& io, std::shared_ptr<const HostRules> rules);
  ~HostResolver();

  // `callback` runs later, on the service thread, unless the resolver is
  // destroyed first. Bad names fail with -105, unknown ones with -105 too.
  void Resolve(std::string host, bool allow_cache, Callback callback);
  void ClearCache() { cache_.clear(); }

 private:
  struct Entry {
    std::vector<IPAddress> addresses;
    std::chrono::steady_clock::time_point expiry;
  };

  boost::asio::io_context& io_;
  std::shared_ptr<const HostRules> rules_;
  std::map<std::string, Entry> cache_;
  // Answers arriving after the resolver is gone are dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace platform::net::service
