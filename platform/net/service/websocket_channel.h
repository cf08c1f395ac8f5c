// One page WebSocket in the service: the opening handshake over a socket
// of the context's pool (resolver rules, proxies by CONNECT, TLS and its
// checks), then messages both ways through the connection's data pipes.
// The handshake carries the context's cookies for the URL (as an http(s)
// load of the same place would) and keeps those the answer sets.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ipc/interface_pipe.h"
#include "platform/net/websocket_interfaces.h"

namespace platform::net::service {

class LoaderHost;

class WebSocketChannel {
 public:
  // `done` runs once the channel has ended, from a task of its own.
  static std::shared_ptr<WebSocketChannel> Start(LoaderHost* host, base::Url url, std::vector<std::string> protocols,
                    std::string origin,
                    std::vector<std::pair<std::string, std::string>> headers,
                    ipc::PendingRemote<WebSocketHandshakeClient> client,
                    ipc::PendingRemote<WebSocketAuthHandler> auth_handler,
                    ipc::PendingRemote<WebSocketHeaderClient> header_client,
                    std::function<void(WebSocketChannel*)> done);
  virtual ~WebSocketChannel() = default;
  // The context is going: the connection ends without a close frame.
  virtual void Abort() = 0;
};

}  // namespace platform::net::service
