// A page's WebSocket handshake while its session's request hooks have
// listeners: the proxy stands between the page's handshake client and the
// network service and runs the stages for the handshake (before request,
// before sending headers, headers sent, response headers, response
// started, then completed or failed). Listeners may cancel it and change
// the request headers and the response headers a page sees; a redirect
// answer changes nothing (a WebSocket does not follow one). Once the
// handshake has ended, the open connection goes to the page unchanged and
// the proxy deletes itself: it never sees the frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/content_client.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/websocket_interfaces.h"

namespace brivanel {

class RequestStageHooks;

class InterceptedWebSocket {
 public:
  // Starts the handshake's stages; the proxy owns itself from here.
  // `hooks` is held weakly (the session may go first): without it, the
  // stages are skipped. `request_id_counter` is the browser client's, the
  // one its loader factories draw from, and must outlive the proxy.
  static void StartProxying(platform::base::WeakPtr<RequestStageHooks> hooks,
                            platform::content::ContentBrowserClient::WebSocketFactory factory,
                            const platform::base::Url& url,
                            const platform::base::Url& site_for_cookies,
                            const std::optional<std::string>& user_agent,
                            platform::ipc::PendingRemote<platform::net::WebSocketHandshakeClient> client,
                            int32_t render_process_id, int32_t frame_routing_id,
                            const std::string& initiator_origin, uint64_t* request_id_counter);

  // For tests: the proxies alive on this thread.
  static int LiveCountForTesting();
};

}  // namespace brivanel
