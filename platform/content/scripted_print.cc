// A page script's print request: the frame's embedder answers (there is no
// print dialog of the platform's own).
#include "platform/content/content_client.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

void RenderProcessHost::ScriptedPrint(int32_t routing_id, int32_t document_cookie,
                                      ScriptedPrintCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  ContentBrowserClient* client = GetContentBrowserClient();
  if (!client) return std::move(callback).Run(true, false);
  client->ScriptedPrint(frame, document_cookie, std::move(callback));
}

}  // namespace platform::content
