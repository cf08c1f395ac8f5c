// One load of an http(s) URL: the request written with the context's
// headers and every element of its body, the response read with Beast's
// parser, redirects handed to the client and followed on its word, the
// body decoded and written to the client's data pipe only as fast as the
// client reads it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/net/http_response_headers.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::net::service {

class ConnectionPool;
class CorsStage;
class CorsStageWithPreflight;
class EmulationStage;
class HttpCacheStage;
class ProxyDecider;
}  // namespace platform::net::service
namespace platform::net::cookies {
class CookieStore;
}  // namespace platform::net::cookies
namespace platform::net::service {

// What a loader asks of its context.
class LoaderHost {
 public:
  virtual ~LoaderHost() = default;
  virtual ConnectionPool* pool() = 0;
  virtual ProxyDecider* proxy_decider() = 0;
  virtual CorsStage* cors() = 0;
  // The checks with preflights, when the context has them; they then take
  // the place of cors()'s.
  virtual CorsStageWithPreflight* full_cors() { return nullptr; }
  virtual void SendPreflight(ResourceRequest request,
                             std::function<void(int, std::shared_ptr<HttpResponseHeaders>)> done) {
    done(-2, nullptr);
  }
  // The same, with the heads of the preflight shown to `header_client`.
  virtual void SendPreflight(ResourceRequest request, PendingRemote<TrustedHeaderClient> header_client,
                             std::function<void(int, std::shared_ptr<HttpResponseHeaders>)> done) {
    SendPreflight(std::move(request), std::move(done));
  }
  // Null when no conditions are emulated.
  virtual EmulationStage* emulation() = 0;
  // Null when the context caches nothing.
  virtual HttpCacheStage* http_cache() { return nullptr; }
  virtual const std::string& user_agent() const = 0;
  virtual const std::string& accept_language() const = 0;
  virtual bool enable_brotli() const = 0;
  virtual bool enable_referrers() const = 0;
  // Credentials for authentication challenges: those the context keeps
  // under `key` (the challenger, realm and scheme), and the embedder's
  // answer for a new challenge (absent: none; without an observer at once).
  virtual std::optional<AuthCredentials> LookUpAuth(const std::string& key) { return std::nullopt; }
  virtual void StoreAuth(const std::string& key, const AuthCredentials& credentials) {}
  // `process_id` and `request_id` as NetworkObserver::OnAuthRequired has them.
  virtual void AskForAuth(int32_t process_id, uint64_t request_id, const AuthChallengeInfo& info,
                          std::function<void(std::optional<AuthCredentials>)> done) {
    done(std::nullopt);
  }
  // A page's load (`page_id`, never 0) met a server chain the checks
  // refused with `error`: whether it goes on with it (true: the host's
  // certificate is then accepted for that error). Without anyone to ask:
  // refused at once.
  virtual void AskAboutCertificateError(uint64_t page_id, const base::Url& url, int error,
                                        std::vector<std::string> chain,
                                        std::function<void(bool allow)> done) {
    done(false);
  }
  // The context's cookies; null where loads carry none (PAC scripts,
  // preflights).
  virtual cookies::CookieStore* cookie_store() { return nullptr; }
  // The loader is done: the host deletes it (not from inside its calls).
  virtual void LoaderDone(class HttpLoader* loader) = 0;
};

class HttpLoader : public URLLoader {
 public:
  static constexpr int kRedirectLimit = 20;

  // `options`: the factory's load options (kURLLoadOption...).
  HttpLoader(LoaderHost* host, URLLoaderFactoryParams params, ResourceRequest request,
             PendingReceiver<URLLoader> loader, PendingRemote<URLLoaderClient> client,
             uint32_t options = 0);
  ~HttpLoader() override;

  // The load shows its heads to `header_client` (before Start); its
  // preflights are told to `factory_header_client`, the factory's.
  using FactoryHeaderClient = std::shared_ptr<ipc::Remote<TrustedURLLoaderHeaderClient>>;
  void SetHeaderClient(PendingRemote<TrustedHeaderClient> header_client,
                       FactoryHeaderClient factory_header_client);

  void Start();
  // The service is going: the client hears `error` (-3) unless it heard
  // the end already.
  void Abort(int error);

  void FollowRedirect(std::vector<std::string> removed_headers, HttpRequestHeaders modified_headers,
                      HttpRequestHeaders modified_cors_exempt_headers,
                      std::optional<base::Url> new_url) override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace platform::net::service
