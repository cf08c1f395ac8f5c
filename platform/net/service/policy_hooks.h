// Where the policy modules of the network (proxy choice, the HTTP cache,
// cross-origin checks, emulated conditions) join a context's loads. Each
// is an interface with the plain default the service uses until a module
// is plugged in: direct connections, no cache, no emulation, and
// cross-origin reads refused unless the server allows them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/file_path.h"
#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/resource_request.h"

namespace platform::net::service {

// Which proxy, if any, carries one request.
struct ProxyChoice {
  enum class Kind { kDirect, kHttp, kHttps };
  Kind kind = Kind::kDirect;
  std::string host;
  uint16_t port = 0;
  // "DIRECT" or "PROXY host:port" / "HTTPS host:port".
  std::string ToPacString() const;
  // The pool's name of the proxy: "" for direct.
  std::string PoolName() const;
};

class ProxyDecider {
 public:
  virtual ~ProxyDecider() = default;
  // The proxies to try for `url`, in order; error -131 when a mandatory
  // script failed.
  using Callback = std::function<void(int error, std::vector<ProxyChoice> choices)>;
  virtual void Resolve(const base::Url& url, Callback callback) = 0;
  virtual void SetConfig(const ProxyConfig& config) = 0;
  // Fetch the settings' script again at the next lookup that needs it.
  virtual void Reload() {}
};

// The proxy settings module's reading of a context's proxy settings:
// fixed servers with their bypass list (names, suffixes, <local>, CIDR
// blocks), the system's from the environment, auto-detect direct. A PAC
// script is not run yet: such a context goes direct, or fails with -131
// when the script is mandatory.
class SettingsProxyDecider : public ProxyDecider {
 public:
  SettingsProxyDecider();
  ~SettingsProxyDecider() override;
  void Resolve(const base::Url& url, Callback callback) override;
  void SetConfig(const ProxyConfig& config) override;

 private:
  struct Settings;
  std::unique_ptr<Settings> settings_;
};

// A stored answer the cache gives instead of the network.
struct CachedResponse {
  std::shared_ptr<HttpResponseHeaders> headers;
  std::string body;
};

// Receives one network answer's body as it streams, for storing.
class CacheWriter {
 public:
  virtual ~CacheWriter() = default;
  virtual void Append(std::string_view bytes) = 0;
  // `complete`: the body arrived whole (else the entry is dropped).
  virtual void Finish(bool complete) = 0;
};

class HttpCacheStage {
 public:
  virtual ~HttpCacheStage() = default;
  // A fresh stored answer for `request`, or nothing (go to the network,
  // with `*validators` added to the request when it has any).
  virtual std::optional<CachedResponse> Lookup(const ResourceRequest& request,
                                               HttpRequestHeaders* validators) = 0;
  // A 304 to a request sent with validators: the stored answer with the
  // new headers merged, or nothing (the 304 goes to the client as it is).
  virtual std::optional<CachedResponse> OnNotModified(const ResourceRequest& request,
                                                      const HttpResponseHeaders& headers) = 0;
  // A network answer that may be stored: a writer for its decoded body,
  // or null.
  virtual std::unique_ptr<CacheWriter> BeginStore(const ResourceRequest& request,
                                                  const HttpResponseHeaders& headers) = 0;
  // Bytes stored, and emptying the store, for the session's size and
  // clearing questions.
  virtual int64_t SizeBytes() const { return 0; }
  virtual void Clear() {}
};

// Cross-origin checks around one load of an untrusted factory.
class CorsStage {
 public:
  virtual ~CorsStage() = default;
  // 0, or the error that refuses the request before anything is sent.
  virtual int CheckRequest(const ResourceRequest& request,
                           const URLLoaderFactoryParams& params) = 0;
  // 0, or the error that refuses the response before the page sees it.
  virtual int CheckResponse(const ResourceRequest& request, const URLLoaderFactoryParams& params,
                            const HttpResponseHeaders& headers) = 0;
};

// The full checks (the CORS module with its preflight cache, one per
// context): a request that needs a preflight sends it first and goes on
// only when its answer allows; every response head, redirects included,
// is checked; a refusal is -2 with the reason for the page's console.
class CorsStageWithPreflight : public CorsStage {
 public:
  // The preflight's answer: a net error, or OK and its head.
  using PreflightDone = std::function<void(int error, std::shared_ptr<HttpResponseHeaders> head)>;
  // Before anything is sent: OK, or the error with `*reason`; when
  // `*preflight` is set, send it first and pass its head to
  // CheckPreflight.
  virtual int Begin(const ResourceRequest& request, const URLLoaderFactoryParams& params,
                    std::optional<ResourceRequest>* preflight, std::string* reason) = 0;
  virtual int CheckPreflight(const ResourceRequest& request, const HttpResponseHeaders& head,
                             std::string* reason) = 0;
  // Each head of a request Begin let through; OK or the error with
  // `*reason`.
  virtual int CheckHead(const ResourceRequest& request, const URLLoaderFactoryParams& params,
                        const HttpResponseHeaders& head, std::string* reason) = 0;
};
std::unique_ptr<CorsStageWithPreflight> CreateCorsStage();

// Until the full checks are joined: a request of CORS mode from another
// origin may read the response only when Access-Control-Allow-Origin
// names its origin (or is "*" without credentials); with web security off
// nothing is checked.
class DefaultCorsStage : public CorsStage {
 public:
  int CheckRequest(const ResourceRequest& request, const URLLoaderFactoryParams& params) override;
  int CheckResponse(const ResourceRequest& request, const URLLoaderFactoryParams& params,
                    const HttpResponseHeaders& headers) override;
};

// Emulated network conditions of a context.
class EmulationStage {
 public:
  virtual ~EmulationStage() = default;
  // 0, or -106 while offline.
  virtual int CheckStart() = 0;
  // Added before the head reaches the loader.
  virtual base::TimeDelta LatencyBeforeHead() = 0;
  // How many of `wanted` body bytes may go now; when 0, `*retry_after`
  // says when to ask again.
  virtual size_t TakeReadBudget(size_t wanted, base::TimeDelta* retry_after) = 0;
  // The same for request-body bytes about to be written.
  virtual size_t TakeWriteBudget(size_t wanted, base::TimeDelta* retry_after) { return wanted; }
};

// The HTTP cache module behind a context: on disk in `folder` (in memory
// when it is empty), at most `max_bytes` (0: its default). Null when the
// folder cannot be made.
std::unique_ptr<HttpCacheStage> CreateHttpCacheStage(const base::FilePath& folder,
                                                     uint64_t max_bytes);

// The modules of one context. A maker set once per process (before the
// service starts) fills those it provides; the rest keep the defaults
// above (and no cache, no emulation).
struct PolicyModules {
  std::unique_ptr<ProxyDecider> proxy;
  std::unique_ptr<HttpCacheStage> cache;
  std::unique_ptr<CorsStage> cors;
  std::unique_ptr<EmulationStage> emulation;
};
using PolicyModulesMaker =
    std::function<void(const NetworkContextParams& params, PolicyModules* modules)>;
// Called on the service thread for each context it makes.
void SetPolicyModulesMaker(PolicyModulesMaker maker);
const PolicyModulesMaker& GetPolicyModulesMaker();

// "scheme://host[:port]" of a URL, the form Origin headers carry.
std::string SerializeOrigin(const base::Url& url);

}  // namespace platform::net::service
