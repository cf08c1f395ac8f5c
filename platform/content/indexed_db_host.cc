// IndexedDB from the browser's side of a renderer's pipe: as with web
// storage, the browser computes the storage key from the URL it committed
// in the frame, and a renderer naming any other dies for it.
#include <utility>

#include "platform/content/browser_context.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/indexed_db_context.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

IndexedDBContext* RenderProcessHost::IndexedDBFor(int32_t routing_id,
                                                 const std::string& storage_key) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  const std::optional<std::string> key = StorageKeyOf(frame->GetLastCommittedOriginURL());
  if (!key || *key != storage_key) {
    ShutdownForBadMessage(BadMessageReason::kStorageKey);
    return nullptr;
  }
  StoragePartition* partition = context_ ? context_->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetIndexedDBContext() : nullptr;
}

void RenderProcessHost::OpenIndexedDB(int32_t routing_id, std::string storage_key,
                                      std::u16string name, OpenIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run(false, 0, {}, {}, {}, {});
    return;
  }
  IndexedDBContext::Database db = databases->Load(storage_key, name);
  std::move(callback).Run(db.found, db.version, std::move(db.schema), std::move(db.stores),
                          std::move(db.keys), std::move(db.values));
}

void RenderProcessHost::CommitIndexedDB(int32_t routing_id, std::string storage_key,
                                        std::u16string name, int64_t version, bool whole,
                                        std::u16string schema, std::vector<std::u16string> cleared,
                                        std::vector<std::u16string> stores,
                                        std::vector<std::u16string> keys,
                                        std::vector<std::u16string> values,
                                        std::vector<std::u16string> removed_stores,
                                        std::vector<std::u16string> removed_keys,
                                        CommitIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run(false);
    return;
  }
  IndexedDBContext::Changes changes;
  changes.version = version;
  changes.whole = whole;
  changes.schema = std::move(schema);
  changes.cleared = std::move(cleared);
  changes.stores = std::move(stores);
  changes.keys = std::move(keys);
  changes.values = std::move(values);
  changes.removed_stores = std::move(removed_stores);
  changes.removed_keys = std::move(removed_keys);
  std::move(callback).Run(databases->Commit(storage_key, name, changes));
}

void RenderProcessHost::DeleteIndexedDB(int32_t routing_id, std::string storage_key,
                                        std::u16string name, DeleteIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run(false);
    return;
  }
  std::move(callback).Run(databases->Delete(storage_key, name));
}

}  // namespace platform::content
