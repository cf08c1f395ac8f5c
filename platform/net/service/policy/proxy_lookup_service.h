// The proxies of each request of one network context: the context's proxy
// settings, and for a PAC-script configuration the script, fetched once
// (through the service's fetcher, which must fetch it directly, never
// through a proxy; a data: URL holds the script itself and is read here;
// other schemes fail), run in a PacRunner, fetched again on Reload.
//
// Resolve answers a ProxyDecision: the proxies to try in order, or -131
// when a mandatory script could not be fetched or run. An optional script
// that fails sends requests direct; the failure is remembered for
// kRetryAfterFailure, after which the next lookup fetches it again.
//
// Threads: create, call and destroy on one sequence (the service's).
// `post` must run a task on that sequence later (never inline) and may be
// called from any thread; the fetcher's and the runner's answers come back
// through it. `done` runs on that sequence:
// at once, inside Resolve, when no script is involved or the script has
// failed; otherwise from a posted task. Destruction answers every pending
// lookup with ERR_ABORTED before it returns.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/service/policy/pac_runner.h"
#include "platform/net/service/policy/proxy_settings.h"

namespace platform::net::policy {

// The body of a data: URL ("data:[type][;base64],body"), percent- and
// base64-decoded; nullopt when the URL is not one or does not decode.
std::optional<std::string> DecodeDataUrlBody(std::string_view url);

class ProxyLookupService {
 public:
  static constexpr base::TimeDelta kRetryAfterFailure = base::TimeDelta::FromSeconds(30);

  // Fetches the script at the URL; `done` (any thread) gets OK and the
  // body, or a net error.
  using PacFetcher =
      std::function<void(const base::Url& url, std::function<void(int error, std::string body)> done)>;
  using Poster = std::function<void(std::function<void()> task)>;

  ProxyLookupService(PacRunnerOptions pac_options, PacFetcher fetcher, Poster post);
  ~ProxyLookupService();
  ProxyLookupService(const ProxyLookupService&) = delete;
  ProxyLookupService& operator=(const ProxyLookupService&) = delete;

  // New settings; a script is fetched at the next lookup that needs it.
  // Lookups still waiting on the old script are answered from the new
  // settings.
  void SetSettings(ProxySettings settings);
  // Forgets the script (and a remembered failure): the next lookup fetches
  // it again.
  void Reload();
  void Resolve(const base::Url& url, std::function<void(ProxyDecision)> done);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace platform::net::policy
