// The UI thread's end of a remote protocol connection: a socket to one page,
// or the browser endpoint (a socket or the pipe) that answers browser-level
// commands and reaches pages through flat sessions. The transport (socket
// thread, pipe threads) hands each client message to HandleMessage and
// sends what the endpoint gives it; nothing a client sends is believed
// before it is parsed and checked here or by the page's agent host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/values.h"

namespace platform::content {
class DevToolsAgentHost;
class DevToolsManagerDelegate;
}

namespace brivanel {

struct DevToolsTransport {
  // One message to the client (UI thread; the transport queues it).
  std::function<void(std::string message)> send;
  // Ends the connection from this side (the page ended).
  std::function<void()> close;
};

class DevToolsEndpoint {
 public:
  virtual ~DevToolsEndpoint() = default;
  // One message from the client: JSON text, unchecked.
  virtual void HandleMessage(std::string_view message) = 0;
};

// A connection to the page of `host`, attached at once; null when the host
// takes no client.
std::unique_ptr<DevToolsEndpoint> CreatePageEndpoint(
    std::shared_ptr<platform::content::DevToolsAgentHost> host, DevToolsTransport transport);
// The browser endpoint asks `delegate` first about every browser-level
// command (none: it decides alone).
std::unique_ptr<DevToolsEndpoint> CreateBrowserEndpoint(
    DevToolsTransport transport,
    std::shared_ptr<platform::content::DevToolsManagerDelegate> delegate);

// What the browser endpoint and "/json/version" say of the runtime.
struct DevToolsVersion {
  std::string product;     // "Brivanel/<version>"
  std::string user_agent;  // the pages' default user agent
  std::string v8_version;
};
DevToolsVersion GetDevToolsVersion();

// "/json/list": one entry per live page, its socket on `host_and_port`.
platform::base::Value::List DescribeTargetsForHttp(std::string_view host_and_port);

}  // namespace brivanel
