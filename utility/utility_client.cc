/*
 * Registers the Node service by pairing its interface name with a callback that turns a receiving
 * pipe end into a host owning it.
 */
#include "utility/utility_client.h"

#include <utility>

#include "ipc/node_service.h"
#include "utility/node_service_host.h"

namespace brivanel {

UtilityClient::UtilityClient() = default;
UtilityClient::~UtilityClient() = default;

void UtilityClient::AddMainThreadServices(platform::content::ServiceFactory* services) {
  // The bound function is static, so the callback holds no pointer to this client.
  services->Add(kNodeServiceInterfaceName,
                platform::base::BindRepeating(&UtilityClient::CreateNodeHost));
}

std::unique_ptr<platform::content::ServiceInstance> UtilityClient::CreateNodeHost(
    std::unique_ptr<platform::ipc::Endpoint> receiver) {
  return std::make_unique<UtilityNodeHost>(std::move(receiver));
}

}  // namespace brivanel
