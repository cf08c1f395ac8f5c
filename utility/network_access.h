// The network access the browser grants a utility process with its start
// message: a URL-loader factory and a host resolver on the browser's system
// network context. The net module loads every URL of the process through
// the factory (whatever the scheme) and resolves names through the
// resolver. Until the first start both are unset. Main thread.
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

  // Replaces both ends (closing the earlier ones), bound on this thread.
  void SetFactoryAndResolver(platform::ipc::PipeHandle url_loader_factory,
                             platform::ipc::PipeHandle host_resolver);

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
  UtilityNetworkAccess() = default;

  platform::ipc::Remote<platform::net::URLLoaderFactory> factory_;
  std::shared_ptr<platform::ipc::Remote<platform::net::URLLoaderFactory>> shared_;
  platform::ipc::Remote<platform::net::NetworkHostResolver> resolver_;
};

// Makes the utility process's request host the process's: every request
// on the granted factory, and a request without one an Error.
void InstallUtilityNetRequestHost();

}  // namespace brivanel
