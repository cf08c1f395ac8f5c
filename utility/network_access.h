// The network access the browser grants a utility process with its start
// message: a URL-loader factory and a host resolver on the browser's system
// network context, and the observer end on which the browser passes on the
// login challenges of the factory's loads. The net module loads every URL
// of the process through the factory (whatever the scheme), resolves names
// through the resolver and answers each challenge through the request it
// names (none of this process's: no credentials). Until the first start
// all are unset. Main thread.
#pragma once

#include <memory>

#include "platform/ipc/channel.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"
#include "platform/net/url_loader_interfaces.h"

namespace brivanel {

class UtilityNetworkAccess {
 public:
  // The process's one holder, made on first use and never destroyed.
  static UtilityNetworkAccess* Instance();

  UtilityNetworkAccess(const UtilityNetworkAccess&) = delete;
  UtilityNetworkAccess& operator=(const UtilityNetworkAccess&) = delete;

  // Replaces the ends (closing the earlier ones), bound on this thread.
  void SetFactoryAndResolver(platform::ipc::PipeHandle url_loader_factory,
                             platform::ipc::PipeHandle host_resolver,
                             platform::ipc::PipeHandle login_observer = {});

  // A new pipe to the granted factory (a clone of it); invalid when none
  // was granted.
  platform::ipc::PendingRemote<platform::net::URLLoaderFactory> GetUrlLoaderFactory();
  // The granted factory itself, shared by the process's requests; null
  // when none was granted.
  std::shared_ptr<platform::ipc::Remote<platform::net::URLLoaderFactory>> GetSharedFactory();
  // The granted resolver; null when none was granted.
  platform::net::NetworkHostResolver* GetHostResolver();

  bool has_url_loader_factory() const { return factory_.is_bound(); }
  bool has_host_resolver() const { return resolver_.is_bound(); }

 private:
  UtilityNetworkAccess();
  ~UtilityNetworkAccess();

  class LoginObserver;

  platform::ipc::Remote<platform::net::URLLoaderFactory> factory_;
  std::shared_ptr<platform::ipc::Remote<platform::net::URLLoaderFactory>> shared_;
  platform::ipc::Remote<platform::net::NetworkHostResolver> resolver_;
  std::unique_ptr<LoginObserver> login_observer_;
  platform::ipc::Receiver<platform::net::NetworkObserver> login_receiver_;
};

// Makes the utility process's request host the process's: every request
// on the granted factory, and a request without one an Error.
void InstallUtilityNetRequestHost();

}  // namespace brivanel
