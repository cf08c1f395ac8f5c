// blob: URLs from the browser's side of a renderer's pipe. The renderer
// names the origin it believes its frame's document has; the browser
// computes it from the URL it committed in that frame, and a renderer
// naming any other, or registering a URL that carries another, dies for it.
// A read of another origin's URL finds nothing.
#include <utility>

#include "platform/content/blob_url_registry.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

BlobUrlRegistry* RenderProcessHost::BlobUrlsForFrame(int32_t routing_id, const std::string& origin) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  const std::optional<std::string> own = BlobUrlOriginOf(frame->GetLastCommittedURL());
  if (!own || *own != origin) {
    ShutdownForBadMessage(BadMessageReason::kBlobUrlOrigin);
    return nullptr;
  }
  StoragePartition* partition =
      BrowserContext::IsLive(context_) ? context_->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetBlobUrlRegistry() : nullptr;
}

void RenderProcessHost::RegisterBlobUrl(int32_t routing_id, std::string origin, std::string url,
                                        std::string type, std::vector<uint8_t> bytes) {
  BlobUrlRegistry* registry = BlobUrlsForFrame(routing_id, origin);
  if (!registry) return;
  // The URL says whose it is: it must say the frame's origin, and be a
  // whole address of its own (no fragment, something after the origin).
  const std::string prefix = "blob:" + origin + "/";
  if (!url.starts_with(prefix) || url.size() == prefix.size() ||
      url.find('#') != std::string::npos || !base::Url(url).is_valid()) {
    ShutdownForBadMessage(BadMessageReason::kBlobUrlOrigin);
    return;
  }
  BlobUrlRegistry::Blob blob{origin, std::move(type),
                             std::make_shared<const std::string>(bytes.begin(), bytes.end())};
  registry->Register(url, std::move(blob), FindFrame(routing_id));
}

void RenderProcessHost::RevokeBlobUrl(int32_t routing_id, std::string origin, std::string url) {
  if (BlobUrlRegistry* registry = BlobUrlsForFrame(routing_id, origin)) registry->Revoke(url, origin);
}

void RenderProcessHost::ReadBlobUrl(int32_t routing_id, std::string origin, std::string url,
                                    ReadBlobUrlCallback callback) {
  BlobUrlRegistry* registry = BlobUrlsForFrame(routing_id, origin);
  std::optional<BlobUrlRegistry::Blob> blob =
      registry ? registry->Find(url, origin) : std::nullopt;
  if (!blob) {
    std::move(callback).Run(false, {}, {});
    return;
  }
  std::move(callback).Run(true, std::move(blob->type),
                          std::vector<uint8_t>(blob->bytes->begin(), blob->bytes->end()));
}

}  // namespace platform::content
