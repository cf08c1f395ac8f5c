// The network service: one per browser process, on a thread of its own
// whose loop is shared with Asio (asio_loop.h). Everything of it is
// reached through the typed interfaces of network_interfaces.h; nothing
// but those pipes crosses to its thread.
//
// NetworkServiceHost is the browser's handle on it (UI thread): it starts
// the thread on first use, hands out the service interface, and restarts
// the service for tests. A restart stops the thread: every load in flight
// completes with -3, every pipe to the service closes, and those who held
// a context bind a new one (RestartObserver).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/thread.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"

namespace platform::net::service {

class NetworkServiceHost {
 public:
  // The process's host, made on first use; UI thread.
  static NetworkServiceHost* Get();
  // Stops the service (at shutdown); Get() makes a new one afterwards.
  static void Shutdown();

  // The service, started if it is not running.
  NetworkService* service();
  // A new context of the service for `params`.
  void CreateNetworkContext(PendingReceiver<NetworkContext> context, NetworkContextParams params);

  // What a restart re-sends: roots and rules given so far.
  void AddTrustedRoot(std::string pem);
  // The roots given so far, in order.
  const std::vector<std::string>& trusted_roots() const { return roots_; }
  void AddHostRules(std::string rules);
  // The resolver settings, kept and given again to a restarted service.
  void ConfigureStubHostResolver(StubResolverConfig config);
  // And client identities (tests: there is no system store).
  void AddClientIdentity(std::string certificate_pem, std::string key_pem);

  // Stops and starts the service; each observer runs after the new one is
  // up (their contexts are gone by then).
  void Restart();
  // Returns an id for RemoveRestartObserver.
  int AddRestartObserver(std::function<void()> observer);
  void RemoveRestartObserver(int id);
  // How many times the service started.
  int generation() const { return generation_; }

 private:
  NetworkServiceHost();
  ~NetworkServiceHost();
  void Start();
  void Stop();

  std::unique_ptr<base::Thread> thread_;
  ipc::Remote<NetworkService> remote_;
  std::vector<std::string> roots_;
  std::vector<std::string> rules_;
  std::optional<StubResolverConfig> stub_config_;
  std::vector<std::pair<std::string, std::string>> identities_;
  std::vector<std::pair<int, std::function<void()>>> observers_;
  int next_observer_ = 1;
  int generation_ = 0;
};

}  // namespace platform::net::service
