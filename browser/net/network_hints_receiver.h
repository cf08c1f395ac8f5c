// The network hints of one frame. A preconnect hint opens no connection:
// the frame's session reports it to the application as an event, and only
// once the application holds that session's object. What the renderer
// sends is checked first: a hint names an http(s) origin or is dropped.
// UI thread.
#pragma once

#include <memory>
#include <string>

namespace platform::content {
class RenderFrameHost;
}

namespace brivanel {

class SessionContext;

class NetworkHintsReceiver {
 public:
  // The receiver of `frame`'s hints pipe.
  static std::unique_ptr<NetworkHintsReceiver> Create(platform::content::RenderFrameHost* frame);

  NetworkHintsReceiver(int process_id, int routing_id, SessionContext* context);
  ~NetworkHintsReceiver();

  // True when the hint became an event.
  bool Preconnect(const std::string& scheme, const std::string& host, int port,
                  bool allow_credentials);

  // Serves `frame`'s hints pipe (platform::net::NetworkHintsHandler) with a
  // receiver of its own, which lives as long as the pipe.
  static void BindForFrame(platform::content::RenderFrameHost* frame);

 private:
  int process_id_;
  int routing_id_;
  SessionContext* context_;
};

}  // namespace brivanel
