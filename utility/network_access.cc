#include "utility/network_access.h"

#include <utility>

namespace brivanel {

UtilityNetworkAccess* UtilityNetworkAccess::Instance() {
  static auto* instance = new UtilityNetworkAccess();
  return instance;
}

void UtilityNetworkAccess::SetFactoryAndResolver(platform::ipc::PipeHandle url_loader_factory,
                                                 platform::ipc::PipeHandle host_resolver) {
  url_loader_factory_ = std::move(url_loader_factory);
  host_resolver_ = std::move(host_resolver);
}

}  // namespace brivanel
