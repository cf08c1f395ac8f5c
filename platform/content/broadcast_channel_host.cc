// Broadcast channels from the browser's side of a renderer's pipe. The
// renderer names the origin it believes its frame's document has; the
// browser computes it from the URL it committed in that frame, and a
// renderer naming any other dies for it: a page reaches only channels of
// its own origin, in its own session.
#include <utility>

#include "platform/content/broadcast_channel_hub.h"
#include "platform/content/browser_context.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

BroadcastChannelHub* RenderProcessHost::ChannelsForFrame(int32_t routing_id,
                                                        const std::string& storage_key) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  const std::optional<std::string> key = StorageKeyOf(frame->GetLastCommittedOriginURL());
  if (!key || *key != storage_key) {
    ShutdownForBadMessage(BadMessageReason::kBroadcastOrigin);
    return nullptr;
  }
  StoragePartition* partition =
      BrowserContext::IsLive(context_) ? context_->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetBroadcastChannelHub() : nullptr;
}

void RenderProcessHost::JoinBroadcastChannel(int32_t routing_id, std::string storage_key,
                                             std::u16string name) {
  if (BroadcastChannelHub* hub = ChannelsForFrame(routing_id, storage_key))
    hub->Join(storage_key, name, {weak_factory_.GetWeakPtr(), routing_id});
}

void RenderProcessHost::LeaveBroadcastChannel(int32_t routing_id, std::string storage_key,
                                              std::u16string name) {
  if (BroadcastChannelHub* hub = ChannelsForFrame(routing_id, storage_key))
    hub->Leave(storage_key, name, {weak_factory_.GetWeakPtr(), routing_id});
}

void RenderProcessHost::PostBroadcastMessage(int32_t routing_id, std::string storage_key,
                                             std::u16string name, std::vector<uint8_t> message) {
  if (BroadcastChannelHub* hub = ChannelsForFrame(routing_id, storage_key))
    hub->Post(storage_key, name, {weak_factory_.GetWeakPtr(), routing_id}, message);
}

void RenderProcessHost::NotifyBroadcastMessage(int32_t routing_id, const std::u16string& name,
                                               const std::vector<uint8_t>& message) {
  if (!renderer_.is_bound() || !FindFrame(routing_id)) return;
  renderer_->BroadcastMessage(routing_id, name, message);
}

}  // namespace platform::content
