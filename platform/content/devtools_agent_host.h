// The browser's end of a page's debugging protocol: one agent host per page
// (WebContents), found by an unguessable id. Protocol clients (a page's
// debugger object, a remote-debugging socket, the built-in front end) attach
// to a host and exchange JSON protocol text with it. The host answers the
// page-level methods itself and hands V8's domains to the page's renderer
// agent; when the page ends every attached client is told once. UI thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::content {

class DevToolsAgentHost;
class WebContents;

// A protocol client. It stays attached until it detaches itself or the host
// closes (AgentHostClosed); it must detach before it is destroyed.
class DevToolsAgentHostClient {
 public:
  // One protocol message (a reply or an event), JSON text.
  virtual void DispatchProtocolMessage(DevToolsAgentHost* host, std::string_view message) = 0;
  // The page ended or the host was closed: the client is detached already.
  virtual void AgentHostClosed(DevToolsAgentHost* host) = 0;

 protected:
  virtual ~DevToolsAgentHostClient() = default;
};

class DevToolsAgentHost : public std::enable_shared_from_this<DevToolsAgentHost> {
 public:
  // The host of a page, made on first use; null for a null or ended page.
  static std::shared_ptr<DevToolsAgentHost> GetOrCreateFor(WebContents* contents);
  // The host of that id while its page lives; null when unknown.
  static std::shared_ptr<DevToolsAgentHost> GetForId(std::string_view id);
  // A host for every live page, in the order the pages were made.
  static std::vector<std::shared_ptr<DevToolsAgentHost>> GetOrCreateAll();

  // Whether a client asking for that protocol version ("1.3", ...) is
  // served.
  static bool IsSupportedProtocolVersion(std::string_view version);

  virtual ~DevToolsAgentHost();
  DevToolsAgentHost(const DevToolsAgentHost&) = delete;
  DevToolsAgentHost& operator=(const DevToolsAgentHost&) = delete;

  // Unguessable (random hex), stable for the page's life.
  const std::string& GetId() const;
  // "page", "webview", ... (the protocol's target types).
  std::string GetType() const;
  std::string GetTitle() const;
  std::string GetURL() const;
  // Null once the page ended.
  WebContents* GetWebContents() const;

  // False when that client is attached already (or the page ended).
  bool AttachClient(DevToolsAgentHostClient* client);
  // False when that client was not attached.
  bool DetachClient(DevToolsAgentHostClient* client);
  // One protocol command from an attached client, JSON text. False when the
  // client is not attached; a malformed command is answered with the
  // protocol's error (when it has an id) and still returns true.
  bool DispatchProtocolMessage(DevToolsAgentHostClient* client, std::string_view message);
  bool IsAttached() const;

  // Tells every client AgentHostClosed and drops the host from the registry
  // (the page's end calls it; a host closed once stays closed).
  void ForceDetachAllClients();

  // Hears every command any client dispatches, before the host reads it
  // (the test hooks record them); empty to stop.
  using CommandObserver = void (*)(DevToolsAgentHost* host, std::string_view message);
  static void SetCommandObserverForTesting(CommandObserver observer);

  class Impl;

 private:
  friend class Impl;
  explicit DevToolsAgentHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::content
