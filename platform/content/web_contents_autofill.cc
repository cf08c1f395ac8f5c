// The suggestion popup's messages: a frame's request to show or hide the
// popup of one of its fields goes to the contents' observers (the popup
// itself is the browser's), and an accepted row goes back to that frame.
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace platform::content {

void WebContents::OnAutofillPopupRequested(RenderFrameHost* frame,
                                           const AutofillPopupRequest& request) {
  // A frame a navigation left behind shows no suggestions.
  if (!frame->IsActive()) return;
  for (WebContentsObserver& observer : observers_) observer.AutofillPopupRequested(frame, request);
}

void WebContents::OnAutofillPopupHideRequested(RenderFrameHost* frame) {
  for (WebContentsObserver& observer : observers_) observer.AutofillPopupHideRequested(frame);
}

void WebContents::AcceptAutofillSuggestion(RenderFrameHost* frame, int32_t field,
                                           const std::u16string& value) {
  if (!frame || frame->GetWebContents() != this || field <= 0) return;
  if (Renderer* renderer = LiveRenderer(frame))
    renderer->AcceptAutofillSuggestion(frame->GetRoutingID(), field, value);
}

void RenderProcessHost::ShowAutofillPopup(int32_t routing_id, int32_t field, double x, double y,
                                          double width, double height,
                                          std::vector<std::u16string> values,
                                          std::vector<std::u16string> labels, bool rtl) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  AutofillPopupRequest request;
  request.field = field;
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = height;
  request.values = std::move(values);
  request.labels = std::move(labels);
  request.rtl = rtl;
  frame->GetWebContents()->OnAutofillPopupRequested(frame, request);
}

void RenderProcessHost::HideAutofillPopup(int32_t routing_id) {
  if (RenderFrameHost* frame = FrameOrKill(routing_id))
    frame->GetWebContents()->OnAutofillPopupHideRequested(frame);
}

}  // namespace platform::content
