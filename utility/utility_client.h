// The runtime's client of utility processes: the services a utility
// process runs for the browser. The runtime's own is the Node service; the
// platform has no services or exposed interfaces of its own to add here.
#pragma once

#include <memory>

#include "platform/content/content_client.h"
#include "platform/content/service_process_host.h"
#include "platform/ipc/channel.h"

namespace brivanel {

class UtilityClient : public platform::content::ContentUtilityClient {
 public:
  UtilityClient();
  ~UtilityClient() override;
  UtilityClient(const UtilityClient&) = delete;
  UtilityClient& operator=(const UtilityClient&) = delete;

  void AddMainThreadServices(platform::content::ServiceFactory* services) override;

  // A new Node service host on `receiver`, for each bind of the service.
  static std::unique_ptr<platform::content::ServiceInstance> CreateNodeHost(
      std::unique_ptr<platform::ipc::Endpoint> receiver);
};

}  // namespace brivanel
