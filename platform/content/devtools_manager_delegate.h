// What the embedder decides for the debugging server (the remote port and
// the pipe): browser-level commands it handles itself, the page the server
// shows at its root, the session a client gets by default. The browser
// client makes one for each server; the server owns it. UI thread.
#pragma once

#include <string>

#include "platform/base/callback.h"
#include "platform/base/values.h"

namespace platform::content {

class BrowserContext;

// The connection a browser-level command came on: the delegate answers
// through it when it handles a command itself.
class DevToolsServerClient {
 public:
  virtual void SendProtocolMessage(std::string message) = 0;

 protected:
  virtual ~DevToolsServerClient() = default;
};

class DevToolsManagerDelegate {
 public:
  virtual ~DevToolsManagerDelegate() = default;

  // Runs `not_handled` with the command (its method and id checked, its
  // session none) to leave it to the server; a command the delegate takes
  // drops the callback, answered or not. `client` outlives this call only.
  using NotHandledCallback = base::OnceCallback<void(base::Value::Dict command)>;
  virtual void HandleCommand(DevToolsServerClient* client, base::Value::Dict command,
                             NotHandledCallback not_handled) {
    std::move(not_handled).Run(std::move(command));
  }
  // The HTML of the server's root page; empty: none is served.
  virtual std::string GetDiscoveryPageHTML() { return std::string(); }
  // The session clients work in when they name none.
  virtual BrowserContext* GetDefaultBrowserContext() { return nullptr; }
};

}  // namespace platform::content
