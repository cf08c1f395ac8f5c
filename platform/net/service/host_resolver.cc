/*
 * Turns host names into IP addresses, trying in turn literals, the cache, the mapping rules and
 * the system's resolver through asio. Answers found without a lookup are posted to the io_context,
 * so the callback does not run inside Resolve. Lookup results and rule answers are cached under
 * the lowercased name for kCacheLifetime. Pending handlers share the alive_ flag, and once the
 * resolver is destroyed they drop their answer without calling back.
 */
#include "platform/net/service/net_log.h"
#include "platform/net/service/host_resolver.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>

#include "platform/base/strings.h"
#include "platform/net/net_errors.h"

namespace platform::net::service {

namespace {
constexpr size_t kMaxHostNameLength = 253;

std::string Lower(std::string_view text) { return base::ToLowerASCII(text); }

IPAddress FromAsio(const boost::asio::ip::address& address) {
  if (address.is_v4()) {
    auto bytes = address.to_v4().to_bytes();
    return IPAddress(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  }
  auto bytes = address.to_v6().to_bytes();
  return IPAddress(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
}  // namespace

// Reads comma-separated entries of the form "MAP name address" and skips malformed ones. For a
// repeated exact name the last entry wins; among overlapping wildcards the first added does.
void HostRules::AddRules(std::string_view text) {
  for (const std::string& entry :
       base::SplitString(text, ",", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    std::vector<std::string> words =
        base::SplitString(entry, " \t", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY);
    if (words.size() != 3 || Lower(words[0]) != "map") continue;
    std::optional<IPAddress> address = IPAddress::FromString(words[2]);
    if (!address) continue;
    std::string name = Lower(words[1]);
    if (base::StartsWith(name, "*.")) {
      // Only the star is cut off: "*.example.com" is kept as ".example.com", and the leading dot
      // stops "badexample.com" from matching.
      suffixes_.emplace_back(name.substr(1), *address);
    } else {
      exact_[name] = *address;
    }
  }
}

// An exact name goes before any wildcard. The pointer refers into the rules' own storage, so copy
// the address before rules are added.
const IPAddress* HostRules::Find(const std::string& host) const {
  if (auto it = exact_.find(host); it != exact_.end()) return &it->second;
  for (const auto& [suffix, address] : suffixes_) {
    // Something must stand before the suffix: "a.example.com" (13 characters) matches
    // ".example.com" (12), but "example.com" does not.
    if (host.size() > suffix.size() && base::EndsWith(host, suffix)) return &address;
  }
  return nullptr;
}

bool IsResolvableHostName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostNameLength) return false;
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    // Rejects control characters, including an embedded NUL, as well as space and DEL. Bytes above
    // 0x7f pass.
    if (byte <= 0x20 || byte == 0x7f) return false;
  }
  return true;
}

HostResolver::HostResolver(boost::asio::io_context& io, std::shared_ptr<const HostRules> rules)
    : io_(io), rules_(std::move(rules)) {}

// Handlers hold their own reference to the flag, so they can still read it after the resolver is
// gone.
HostResolver::~HostResolver() { *alive_ = false; }

void HostResolver::Resolve(std::string host, bool allow_cache, Callback callback) {
  NetLog* log = NetLog::Get();
  if (log->IsCapturing()) {
    const NetLogSource source = log->NewSource(NetLogSourceType::kHostResolverJob);
    log->AddEntry(NetLogEventType::kHostResolverJob, source, NetLogPhase::kBegin,
                  [&](NetLogCaptureMode) {
                    base::Value::Dict params;
                    params.Set("host", host);
                    return params;
                  });
    // The wrapper logs the end under the same source as the beginning, then passes the answer on.
    // It is installed only if capturing was on when the request began.
    callback = [source, callback = std::move(callback)](int error,
                                                        std::vector<IPAddress> addresses) {
      NetLog::Get()->AddEntry(NetLogEventType::kHostResolverJob, source, NetLogPhase::kEnd,
                              [&](NetLogCaptureMode) {
                                base::Value::Dict params;
                                if (error != OK) {
                                  params.Set("net_error", error);
                                } else {
                                  base::Value::List list;
                                  for (const IPAddress& a : addresses) list.Append(a.ToString());
                                  params.Set("address_list", std::move(list));
                                }
                                return params;
                              });
      callback(error, std::move(addresses));
    };
  }
  auto answer_later = [this](Callback callback, int error, std::vector<IPAddress> addresses) {
    boost::asio::post(io_, [alive = alive_, callback = std::move(callback), error,
                            addresses = std::move(addresses)]() mutable {
      if (*alive) callback(error, std::move(addresses));
    });
  };
  if (!IsResolvableHostName(host)) return answer_later(std::move(callback), ERR_NAME_NOT_RESOLVED, {});
  // An IPv6 literal may come bracketed from a URL.
  std::string name = Lower(host);
  // "[::1]" becomes "::1", which the literal parser below accepts.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') name = name.substr(1, name.size() - 2);
  if (std::optional<IPAddress> literal = IPAddress::FromString(name))
    return answer_later(std::move(callback), OK, {*literal});
  const auto now = std::chrono::steady_clock::now();
  if (auto it = cache_.find(name); it != cache_.end()) {
    if (allow_cache && it->second.expiry > now)
      return answer_later(std::move(callback), OK, it->second.addresses);
    // A fresh entry bypassed because `allow_cache` is false stays for other callers until a new
    // answer replaces it; only an expired one is removed.
    if (it->second.expiry <= now) cache_.erase(it);
  }
  // A rule's answer is cached like a looked-up one: a rule changed later
  // holds once the cache entry expires or the cache is cleared.
  if (rules_) {
    if (const IPAddress* mapped = rules_->Find(name)) {
      cache_[name] = Entry{{*mapped}, now + kCacheLifetime};
      return answer_later(std::move(callback), OK, {*mapped});
    }
  }
  // The handler holds this pointer too, since destroying an asio resolver cancels its lookup.
  auto resolver = std::make_shared<boost::asio::ip::tcp::resolver>(io_);
  // The service is left empty because only the addresses are used, not the ports.
  resolver->async_resolve(
      name, "",
      [this, alive = alive_, resolver, name, callback = std::move(callback)](
          const boost::system::error_code& error,
          boost::asio::ip::tcp::resolver::results_type results) {
        if (!*alive) return;
        std::vector<IPAddress> addresses;
        if (!error) {
          for (const auto& entry : results) {
            IPAddress address = FromAsio(entry.endpoint().address());
            // Repeated addresses are dropped, keeping the order in which the system returned them.
            bool seen = false;
            for (const IPAddress& a : addresses) seen = seen || a == address;
            if (!seen) addresses.push_back(std::move(address));
          }
        }
        // Failures are not cached, so the next request for the name looks it up again.
        if (addresses.empty()) return callback(ERR_NAME_NOT_RESOLVED, {});
        // The lifetime counts from the answer, not from the request, so a slow lookup does not
        // shorten it.
        cache_[name] = Entry{addresses, std::chrono::steady_clock::now() + kCacheLifetime};
        // The cache took its copy above, so the list can be moved. The callback comes last:
        // nothing here touches the resolver after it, even if it destroys it.
        callback(OK, std::move(addresses));
      });
}

}  // namespace platform::net::service
