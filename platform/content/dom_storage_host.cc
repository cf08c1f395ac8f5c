// Web storage from the browser's side of a renderer's pipe. The renderer
// names the storage key it believes its frame's document has; the browser
// computes the key from the URL it committed in that frame, and a renderer
// naming any other dies for it. Session storage is the frame's page's.
#include <utility>

#include "platform/content/browser_context.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/render_process_host.h"
#include "platform/content/web_contents.h"

namespace platform::content {

// The gate that the four storage calls below pass before they touch an area. The out parameters
// are set only when a frame is returned. Null means either that the process was shut down or that
// there is no storage to use; OpenStorageArea tells the two apart by killed_for_bad_message_.
RenderFrameHost* RenderProcessHost::FrameForStorage(int32_t routing_id,
                                                    const std::string& storage_key,
                                                    DOMStorageContext** storage,
                                                    uint64_t* namespace_id) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  // Worked out anew at each call, since the frame may have committed another document since the
  // last one.
  const std::optional<std::string> key = StorageKeyOf(frame->GetLastCommittedOriginURL());
  // A document without a key has no storage, so naming any key for it is as bad as naming a wrong
  // one.
  if (!key || *key != storage_key) {
    ShutdownForBadMessage(BadMessageReason::kStorageKey);
    return nullptr;
  }
  StoragePartition* partition =
      BrowserContext::IsLive(context_) ? context_->GetDefaultStoragePartition() : nullptr;
  WebContents* page = frame->GetWebContents();
  // Not the renderer's doing, so the call fails quietly and the process lives on.
  if (!partition || !page) return nullptr;
  *storage = partition->GetDOMStorageContext();
  *namespace_id = page->page_id();
  return frame;
}

void RenderProcessHost::OpenStorageArea(int32_t routing_id, int32_t kind, std::string storage_key,
                                        OpenStorageAreaCallback callback) {
  DOMStorageContext* storage = nullptr;
  uint64_t namespace_id = 0;
  if (!FrameForStorage(routing_id, storage_key, &storage, &namespace_id)) {
    // Killed, or no session to keep it: an empty area that keeps nothing.
    if (!killed_for_bad_message_) std::move(callback).Run({}, {});
    return;
  }
  // Reading the items and registering the frame happen in one step, so no change can fall between
  // the snapshot sent back and the first notification.
  const DOMStorageContext::Items& items =
      storage->Open(static_cast<StorageKindId>(kind), namespace_id, storage_key,
                    {weak_factory_.GetWeakPtr(), routing_id});
  // Parallel lists: keys[i] belongs to values[i], in the order of the map. They are copies, as
  // items refers to the live area.
  std::vector<std::u16string> keys, values;
  keys.reserve(items.size());
  values.reserve(items.size());
  for (const auto& [name, value] : items) {
    keys.push_back(name);
    values.push_back(value);
  }
  std::move(callback).Run(std::move(keys), std::move(values));
}

void RenderProcessHost::SetStorageItem(int32_t routing_id, int32_t kind, std::string storage_key,
                                       std::u16string key, std::u16string value) {
  DOMStorageContext* storage = nullptr;
  uint64_t namespace_id = 0;
  // The frame is kept for its URL: the one other frames are told comes from the browser's own
  // record, not from the renderer's message.
  RenderFrameHost* frame = FrameForStorage(routing_id, storage_key, &storage, &namespace_id);
  if (!frame) return;
  // Over the quota nothing is stored: the page's own engine refused it
  // first, unless another page filled the area meanwhile.
  storage->SetItem(static_cast<StorageKindId>(kind), namespace_id, storage_key, key, value,
                   {weak_factory_.GetWeakPtr(), routing_id}, frame->GetLastCommittedURL().spec());
}

void RenderProcessHost::RemoveStorageItem(int32_t routing_id, int32_t kind,
                                          std::string storage_key, std::u16string key) {
  DOMStorageContext* storage = nullptr;
  uint64_t namespace_id = 0;
  RenderFrameHost* frame = FrameForStorage(routing_id, storage_key, &storage, &namespace_id);
  if (!frame) return;
  // A name the area does not hold ends there, with nothing written and nobody told.
  storage->RemoveItem(static_cast<StorageKindId>(kind), namespace_id, storage_key, key,
                      {weak_factory_.GetWeakPtr(), routing_id},
                      frame->GetLastCommittedURL().spec());
}

void RenderProcessHost::ClearStorageArea(int32_t routing_id, int32_t kind,
                                         std::string storage_key) {
  DOMStorageContext* storage = nullptr;
  uint64_t namespace_id = 0;
  RenderFrameHost* frame = FrameForStorage(routing_id, storage_key, &storage, &namespace_id);
  if (!frame) return;
  // The page's namespace is passed for either kind; the context ignores it for local storage. The
  // process and routing id name the source, so this frame does not hear its own clear.
  storage->Clear(static_cast<StorageKindId>(kind), namespace_id, storage_key,
                 {weak_factory_.GetWeakPtr(), routing_id}, frame->GetLastCommittedURL().spec());
}

// The way back to the renderer, called by DOMStorageContext::Notify for each listening frame.
// Removing "a" arrives with has_key and has_old_value true and has_new_value false; a clear has
// all three false, and reset is true only when it came from ClearData.
void RenderProcessHost::NotifyStorageChanged(int32_t routing_id, int32_t kind, std::u16string key,
                                             std::u16string old_value, std::u16string new_value,
                                             std::string url, bool has_key, bool has_old_value,
                                             bool has_new_value, bool reset) {
  // The pipe may be unbound or the frame gone by now; the change is then dropped, as there is no
  // document to tell.
  if (!renderer_.is_bound() || !FindFrame(routing_id)) return;
  renderer_->StorageChanged(routing_id, kind, std::move(key), std::move(old_value),
                            std::move(new_value), std::move(url), has_key, has_old_value,
                            has_new_value, reset);
}

}  // namespace platform::content
