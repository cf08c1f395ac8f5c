// The proxies of a context's requests when its settings may name a PAC
// script: the proxy lookup service of the policy modules behind the
// service's ProxyDecider, with the script fetched through the service
// itself, always direct.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/url.h"
#include "platform/net/service/policy_hooks.h"

namespace node {
class MultiIsolatePlatform;
}

namespace platform::net::service {

// The platform PAC isolates register with (Node.js's in the browser
// process). Set once before the service starts; unset, PAC scripts run on
// V8's own platform.
void SetPacIsolatePlatform(node::MultiIsolatePlatform* platform);

class PacProxyDecider : public ProxyDecider {
 public:
  // Fetches a script directly; `done` runs on the service's sequence.
  using Fetcher = std::function<void(const base::Url& url,
                                     std::function<void(int error, std::string body)> done)>;
  // `resolve` answers the script's host lookups (on the runner's thread).
  PacProxyDecider(Fetcher fetcher,
                  std::function<std::vector<std::string>(std::string_view host)> resolve);
  ~PacProxyDecider() override;
  void Resolve(const base::Url& url, Callback callback) override;
  void SetConfig(const ProxyConfig& config) override;
  void Reload() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net::service
