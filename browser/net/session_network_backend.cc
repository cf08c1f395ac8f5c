/*
 * Answers a session's network requests without a network service, and keeps the settings and
 * operation counts it was given so that tests can read them. Operations that owe a reply hand it
 * to Answer, which runs it at once or stores it while the process-wide hold flag is set. Host
 * lookups run on a worker when there is a thread pool, and their replies wait in a map under an id
 * until the result returns. Proxy lookups are worked out from the stored configuration. A set of
 * live backends lets the static hooks release or drop the waiting answers of every backend.
 */
#include "browser/net/session_network_backend.h"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/net/net_errors.h"
#include "platform/prefs/proxy_config_dictionary.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace net = platform::net;
using platform::prefs::ProxyMode;

// Allocated once and never freed, so the slot stays usable during process exit, whatever the order
// of static destruction.
SessionNetworkBackend::Factory& FactorySlot() {
  static auto* factory = new SessionNetworkBackend::Factory();
  return *factory;
}

bool g_hold_answers = false;

std::set<InProcessNetworkBackend*>& LiveBackends() {
  static auto* backends = new std::set<InProcessNetworkBackend*>();
  return *backends;
}

// What a resolver refuses before any lookup: no name, bytes no name has,
// or more than a name can hold.
bool IsLookupableName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  // A zero byte has to be refused here because LookUp passes the name on as a C string, which
  // would end at that byte and look up a shorter name.
  return std::none_of(host.begin(), host.end(), [](unsigned char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\r' || c == '\n';
  });
}

// Starts out as a failure, so LookUp can return early without setting an error.
struct LookupResult {
  int error = net::ERR_NAME_NOT_RESOLVED;
  std::vector<net::IPEndPoint> addresses;
};

// Blocks in the system resolver and touches no backend state, which is what lets it run on a
// worker.
LookupResult LookUp(std::string host, int family) {
  LookupResult result;
  addrinfo hints{};
  hints.ai_family = family;
  // Without a socket type, getaddrinfo may list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || !list) return result;
  for (addrinfo* entry = list; entry; entry = entry->ai_next) {
    std::vector<uint8_t> bytes;
    if (entry->ai_family == AF_INET) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
      const auto* raw = reinterpret_cast<const uint8_t*>(&in->sin_addr);
      bytes.assign(raw, raw + 4);
    } else if (entry->ai_family == AF_INET6) {
      const auto* in6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
      const auto* raw = reinterpret_cast<const uint8_t*>(&in6->sin6_addr);
      bytes.assign(raw, raw + 16);
    } else {
      continue;
    }
    net::IPEndPoint end(net::IPAddress(std::move(bytes)), 0);
    // Drops repeats while keeping the resolver's order of preference.
    if (std::find(result.addresses.begin(), result.addresses.end(), end) == result.addresses.end())
      result.addresses.push_back(std::move(end));
  }
  freeaddrinfo(list);
  // A list with entries of other families only still counts as not resolved.
  result.error = result.addresses.empty() ? net::ERR_NAME_NOT_RESOLVED : net::OK;
  return result;
}

bool IsLocalHost(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == "::1" ||
         host.find('.') == std::string_view::npos;
}

// One bypass entry against a host: `<local>`, `*.suffix` / `.suffix`, or
// the host itself (letter case ignored).
bool Bypasses(std::string_view entry, const std::string& host) {
  if (entry == "<local>") return IsLocalHost(host);
  // "*.Example.com" becomes ".example.com", which matches "a.example.com" by suffix and
  // "example.com" by the second test, but not "notexample.com". Only the entry is lowered here, so
  // the host must arrive in lower case.
  std::string rule = base::ToLowerASCII(entry);
  if (rule.starts_with("*")) rule.erase(0, 1);
  if (rule.starts_with(".")) return host.ends_with(rule) || host == rule.substr(1);
  return host == rule;
}

// "host:port" or "scheme://host:port" as a PAC entry.
std::string PacEntryFor(std::string_view server) {
  std::string_view scheme = "http";
  if (size_t at = server.find("://"); at != std::string_view::npos) {
    scheme = server.substr(0, at);
    server = server.substr(at + 3);
  }
  if (scheme == "direct") return "DIRECT";
  if (scheme == "https") return "HTTPS " + std::string(server);
  return "PROXY " + std::string(server);
}

}  // namespace

// Affects later Create calls only; backends that exist already stay as they are.
void SessionNetworkBackend::SetFactory(Factory factory) { FactorySlot() = std::move(factory); }

std::unique_ptr<SessionNetworkBackend> SessionNetworkBackend::Create(SessionContext* session) {
  if (const Factory& factory = FactorySlot()) return factory.Run(session);
  return std::make_unique<InProcessNetworkBackend>();
}

InProcessNetworkBackend::InProcessNetworkBackend() {
  proxy_config_ = platform::prefs::CreateDirectProxyConfig();
  LiveBackends().insert(this);
}

// Leaves the set so that the static hooks never reach a destroyed backend. Answers still waiting
// are destroyed unrun with the members.
InProcessNetworkBackend::~InProcessNetworkBackend() { LiveBackends().erase(this); }

void InProcessNetworkBackend::SetHoldAnswers(bool hold) {
  // Cleared before the held answers run, so work they start is answered at once instead of being
  // kept again.
  g_hold_answers = hold;
  if (hold) return;
  // Each backend's held answers, in the order they were kept.
  std::vector<base::WeakPtr<InProcessNetworkBackend>> backends;
  // An answer may destroy a backend, which changes the live set, so the loop below walks weak
  // pointers and not the set itself.
  for (InProcessNetworkBackend* backend : LiveBackends())
    backends.push_back(backend->weak_factory_.GetWeakPtr());
  for (const auto& backend : backends) {
    if (!backend) continue;
    // Taken out first, so the list being run stays intact if an answer calls into the backend or
    // destroys it.
    std::vector<base::OnceClosure> held = std::move(backend->held_);
    backend->held_.clear();
    for (base::OnceClosure& answer : held) std::move(answer).Run();
  }
}

void InProcessNetworkBackend::RestartAll() {
  for (InProcessNetworkBackend* backend : LiveBackends()) backend->Restart();
}

void InProcessNetworkBackend::Restart() {
  // Dropping the answers unrun is what a closed pipe looks like to callers;
  // they may start new work from their handlers, so the lists are emptied
  // first.
  std::vector<base::OnceClosure> held = std::move(held_);
  held_.clear();
  // The worker is not stopped; its result later finds no entry under its id and is discarded.
  // Settings and counts survive a restart.
  std::map<uint64_t, ResolveCallback> lookups = std::move(pending_lookups_);
  pending_lookups_.clear();
  held.clear();
  lookups.clear();
}

// When nothing is held, the answer runs before the calling method returns, so callers must be
// ready for their callback inside the call.
void InProcessNetworkBackend::Answer(base::OnceClosure answer) {
  if (g_hold_answers) {
    held_.push_back(std::move(answer));
    return;
  }
  std::move(answer).Run();
}

void InProcessNetworkBackend::SetNetworkConditions(const base::UnguessableToken& id,
                                                   const NetworkConditions& conditions) {
  // Conditions equal to the default mean no emulation, so the map holds only tokens that emulate
  // something.
  if (conditions == NetworkConditions())
    conditions_.erase(id);
  else
    conditions_[id] = conditions;
}

void InProcessNetworkBackend::SetUserAgent(const std::string& user_agent) {
  user_agent_ = user_agent;
}

void InProcessNetworkBackend::SetAcceptLanguage(const std::string& accept_language) {
  accept_language_ = accept_language;
}

void InProcessNetworkBackend::SetSslConfig(const SslConfig& config) { ssl_config_ = config; }

void InProcessNetworkBackend::SetProxyConfig(const base::Value::Dict& config) {
  proxy_config_ = config.Clone();
}

void InProcessNetworkBackend::ForceReloadProxyConfig(DoneCallback done) {
  // Counted before answering, as in the operations below, so the count includes calls whose answer
  // is held or dropped.
  ++proxy_reloads_;
  Answer(std::move(done));
}

void InProcessNetworkBackend::CloseAllConnections(DoneCallback done) {
  ++connections_closed_;
  Answer(std::move(done));
}

void InProcessNetworkBackend::ComputeHttpCacheSize(SizeCallback done) {
  // Nothing is cached without the network service.
  Answer(base::BindOnce([](SizeCallback done) { std::move(done).Run(0); }, std::move(done)));
}

void InProcessNetworkBackend::ClearHttpCache(DoneCallback done) {
  ++cache_clears_;
  Answer(std::move(done));
}

void InProcessNetworkBackend::ClearHostCache(DoneCallback done) {
  ++host_cache_clears_;
  Answer(std::move(done));
}

void InProcessNetworkBackend::ClearHttpAuthCache(DoneCallback done) {
  ++auth_cache_clears_;
  Answer(std::move(done));
}

void InProcessNetworkBackend::ResolveHost(const std::string& host,
                                          std::unique_ptr<net::ResolveHostParameters> parameters,
                                          ResolveCallback reply) {
  if (!IsLookupableName(host)) {
    Answer(base::BindOnce(
        [](ResolveCallback reply) { std::move(reply).Run(net::ERR_NAME_NOT_RESOLVED, std::nullopt); },
        std::move(reply)));
    return;
  }
  int family = AF_UNSPEC;
  // Null parameters or any other query type leave the family open, so both IPv4 and IPv6 addresses
  // may come back.
  if (parameters && parameters->dns_query_type == net::DnsQueryType::kA) family = AF_INET;
  if (parameters && parameters->dns_query_type == net::DnsQueryType::kAAAA) family = AF_INET6;
  const uint64_t id = next_lookup_++;
  // The reply stays here and does not travel with the worker task, so Restart can drop it at once
  // while the lookup is still running.
  pending_lookups_.emplace(id, std::move(reply));
  auto finish = base::BindOnce(
      [](base::WeakPtr<InProcessNetworkBackend> self, uint64_t id, LookupResult result) {
        if (!self) return;
        auto it = self->pending_lookups_.find(id);
        if (it == self->pending_lookups_.end()) return;
        // Moved out and erased before answering, since the reply may start another lookup, restart
        // or destroy the backend.
        ResolveCallback reply = std::move(it->second);
        self->pending_lookups_.erase(it);
        self->Answer(base::BindOnce(
            [](ResolveCallback reply, LookupResult result) {
              if (result.error != net::OK)
                std::move(reply).Run(result.error, std::nullopt);
              else
                std::move(reply).Run(net::OK, std::move(result.addresses));
            },
            std::move(reply), std::move(result)));
      },
      weak_factory_.GetWeakPtr(), id);
  base::ThreadPool* pool = base::ThreadPool::Get();
  // Without a pool the lookup blocks this thread, and the reply can run before ResolveHost
  // returns.
  if (!pool) {
    std::move(finish).Run(LookUp(host, family));
    return;
  }
  pool->PostTaskAndReplyWithResult(base::BindOnce(&LookUp, host, family), std::move(finish));
}

// Writes `proxies` only when it returns OK. Bypass entries are tried before any proxy rule.
int InProcessNetworkBackend::ProxiesFor(const base::Value::Dict& config, const base::Url& url,
                                        std::string* proxies) {
  const std::string* mode = config.FindString(platform::prefs::kProxyModeKey);
  // A missing mode, or one other than fixed servers and PAC, is answered as DIRECT.
  if (!mode || *mode != platform::prefs::ProxyModeName(ProxyMode::kFixedServers)) {
    // No PAC runner without the network service.
    if (mode && *mode == platform::prefs::ProxyModeName(ProxyMode::kPacScript))
      return net::ERR_NOT_IMPLEMENTED;
    *proxies = "DIRECT";
    return net::OK;
  }
  const std::string host = base::ToLowerASCII(url.host());
  if (const std::string* bypass = config.FindString(platform::prefs::kProxyBypassListKey)) {
    for (std::string_view entry :
         base::SplitStringPiece(*bypass, ",;", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
      if (Bypasses(entry, host)) {
        *proxies = "DIRECT";
        return net::OK;
      }
    }
  }
  const std::string* found = config.FindString(platform::prefs::kProxyServerKey);
  const std::string rules = found ? *found : std::string();
  std::string general;
  std::string for_scheme;
  for (std::string_view rule :
       base::SplitStringPiece(rules, ";", base::TRIM_WHITESPACE, base::SPLIT_WANT_NONEMPTY)) {
    size_t equals = rule.find('=');
    if (equals == std::string_view::npos) {
      // With "http=a:1;https=b:2;c:3", an https URL gets "PROXY b:2" and an ftp URL falls back to
      // "PROXY c:3". The first rule of each kind wins, and with no match and no general rule the
      // result is DIRECT.
      if (general.empty()) general = std::string(rule);
    } else if (rule.substr(0, equals) == url.scheme() && for_scheme.empty()) {
      for_scheme = std::string(rule.substr(equals + 1));
    }
  }
  const std::string& server = for_scheme.empty() ? general : for_scheme;
  *proxies = server.empty() ? "DIRECT" : PacEntryFor(server);
  return net::OK;
}

void InProcessNetworkBackend::LookUpProxy(const base::Url& url, ProxyCallback reply) {
  std::string proxies;
  // Worked out now, so a held answer keeps the result of the configuration at the time of the
  // call.
  int error = ProxiesFor(proxy_config_, url, &proxies);
  Answer(base::BindOnce(
      [](ProxyCallback reply, int error, std::string proxies) {
        if (error != net::OK)
          std::move(reply).Run(error, std::nullopt);
        else
          std::move(reply).Run(net::OK, std::move(proxies));
      },
      std::move(reply), error, std::move(proxies)));
}

void InProcessNetworkBackend::Preconnect(const base::Url& origin, int sockets,
                                         const std::string& site) {
  // Only recorded; no socket is opened.
  preconnects_.push_back({origin.possibly_invalid_spec(), sockets, site});
}

}  // namespace brivanel
