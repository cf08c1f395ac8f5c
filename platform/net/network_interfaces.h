// The network service's interfaces, beside the loader interfaces of
// url_loader_interfaces.h and built the same way (a Proxy that encodes, a
// Stub that decodes, checks and dispatches; a message that does not decode
// exactly closes its pipe):
//
//   NetworkService      one per browser process: makes network contexts.
//   NetworkContext      one per storage partition: loader factories, host
//                       resolution, proxy lookup, sockets, agent texts.
//   ResolveHostClient   hears one host resolution.
//   ProxyLookupClient   hears one proxy lookup.
//   SslConfigClient     a session pushes TLS settings to its context.
//   ProxyConfigClient   a session pushes proxy settings to its context.
//   NetworkHostResolver host resolution alone, on a context's rules and
//                       cache: what a child process is granted.
//   NetworkObserver     the embedder's answers for a context's loads: the
//                       credentials for a server's or proxy's challenge.
//   CertVerifierClient  the application's say on a server certificate,
//                       asked after the service's own checks passed or
//                       failed; an unanswered or unknown answer never
//                       accepts.
//   CookieManager       the cookie store of one context (reached through
//                       NetworkContext::GetCookieManager).
//   CookieChangeListener hears every change of a context's cookie store.
//
// Later messages get the next ordinal of their interface.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/unguessable_token.h"
#include "platform/base/url.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/auth_challenge_info.h"
#include "platform/net/cookies/cookie_types.h"
#include "platform/net/dns_over_https_config.h"
#include "platform/net/host_resolver_params.h"
#include "platform/net/ip_endpoint.h"
#include "platform/net/net_log_exporter.h"
#include "platform/net/network_context_params.h"
#include "platform/net/url_loader_interfaces.h"
#include "platform/net/websocket_interfaces.h"

namespace platform::net {

// What a loader factory of a context may do for whoever holds it. A
// renderer's factory is locked to its frame's origin: a request naming
// another initiator is refused (-2).
struct URLLoaderFactoryParams {
  // The origin text ("https://a.test:8443") every request must name as its
  // initiator; absent for the browser's own (trusted) factories.
  std::optional<std::string> request_initiator_origin_lock;
  // The browser's own factory: requests are taken as they come.
  bool is_trusted = false;
  // Web security off for the frame: no cross-origin checks.
  bool disable_web_security = false;
  // The child process the factory serves; 0 for the browser.
  int32_t process_id = 0;
  // The embedder's number of the page whose loads these are (its
  // navigations and its documents' sub-resources); 0 for loads of no page
  // (the browser's own, the application's, a worker's). Named back to the
  // context's ClientCertificateObserver, so its questions can say whose
  // load asked.
  uint64_t page_id = 0;
  // A frame's factory: the site its document's loads are first-party for,
  // from the frame tree. It replaces whatever site a request of the
  // factory names (a renderer's word on it counts for nothing).
  std::optional<SiteForCookies> site_for_cookies;
};

class ResolveHostClient {
 public:
  enum Name : uint32_t { kOnComplete = 1 };
  class Proxy;
  class Stub;
  virtual ~ResolveHostClient() = default;
  // `result` and `resolve_error` are 0 or negative; addresses are present
  // exactly on success, in the resolver's order.
  virtual void OnComplete(int32_t result, int32_t resolve_error,
                          std::optional<std::vector<IPEndPoint>> addresses) = 0;
};

class ProxyLookupClient {
 public:
  enum Name : uint32_t { kOnProxyLookupComplete = 1 };
  class Proxy;
  class Stub;
  virtual ~ProxyLookupClient() = default;
  // The proxy list in the PAC result format ("DIRECT", "PROXY h:p; DIRECT").
  virtual void OnProxyLookupComplete(int32_t net_error,
                                     std::optional<std::string> proxy_list) = 0;
};

class SslConfigClient {
 public:
  enum Name : uint32_t { kOnSslConfigUpdated = 1 };
  class Proxy;
  class Stub;
  virtual ~SslConfigClient() = default;
  virtual void OnSslConfigUpdated(SslConfig config) = 0;
};

class ProxyConfigClient {
 public:
  enum Name : uint32_t { kOnProxyConfigUpdated = 1 };
  class Proxy;
  class Stub;
  virtual ~ProxyConfigClient() = default;
  virtual void OnProxyConfigUpdated(ProxyConfig config) = 0;
};

// Host resolution through one context, for a holder that gets nothing
// else of it (a utility process).
class NetworkHostResolver {
 public:
  enum Name : uint32_t { kResolveHost = 1 };
  class Proxy;
  class Stub;
  virtual ~NetworkHostResolver() = default;
  // As NetworkContext::ResolveHost.
  virtual void ResolveHost(std::string host, uint16_t port,
                           std::optional<ResolveHostParameters> parameters,
                           PendingRemote<ResolveHostClient> client) = 0;
};

// What answers an authentication challenge. Neither value is ever logged.
struct AuthCredentials {
  std::u16string username;
  std::u16string password;
};

// The embedder's side of a context's loads. Bound once per context
// (NetworkContext::SetNetworkObserver); without one every challenge is
// answered without credentials at once.
class NetworkObserver {
 public:
  enum Name : uint32_t { kOnAuthRequired = 1 };
  class Proxy;
  class Stub;
  // Absent: no credentials, the challenge's response is the answer. A
  // dropped reply (the observer went away) counts as absent.
  using AuthCallback = base::OnceCallback<void(std::optional<AuthCredentials> credentials)>;
  virtual ~NetworkObserver() = default;
  // `process_id`: the process_id of the factory the load came from
  // (URLLoaderFactoryParams), which the browser set when it made the
  // factory: 0 for the browser's own, else the child it serves, whose
  // requests alone `request_id` names. `request_id`: the request's own id
  // (ResourceRequest::request_id), 0 for a load of a factory that is not
  // trusted (a renderer names none).
  virtual void OnAuthRequired(int32_t process_id, uint64_t request_id, AuthChallengeInfo info,
                              AuthCallback callback) = 0;
};

// One certificate question: the server's chain as DER (leaf first) and
// what the service's own checks found (0 or a certificate error).
struct CertVerifyRequest {
  std::string hostname;
  uint16_t port = 0;
  std::vector<std::string> der_chain;
  int32_t default_result = 0;
  // The chain the service's own checks built (leaf first); empty when
  // they failed.
  std::vector<std::string> validated_chain;
  // That chain ends in a root of the system's store (not one a test
  // added).
  bool is_issued_by_known_root = false;
};

class CertVerifierClient {
 public:
  enum Name : uint32_t { kVerify = 1 };
  class Proxy;
  class Stub;
  // 0 accepts; a known certificate error refuses with that error. Anything
  // else (or no answer) refuses: the service's own error, else -2.
  using VerifyCallback = base::OnceCallback<void(int32_t result)>;
  virtual ~CertVerifierClient() = default;
  virtual void Verify(CertVerifyRequest request, VerifyCallback callback) = 0;
};

// The application's say on certificate questions of a context's loads:
// which client identity, of those the service holds, goes with the
// handshakes to a host and port that asks for one (asked once per host
// and port and context; the answer is kept), and whether a page's
// sub-resource goes on with a server certificate the checks refused (a
// navigation asks for itself, from its failed load).
class ClientCertificateObserver {
 public:
  enum Name : uint32_t { kOnClientCertificateRequested = 1, kOnCertificateError = 2 };
  class Proxy;
  class Stub;
  // The index of the chosen identity in `certificates`; -1 (or any index
  // not in the list, or no answer): go on without one.
  using SelectCallback = base::OnceCallback<void(int32_t index)>;
  // True: the certificate is accepted for the host despite the error
  // (for the context's later loads too). False, or no answer: refused.
  using AllowCallback = base::OnceCallback<void(bool allow)>;
  virtual ~ClientCertificateObserver() = default;
  // `page_id`: the factory's (URLLoaderFactoryParams::page_id) of the load
  // whose connection made the handshake; 0 when that was no page's load.
  // `certificates`: each identity's certificate (DER), in the service's order.
  virtual void OnClientCertificateRequested(uint64_t page_id, std::string host, uint16_t port,
                                            std::vector<std::string> certificates,
                                            SelectCallback callback) = 0;
  // A page's sub-resource load (`page_id` never 0) to `url` met a server
  // chain (DER, leaf first) that the checks refused with `error` (a
  // certificate error). Without an answer of its own: refused.
  virtual void OnCertificateError(uint64_t page_id, base::Url url, int32_t error,
                                  std::vector<std::string> der_chain, AllowCallback callback) {
    std::move(callback).Run(false);
  }
};

// A frame's hints of what it will load soon (a <link rel=preconnect>),
// sent to the browser, which decides what they are worth. Bound per frame
// under kName; nothing answers.
class NetworkHintsHandler {
 public:
  static constexpr std::string_view kName = "platform.net.NetworkHintsHandler";
  enum Name : uint32_t { kPreconnect = 1 };
  class Proxy;
  class Stub;
  virtual ~NetworkHintsHandler() = default;
  // An http(s) URL (only its origin counts); `allow_credentials`: the
  // connection may carry the frame's credentials.
  virtual void Preconnect(base::Url url, bool allow_credentials) = 0;
};

// Every change of one context's cookie store, in the order the store made
// them, as long as the listener's pipe stays open.
class CookieChangeListener {
 public:
  enum Name : uint32_t { kOnCookieChange = 1, kOnCookieChanges = 2 };
  class Proxy;
  class Stub;
  virtual ~CookieChangeListener() = default;
  virtual void OnCookieChange(CookieChangeInfo change) = 0;
  // Several changes in the store's order; on the pipe they are one
  // message, so a burst of insertions and evictions costs one crossing.
  virtual void OnCookieChanges(std::vector<CookieChangeInfo> changes);
};

// The cookie store of one network context. Every answer's `net_error` is
// 0 from the store; the calling side (CookieManager::Proxy) answers -2
// with empty results when the pipe closed before the store answered, so no
// caller waits for ever. A record that is not canonical, an enumeration
// out of range or a text with NUL, CR or LF does not decode (the pipe
// closes).
class CookieManager {
 public:
  enum Name : uint32_t {
    kGetCookieList = 1,
    kGetAllCookies = 2,
    kSetCanonicalCookie = 3,
    kDeleteCookies = 4,
    kFlushCookieStore = 5,
    kAddGlobalChangeListener = 6,
    kSetCanonicalCookies = 7,
  };
  class Proxy;
  class Stub;
  // One cookie of SetCanonicalCookies, with what SetCanonicalCookie takes.
  struct SetCookieRequest {
    CanonicalCookie cookie;
    base::Url source_url;
    CookieOptions options;
  };
  // The cookies that go with a request to `url` under `options`, in the
  // order of a Cookie header (longer paths first, then older first); the
  // excluded ones only when the options ask for them.
  using GetCookieListCallback =
      base::OnceCallback<void(int32_t net_error, std::vector<CookieWithAccessResult> included,
                              std::vector<CookieWithAccessResult> excluded)>;
  using GetAllCookiesCallback =
      base::OnceCallback<void(int32_t net_error, std::vector<CanonicalCookie> cookies)>;
  // Included: stored (or, already expired, an older one removed).
  using SetCookieCallback =
      base::OnceCallback<void(int32_t net_error, CookieAccessResult result)>;
  // One result per request, in the requests' order.
  using SetCookiesCallback =
      base::OnceCallback<void(int32_t net_error, std::vector<CookieAccessResult> results)>;
  using DeleteCallback = base::OnceCallback<void(int32_t net_error, uint32_t deleted)>;
  using FlushCallback = base::OnceCallback<void(int32_t net_error)>;

  virtual ~CookieManager() = default;
  virtual void GetCookieList(base::Url url, CookieOptions options,
                             GetCookieListCallback callback) = 0;
  virtual void GetAllCookies(GetAllCookiesCallback callback) = 0;
  // `cookie` as if it came with a response from `source_url` (the store
  // checks the URL's scheme, host and path against it) under `options`.
  virtual void SetCanonicalCookie(CanonicalCookie cookie, base::Url source_url,
                                  CookieOptions options, SetCookieCallback callback) = 0;
  // Each request as SetCanonicalCookie would take it, one after the other
  // (the default does exactly that).
  virtual void SetCanonicalCookies(std::vector<SetCookieRequest> requests,
                                   SetCookiesCallback callback);
  // Removes the cookies `filter` selects (an empty filter: all of them,
  // the way clearing a session's data does); answers how many went.
  virtual void DeleteCookies(CookieDeletionFilter filter, DeleteCallback callback) = 0;
  // Writes pending changes to the context's file (nothing for a context in
  // memory); answers once they are on disk.
  virtual void FlushCookieStore(FlushCallback callback) = 0;
  virtual void AddGlobalChangeListener(PendingRemote<CookieChangeListener> listener) = 0;
};

class NetworkContext {
 public:
  enum Name : uint32_t {
    kCreateURLLoaderFactory = 1,
    kResolveHost = 2,
    kLookUpProxyForURL = 3,
    kPreconnectSockets = 4,
    kCloseAllConnections = 5,
    kClearHostCache = 6,
    kSetUserAgent = 7,
    kSetAcceptLanguage = 8,
    kGetConnectionCount = 9,
    kSetNetworkConditions = 10,
    kForceReloadProxyConfig = 11,
    kComputeHttpCacheSize = 12,
    kClearHttpCache = 13,
    kSetProxyConfig = 14,
    kSetSslConfig = 15,
    kGetCookieManager = 20,
    // The net module's names.
    kCreateHostResolver = 30,
    kSetNetworkObserver = 31,
    // WebSockets.
    kCreateWebSocket = 40,
    kCreateWebSocketWithHandlers = 70,
    // A renderer's pipe around the browser.
    kCreateDirectURLLoaderFactory = 60,
    kRouteDirectLoadsThroughBrowser = 61,
    // Clearing what a context learnt.
    kClearHttpAuthCache = 35,
    // Certificates.
    kSetCertVerifierClient = 25,
    kAllowCertificateError = 26,
    // The browser's view of the heads of its own loads.
    kCreateURLLoaderFactoryWithHeaderClient = 65,
    // Recording the context's network log.
    kCreateNetLogExporter = 80,
  };
  class Proxy;
  class Stub;
  using DoneCallback = base::OnceClosure;
  // Open sockets of the context (idle and busy).
  using CountCallback = base::OnceCallback<void(uint32_t count)>;
  // Bytes the context's HTTP cache holds (0 without a cache).
  using SizeCallback = base::OnceCallback<void(int64_t size)>;

  virtual ~NetworkContext() = default;
  virtual void CreateURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                                      URLLoaderFactoryParams params) = 0;
  // A factory whose loads with kURLLoadOptionUseHeaderClient consult
  // `header_client`. Only the browser holds a context's pipe, so only it
  // can give a factory one. A context that has no use for it makes a plain
  // factory.
  virtual void CreateURLLoaderFactoryWithHeaderClient(
      PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
      PendingRemote<TrustedURLLoaderHeaderClient> header_client) {
    CreateURLLoaderFactory(std::move(factory), std::move(params));
  }
  // A host (no brackets for IPv6) resolved by the context's rules, cache
  // and the system; invalid names fail with -105 without a lookup.
  virtual void ResolveHost(std::string host, uint16_t port,
                           std::optional<ResolveHostParameters> parameters,
                           PendingRemote<ResolveHostClient> client) = 0;
  virtual void LookUpProxyForURL(base::Url url, PendingRemote<ProxyLookupClient> client) = 0;
  // Opens up to `num_streams` (1 to 6) idle sockets to the origin of `url`.
  virtual void PreconnectSockets(uint32_t num_streams, base::Url url, bool allow_credentials) = 0;
  // Closes the idle sockets; busy ones close when their request ends.
  virtual void CloseAllConnections(DoneCallback callback) = 0;
  virtual void ClearHostCache(DoneCallback callback) = 0;
  virtual void SetUserAgent(std::string user_agent) = 0;
  virtual void SetAcceptLanguage(std::string accept_language) = 0;
  virtual void GetConnectionCount(CountCallback callback) = 0;
  // The conditions of the session `id`'s loads in this context, in place
  // of any before (all zero clears them).
  virtual void SetNetworkConditions(base::UnguessableToken id,
                                    NetworkConditionsParams conditions) = 0;
  // A PAC script of the proxy settings is fetched again at the next lookup
  // that needs it; `callback` once that is arranged.
  virtual void ForceReloadProxyConfig(DoneCallback callback) = 0;
  virtual void ComputeHttpCacheSize(SizeCallback callback) = 0;
  // Empties the context's HTTP cache (memory and disk).
  virtual void ClearHttpCache(DoneCallback callback) = 0;
  // The proxy settings, in order with the context's other messages; the
  // reply says they are in force (for the loads that start after it).
  virtual void SetProxyConfig(ProxyConfig config, DoneCallback callback) = 0;
  // The TLS settings, the same way: in order with the context's other
  // messages, and before any load its factories start after it was sent;
  // the reply once they are in force (idle sockets of the old settings
  // closed).
  virtual void SetSslConfig(SslConfig config, DoneCallback callback) = 0;
  // A resolver on this context's rules and cache, for as long as its
  // pipe is open.
  virtual void CreateHostResolver(PendingReceiver<NetworkHostResolver> resolver) = 0;
  // The observer of the context's loads, in place of any before.
  virtual void SetNetworkObserver(PendingRemote<NetworkObserver> observer) = 0;
  // Forgets the credentials the context's loads were answered with, so
  // that the next challenge asks for a login again.
  virtual void ClearHttpAuthCache(DoneCallback callback) = 0;
  // The context's cookie store; a context without one drops the receiver.
  virtual void GetCookieManager(PendingReceiver<CookieManager> receiver) {}
  // A network-log exporter of the context's service; a context that cannot
  // record drops the receiver.
  virtual void CreateNetLogExporter(PendingReceiver<NetLogExporter> exporter) {}
  // The application's say on server certificates from now on, in place of
  // the one before (whose open questions then fail); an unbound end leaves
  // the service's own verdict alone.
  virtual void SetCertVerifierClient(PendingRemote<CertVerifierClient> client) {}
  // The application accepted `der` (a leaf) for `host` despite `error` (a
  // certificate error): later handshakes with that host presenting it pass
  // the service's own checks with that error; `callback` once loads that
  // start after it see it.
  virtual void AllowCertificateError(std::string host, std::string der, int32_t error,
                                     DoneCallback callback) {}
  // Opens a WebSocket to `url` (ws or wss) through the context's
  // resolver, proxies and TLS settings. The caller names the origin and
  // any further headers (the User-Agent among them); the service writes
  // the handshake's own headers itself and refuses a request that names
  // them. A context without WebSockets drops the client.
  virtual void CreateWebSocket(base::Url url, std::vector<std::string> requested_protocols,
                               std::string origin,
                               std::vector<std::pair<std::string, std::string>> additional_headers,
                               PendingRemote<WebSocketHandshakeClient> client) {}
  // As CreateWebSocket, and a 401/407 answer is told to `auth_handler`
  // before the handshake fails; `header_client` (when valid) sees and may
  // replace the request headers just before they go. Only a trusted
  // caller that stands between the page and the service (its request
  // listeners see the handshake) asks this way; a context without the
  // handlers connects as CreateWebSocket.
  virtual void CreateWebSocketWithHandlers(
      base::Url url, std::vector<std::string> requested_protocols, std::string origin,
      std::vector<std::pair<std::string, std::string>> additional_headers,
      PendingRemote<WebSocketHandshakeClient> client,
      PendingRemote<WebSocketAuthHandler> auth_handler,
      PendingRemote<WebSocketHeaderClient> header_client) {
    CreateWebSocket(std::move(url), std::move(requested_protocols), std::move(origin),
                    std::move(additional_headers), std::move(client));
  }
  // A factory for a renderer that reaches the context without a stop in
  // the browser, and `through_browser`, the factory the same loads take
  // when they go through the browser. Once the browser asks
  // (RouteDirectLoadsThroughBrowser), the loads of every such factory made
  // before the request go through `through_browser` instead: the browser
  // must see them (it started to watch or serve them). A load read after
  // the request, on whichever pipe it came, goes that way. Without a
  // direct path a context makes a plain factory.
  virtual void CreateDirectURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                                            URLLoaderFactoryParams params,
                                            PendingRemote<URLLoaderFactory> through_browser) {
    CreateURLLoaderFactory(std::move(factory), std::move(params));
  }
  virtual void RouteDirectLoadsThroughBrowser() {}
};

class NetworkService {
 public:
  enum Name : uint32_t {
    kCreateNetworkContext = 1,
    kAddTrustedRoot = 2,
    kSetHostRules = 3,
    // The process-wide resolver settings.
    kConfigureStubHostResolver = 16,
    kGetStubHostResolverConfig = 17,
    // Certificates.
    kAddClientIdentity = 10,
  };
  class Proxy;
  class Stub;
  virtual ~NetworkService() = default;
  virtual void CreateNetworkContext(PendingReceiver<NetworkContext> context,
                                    NetworkContextParams params) = 0;
  // A root (PEM) trusted by every context from now on besides the system's
  // (tests only: the browser offers it through its test hooks).
  virtual void AddTrustedRoot(std::string pem) = 0;
  // "MAP name address[, MAP ...]": names answered before any lookup.
  virtual void SetHostRules(std::string rules) = 0;
  // The resolver settings of every context, in place of those before. A
  // message with a server template that does not parse does not decode.
  virtual void ConfigureStubHostResolver(StubResolverConfig config) = 0;
  using StubResolverConfigCallback = base::OnceCallback<void(StubResolverConfig config)>;
  virtual void GetStubHostResolverConfig(StubResolverConfigCallback callback) = 0;
  // A client identity (a certificate with its chain, and its private key,
  // both PEM) every context may offer from now on (tests only: there is no
  // system store of them).
  virtual void AddClientIdentity(std::string certificate_pem, std::string key_pem) {}
};

#define PLATFORM_NET_DECLARE_PROXY_STUB(I)                                              \
  class I::Stub {                                                                       \
   public:                                                                              \
    static bool Accept(I* impl, ipc::Message message, ipc::Responder responder);        \
  };

PLATFORM_NET_DECLARE_PROXY_STUB(ResolveHostClient)
PLATFORM_NET_DECLARE_PROXY_STUB(ProxyLookupClient)
PLATFORM_NET_DECLARE_PROXY_STUB(SslConfigClient)
PLATFORM_NET_DECLARE_PROXY_STUB(ProxyConfigClient)
PLATFORM_NET_DECLARE_PROXY_STUB(CertVerifierClient)
PLATFORM_NET_DECLARE_PROXY_STUB(NetworkHostResolver)
PLATFORM_NET_DECLARE_PROXY_STUB(NetworkObserver)
PLATFORM_NET_DECLARE_PROXY_STUB(ClientCertificateObserver)
PLATFORM_NET_DECLARE_PROXY_STUB(NetworkHintsHandler)
PLATFORM_NET_DECLARE_PROXY_STUB(CookieChangeListener)
PLATFORM_NET_DECLARE_PROXY_STUB(CookieManager)
PLATFORM_NET_DECLARE_PROXY_STUB(NetworkContext)
PLATFORM_NET_DECLARE_PROXY_STUB(NetworkService)
#undef PLATFORM_NET_DECLARE_PROXY_STUB

class ResolveHostClient::Proxy : public ResolveHostClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnComplete(int32_t result, int32_t resolve_error,
                  std::optional<std::vector<IPEndPoint>> addresses) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class ProxyLookupClient::Proxy : public ProxyLookupClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnProxyLookupComplete(int32_t net_error, std::optional<std::string> proxy_list) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class SslConfigClient::Proxy : public SslConfigClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnSslConfigUpdated(SslConfig config) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class ProxyConfigClient::Proxy : public ProxyConfigClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnProxyConfigUpdated(ProxyConfig config) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class CertVerifierClient::Proxy : public CertVerifierClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void Verify(CertVerifyRequest request, VerifyCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class ClientCertificateObserver::Proxy : public ClientCertificateObserver {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnClientCertificateRequested(uint64_t page_id, std::string host, uint16_t port,
                                    std::vector<std::string> certificates,
                                    SelectCallback callback) override;
  void OnCertificateError(uint64_t page_id, base::Url url, int32_t error,
                          std::vector<std::string> der_chain, AllowCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class NetworkHintsHandler::Proxy : public NetworkHintsHandler {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void Preconnect(base::Url url, bool allow_credentials) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class CookieChangeListener::Proxy : public CookieChangeListener {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnCookieChange(CookieChangeInfo change) override;
  void OnCookieChanges(std::vector<CookieChangeInfo> changes) override;

 private:
  ipc::Endpoint* const endpoint_;
};

// SetCanonicalCookie calls made in one turn of the calling thread's loop
// go as one SetCanonicalCookies message (at the end of the turn, or at
// once before any other call, so the store sees every call in the order it
// was made); each callback still hears its own result.
class CookieManager::Proxy : public CookieManager {
 public:
  // At most this many cookies to a message.
  static constexpr uint32_t kMaxBatch = 1000;

  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  // What is queued is sent: its callbacks hear the pipe's fate.
  ~Proxy() override;
  void GetCookieList(base::Url url, CookieOptions options,
                     GetCookieListCallback callback) override;
  void GetAllCookies(GetAllCookiesCallback callback) override;
  void SetCanonicalCookie(CanonicalCookie cookie, base::Url source_url, CookieOptions options,
                          SetCookieCallback callback) override;
  void DeleteCookies(CookieDeletionFilter filter, DeleteCallback callback) override;
  void FlushCookieStore(FlushCallback callback) override;
  void AddGlobalChangeListener(PendingRemote<CookieChangeListener> listener) override;

 private:
  void SendQueuedSets();

  ipc::Endpoint* const endpoint_;
  std::vector<uint8_t> queued_payload_;
  std::vector<SetCookieCallback> queued_callbacks_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class NetworkContext::Proxy : public NetworkContext {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void CreateURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                              URLLoaderFactoryParams params) override;
  void CreateURLLoaderFactoryWithHeaderClient(
      PendingReceiver<URLLoaderFactory> factory, URLLoaderFactoryParams params,
      PendingRemote<TrustedURLLoaderHeaderClient> header_client) override;
  void ResolveHost(std::string host, uint16_t port,
                   std::optional<ResolveHostParameters> parameters,
                   PendingRemote<ResolveHostClient> client) override;
  void LookUpProxyForURL(base::Url url, PendingRemote<ProxyLookupClient> client) override;
  void PreconnectSockets(uint32_t num_streams, base::Url url, bool allow_credentials) override;
  void CloseAllConnections(DoneCallback callback) override;
  void ClearHostCache(DoneCallback callback) override;
  void SetUserAgent(std::string user_agent) override;
  void SetAcceptLanguage(std::string accept_language) override;
  void GetConnectionCount(CountCallback callback) override;
  void SetNetworkConditions(base::UnguessableToken id,
                            NetworkConditionsParams conditions) override;
  void ForceReloadProxyConfig(DoneCallback callback) override;
  void ComputeHttpCacheSize(SizeCallback callback) override;
  void ClearHttpCache(DoneCallback callback) override;
  void SetProxyConfig(ProxyConfig config, DoneCallback callback) override;
  void SetSslConfig(SslConfig config, DoneCallback callback) override;
  void CreateHostResolver(PendingReceiver<NetworkHostResolver> resolver) override;
  void SetNetworkObserver(PendingRemote<NetworkObserver> observer) override;
  void ClearHttpAuthCache(DoneCallback callback) override;
  void GetCookieManager(PendingReceiver<CookieManager> receiver) override;
  void CreateNetLogExporter(PendingReceiver<NetLogExporter> exporter) override;
  void SetCertVerifierClient(PendingRemote<CertVerifierClient> client) override;
  void AllowCertificateError(std::string host, std::string der, int32_t error,
                             DoneCallback callback) override;
  void CreateWebSocket(base::Url url, std::vector<std::string> requested_protocols,
                       std::string origin,
                       std::vector<std::pair<std::string, std::string>> additional_headers,
                       PendingRemote<WebSocketHandshakeClient> client) override;
  void CreateWebSocketWithHandlers(
      base::Url url, std::vector<std::string> requested_protocols, std::string origin,
      std::vector<std::pair<std::string, std::string>> additional_headers,
      PendingRemote<WebSocketHandshakeClient> client,
      PendingRemote<WebSocketAuthHandler> auth_handler,
      PendingRemote<WebSocketHeaderClient> header_client) override;
  void CreateDirectURLLoaderFactory(PendingReceiver<URLLoaderFactory> factory,
                                    URLLoaderFactoryParams params,
                                    PendingRemote<URLLoaderFactory> through_browser) override;
  void RouteDirectLoadsThroughBrowser() override;

 private:
  ipc::Endpoint* const endpoint_;
};

class NetworkHostResolver::Proxy : public NetworkHostResolver {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void ResolveHost(std::string host, uint16_t port,
                   std::optional<ResolveHostParameters> parameters,
                   PendingRemote<ResolveHostClient> client) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class NetworkObserver::Proxy : public NetworkObserver {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnAuthRequired(int32_t process_id, uint64_t request_id, AuthChallengeInfo info,
                      AuthCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class NetworkService::Proxy : public NetworkService {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void CreateNetworkContext(PendingReceiver<NetworkContext> context,
                            NetworkContextParams params) override;
  void AddTrustedRoot(std::string pem) override;
  void SetHostRules(std::string rules) override;
  void ConfigureStubHostResolver(StubResolverConfig config) override;
  void GetStubHostResolverConfig(StubResolverConfigCallback callback) override;
  void AddClientIdentity(std::string certificate_pem, std::string key_pem) override;

 private:
  ipc::Endpoint* const endpoint_;
};

}  // namespace platform::net
