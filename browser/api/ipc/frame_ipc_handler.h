// The browser's end of one frame's page-traffic connection: it hands each
// message, with the frame that sent it, to the page object of the frame's
// platform page, and adds nothing of its own. It owns itself and lives as
// long as both its connection and the platform page: a closed connection
// or the platform page's end deletes it. A frame whose renderer binds the
// interface in several contexts has one handler per connection.
//
// A request (invoke or synchronous message) for a platform page that has
// no page object is dropped with its reply callback; the platform treats
// that as an error on the connection, which closes, and the handler goes
// with it. UI thread only.
#pragma once

#include <string>

#include "ipc/runtime_interfaces.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/interface_pipe.h"

namespace brivanel {

class WebPage;

class FrameIpcHandler : public wire::ApiIpc, public platform::content::WebContentsObserver {
 public:
  static void Create(platform::content::RenderFrameHost* frame,
                     platform::ipc::PendingReceiver<wire::ApiIpc> receiver);

  FrameIpcHandler(const FrameIpcHandler&) = delete;
  FrameIpcHandler& operator=(const FrameIpcHandler&) = delete;

  // ApiIpc.
  void SendMessage(bool internal, std::string channel,
                   platform::ipc::CloneableMessage arguments) override;
  void SendRequest(bool internal, std::string channel, platform::ipc::CloneableMessage arguments,
                   SendRequestCallback callback) override;
  void SendPostMessage(std::string channel, platform::ipc::CloneableMessage message) override;
  void SendMessageSync(bool internal, std::string channel,
                       platform::ipc::CloneableMessage arguments,
                       SendMessageSyncCallback callback) override;
  using wire::ApiIpc::SendMessageSync;
  void SendToHost(std::string channel, platform::ipc::CloneableMessage arguments) override;

  // WebContentsObserver.
  void WebContentsDestroyed() override;

  // Live handlers, for tests.
  static int CountForTesting();

 private:
  FrameIpcHandler(platform::content::RenderFrameHost* frame,
                  platform::ipc::PendingReceiver<wire::ApiIpc> receiver);
  ~FrameIpcHandler() override;

  void OnDisconnected();
  // A request for a platform page without a page object: dropped, and the
  // connection closed with this handler.
  void DropRequest(SendRequestCallback callback);
  // The page of the observed platform page; null when it has none.
  WebPage* Page() const;
  // The frame that bound the connection; null once it has gone.
  platform::content::RenderFrameHost* Frame() const;

  platform::content::WebContents* contents_;
  const int process_id_;
  const int routing_id_;
  platform::ipc::Receiver<wire::ApiIpc> receiver_{this};
  platform::base::WeakPtrFactory<FrameIpcHandler> weak_factory_{this};
};

// Lets `frame`'s renderer bind the page-traffic interface: always for a
// main frame, for a subframe only when its page's preferences allow it.
// Each bind makes one handler.
void BindApiIpcForFrame(platform::content::RenderFrameHost* frame);

}  // namespace brivanel
