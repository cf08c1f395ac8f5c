// Runs a PAC script: FindProxyForURL(url, host) in a V8 isolate of its own
// on a thread of its own, with the standard helpers and nothing else (no
// Node.js, no page, no file or network access: host lookups go through the
// resolver the service injects).
//
// A PAC script is untrusted input. Every load and every call runs under a
// time limit (the isolate is terminated when it passes) and a heap limit
// (an isolate that reaches it is terminated and thrown away: the script
// counts as failed until the next SetScript). The URL handed to the script
// carries no credentials and no fragment, and for https only the origin
// ("https://host:port/"): paths and queries of secure URLs stay private.
//
// Threads: construct, call and destroy the runner from one sequence (the
// service's). Completions run on the runner's own thread, in the order the
// calls were made: post them back to your sequence. The resolver and the
// address callback also run on the runner's thread and block the script
// while they run, so they must bound their own time. Destruction stops the
// thread: a call in progress is terminated and every completion not yet run
// is run with ERR_ABORTED, on the destroying thread.
//
// V8 must be initialised in the process before the first runner starts
// (Node.js's platform in the browser process; pass it in the options so
// that the isolate registers with it).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/service/policy/proxy_settings.h"

namespace node {
class MultiIsolatePlatform;
}

namespace platform::net::policy {

struct PacRunnerOptions {
  // The addresses of `host` as text ("10.0.0.1", "::1"), empty when it does
  // not resolve. Called only with 1 to 253 bytes without NUL, spaces or
  // control characters. Unset: nothing resolves.
  std::function<std::vector<std::string>(std::string_view host)> resolve;
  // myIpAddress(); unset or empty: "127.0.0.1".
  std::function<std::string()> my_ip_address;
  // For SetScript and for each FindProxy.
  base::TimeDelta time_limit = base::TimeDelta::FromSeconds(5);
  size_t heap_limit_bytes = 64u << 20;
  // Node.js's platform when V8 runs on it; null for a plain V8 platform.
  node::MultiIsolatePlatform* platform = nullptr;
};

struct PacResult {
  // OK; ERR_TIMED_OUT when the time limit ended the run; ERR_FAILED for
  // anything else (no script, a throw, a bad answer, the heap limit);
  // ERR_ABORTED when the runner went away first.
  int error = 0;
  ProxyList proxies;     // Non-empty when error is OK.
  std::string message;   // Why it failed, for the log; never shown to pages.
};

class PacRunner {
 public:
  // Largest script accepted (fetched bodies beyond it are refused).
  static constexpr size_t kMaxScriptBytes = 4u << 20;

  explicit PacRunner(PacRunnerOptions options);
  ~PacRunner();
  PacRunner(const PacRunner&) = delete;
  PacRunner& operator=(const PacRunner&) = delete;

  // Replaces the script (a fresh context each time) and runs its top level.
  // `done` gets OK or the failure; until a script has loaded, FindProxy
  // fails.
  void SetScript(std::string source, std::function<void(PacResult)> done);
  // Calls FindProxyForURL for `url`; `done` gets the parsed answer.
  void FindProxy(const base::Url& url, std::function<void(PacResult)> done);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::net::policy
