// The runtime's decisions for the debugging server: the close command quits
// the application (and is never answered), the root page points at the
// lists, and clients work in the default session. Stateless.
#pragma once

#include <string>

#include "platform/content/devtools_manager_delegate.h"

namespace brivanel {

class DevToolsServerDelegate final : public platform::content::DevToolsManagerDelegate {
 public:
  DevToolsServerDelegate() = default;
  ~DevToolsServerDelegate() override = default;
  DevToolsServerDelegate(const DevToolsServerDelegate&) = delete;
  DevToolsServerDelegate& operator=(const DevToolsServerDelegate&) = delete;

  // The close method: a task that quits the application, no reply. Every
  // other command goes back to the server unchanged.
  void HandleCommand(platform::content::DevToolsServerClient* client,
                     platform::base::Value::Dict command, NotHandledCallback not_handled) override;
  std::string GetDiscoveryPageHTML() override;
  // The default on-disk session.
  platform::content::BrowserContext* GetDefaultBrowserContext() override;
};

}  // namespace brivanel
