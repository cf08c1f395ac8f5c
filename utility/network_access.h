// The network access the browser grants a utility process with its start
// message: the ends of a URL-loader factory and of a host resolver. No
// network service answers them yet, so the process only keeps them, for
// the net module to use once it exists; until the first start both are
// unset.
#pragma once

#include "platform/ipc/channel.h"

namespace brivanel {

class UtilityNetworkAccess {
 public:
  // The process's one holder, made on first use and never destroyed.
  static UtilityNetworkAccess* Instance();

  UtilityNetworkAccess(const UtilityNetworkAccess&) = delete;
  UtilityNetworkAccess& operator=(const UtilityNetworkAccess&) = delete;

  // Replaces both ends (closing the earlier ones).
  void SetFactoryAndResolver(platform::ipc::PipeHandle url_loader_factory,
                             platform::ipc::PipeHandle host_resolver);

  bool has_url_loader_factory() const { return url_loader_factory_.is_valid(); }
  bool has_host_resolver() const { return host_resolver_.is_valid(); }

 private:
  UtilityNetworkAccess() = default;

  platform::ipc::PipeHandle url_loader_factory_;
  platform::ipc::PipeHandle host_resolver_;
};

}  // namespace brivanel
