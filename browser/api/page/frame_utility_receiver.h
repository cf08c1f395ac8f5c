// The browser's end of one frame's utility connection: the frame object's
// zoom calls and the frame's first-layout notice, each handed to the page
// object of the frame's platform page. It owns itself: the connection's
// close or the platform page's end deletes it. A call for a platform page
// without a page object changes nothing; its zoom query is answered with
// the default level so that the renderer, which waits for it, never hangs.
//
// A zoom level that is not a finite number is a message no sound renderer
// sends: the renderer is shut down for it and nothing changes. UI thread.
#pragma once

#include "ipc/runtime_interfaces.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/web_contents.h"
#include "platform/ipc/interface_pipe.h"

namespace brivanel {

class WebPage;

class FrameUtilityReceiver : public wire::FrameUtility,
                             public platform::content::WebContentsObserver {
 public:
  static void Create(platform::content::RenderFrameHost* frame,
                     platform::ipc::PendingReceiver<wire::FrameUtility> receiver);

  FrameUtilityReceiver(const FrameUtilityReceiver&) = delete;
  FrameUtilityReceiver& operator=(const FrameUtilityReceiver&) = delete;

  // FrameUtility.
  void OnFrameNotice() override;
  void SetTemporaryZoomLevel(double level) override;
  void GetZoomLevel(GetZoomLevelCallback callback) override;
  using wire::FrameUtility::GetZoomLevel;

  // WebContentsObserver.
  void WebContentsDestroyed() override;

  // Live receivers, for tests.
  static int CountForTesting();

 private:
  FrameUtilityReceiver(platform::content::RenderFrameHost* frame,
                       platform::ipc::PendingReceiver<wire::FrameUtility> receiver);
  ~FrameUtilityReceiver() override;

  void OnDisconnected();
  WebPage* Page() const;

  platform::content::WebContents* contents_;
  const int process_id_;
  const int routing_id_;
  platform::ipc::Receiver<wire::FrameUtility> receiver_{this};
  platform::base::WeakPtrFactory<FrameUtilityReceiver> weak_factory_{this};
};

// Lets `frame`'s renderer bind the utility interface; each bind makes one
// receiver.
void BindFrameUtilityForFrame(platform::content::RenderFrameHost* frame);

}  // namespace brivanel
