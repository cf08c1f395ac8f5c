/*
 * Carries calls from one frame's pipe to the WebPage linked to that frame's contents.
 * BindFrameUtilityForFrame registers a binder on the frame, and each pipe it is handed becomes a
 * heap object through Create. The frame is remembered by process and routing id, and the page is
 * looked up afresh on each call, so neither is held as a pointer. Disconnect, the end of the
 * contents and a refused zoom level all finish in `delete this`.
 */
#include "browser/api/page/frame_utility_receiver.h"

#include <cmath>
#include <utility>

#include "browser/api/page/web_page.h"
#include "platform/base/task_runner.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

using platform::content::RenderFrameHost;

int g_receivers = 0;

}  // namespace

void FrameUtilityReceiver::Create(RenderFrameHost* frame,
                                  platform::ipc::PendingReceiver<wire::FrameUtility> receiver) {
  new FrameUtilityReceiver(frame, std::move(receiver));
}

FrameUtilityReceiver::FrameUtilityReceiver(
    RenderFrameHost* frame, platform::ipc::PendingReceiver<wire::FrameUtility> receiver)
    : contents_(frame->GetWebContents()),
      process_id_(frame->GetProcess()->GetID()),
      routing_id_(frame->GetRoutingID()) {
  ++g_receivers;
  contents_->AddObserver(this);
  if (!receiver_.Bind(std::move(receiver))) {
    // Deleting here would destroy the object while its constructor still runs, so the end is
    // posted; the weak pointer drops the task if the contents end first.
    platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
        &FrameUtilityReceiver::OnDisconnected, weak_factory_.GetWeakPtr()));
    return;
  }
  receiver_.endpoint()->set_disconnect_handler(platform::base::BindOnce(
      [](platform::base::WeakPtr<FrameUtilityReceiver> self, int32_t reason, std::string) {
        if (!self) return;
        // The process is shut down before OnDisconnected because the id is read from `self`, which
        // that call deletes.
        if (reason == platform::ipc::kDisconnectBadMessage) {
          if (auto* process = platform::content::RenderProcessHost::FromID(self->process_id_))
            process->ShutdownForBadMessage(
                platform::content::BadMessageReason::kRuntimeMessageRefused);
        }
        self->OnDisconnected();
      },
      weak_factory_.GetWeakPtr()));
}

FrameUtilityReceiver::~FrameUtilityReceiver() {
  --g_receivers;
  // Null means WebContentsDestroyed has already removed this observer; on the other paths the
  // contents live on and must forget it.
  if (contents_) contents_->RemoveObserver(this);
}

int FrameUtilityReceiver::CountForTesting() { return g_receivers; }

void FrameUtilityReceiver::OnDisconnected() { delete this; }

void FrameUtilityReceiver::WebContentsDestroyed() {
  contents_->RemoveObserver(this);
  // Cleared before the delete so that the destructor does not remove the observer a second time.
  contents_ = nullptr;
  delete this;
}

WebPage* FrameUtilityReceiver::Page() const {
  return contents_ ? WebPage::FromContents(contents_) : nullptr;
}

void FrameUtilityReceiver::OnFrameNotice() {
  if (WebPage* page = Page())
    page->OnUtilityMainFrameNotice(RenderFrameHost::FromID(process_id_, routing_id_));
}

void FrameUtilityReceiver::SetTemporaryZoomLevel(double level) {
  // The renderer refuses such levels before sending; one arriving anyway
  // comes from a renderer that cannot be trusted.
  if (!std::isfinite(level)) {
    platform::ipc::records::ReportBadMessage({std::string(wire::FrameUtility::kName),
                                     static_cast<int32_t>(kSetTemporaryZoomLevelOrdinal), false,
                                     platform::ipc::records::ValidationError::kNone});
    if (auto* process = platform::content::RenderProcessHost::FromID(process_id_))
      process->ShutdownForBadMessage(platform::content::BadMessageReason::kRuntimeMessageRefused);
    // No member may be touched after this, hence the return before Page() is reached.
    delete this;
    return;
  }
  if (WebPage* page = Page()) page->SetTemporaryZoomLevel(level);
}

void FrameUtilityReceiver::GetZoomLevel(GetZoomLevelCallback callback) {
  WebPage* page = Page();
  if (!page) {
    // The renderer's main thread waits for this answer: the level of a
    // page nobody zoomed.
    std::move(callback).Run(0.0);
    return;
  }
  // The callback moves to the page, which takes over the duty to answer.
  page->ReplyZoomLevel(std::move(callback));
}

void BindFrameUtilityForFrame(RenderFrameHost* frame) {
  frame->AddInterfaceBinder(
      std::string(wire::FrameUtility::kName),
      platform::base::BindRepeating(
          [](RenderFrameHost* frame, platform::ipc::PipeHandle pipe) {
            FrameUtilityReceiver::Create(
                frame, platform::ipc::PendingReceiver<wire::FrameUtility>(std::move(pipe)));
          },
          frame));
}

}  // namespace brivanel
