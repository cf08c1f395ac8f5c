// A frame's extension messages, handed to the embedder's extension layer
// with the browser's own record of the frame.

#include "platform/content/content_client.h"
#include "platform/content/extension_frame_handler.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

// Both methods resolve the renderer's routing id through FrameOrKill, look up the embedder's
// handler anew for each message, and pass the payload on unchecked. A request's callback carries
// the outcome back as a plain number; a host message has no answer.
void RenderProcessHost::ExtensionRequest(int32_t routing_id, int32_t world_id, std::string name,
                                         std::string arguments,
                                         ExtensionRequestCallback callback) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  // The callback is destroyed unrun here, so not even kDropped is reported.
  if (!frame) return;
  ContentBrowserClient* client = GetContentBrowserClient();
  ExtensionFrameHandler* handler = client ? client->GetExtensionFrameHandler() : nullptr;
  // With no client or no handler the call is still answered, with 0 and two empty strings.
  if (!handler) {
    std::move(callback).Run(static_cast<uint32_t>(ExtensionCallOutcome::kDropped), {}, {});
    return;
  }
  // The reply callback is bound first and the handler supplies the rest; kBadArguments, say, goes
  // out as 3.
  handler->HandleRequest(
      frame, world_id, std::move(name), std::move(arguments),
      base::BindOnce(
          [](ExtensionRequestCallback callback, ExtensionCallOutcome outcome, std::string results,
             std::string error) {
            std::move(callback).Run(static_cast<uint32_t>(outcome), std::move(results),
                                    std::move(error));
          },
          std::move(callback)));
}

void RenderProcessHost::ExtensionHostMessage(int32_t routing_id, int32_t world_id,
                                             std::string message) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return;
  ContentBrowserClient* client = GetContentBrowserClient();
  // Without a handler the message is dropped silently.
  if (ExtensionFrameHandler* handler = client ? client->GetExtensionFrameHandler() : nullptr)
    handler->HandleMessage(frame, world_id, std::move(message));
}

}  // namespace platform::content
