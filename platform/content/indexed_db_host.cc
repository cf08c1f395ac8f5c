// IndexedDB from the browser's side of a renderer's pipe: as with web
// storage, the browser computes the storage key from the URL it committed
// in the frame, and a renderer naming any other dies for it. So does one
// naming a connection or a turn its frame does not hold, or telling
// another document's connection of a version change without holding the
// database's turn.
#include <utility>

#include "platform/content/browser_context.h"
#include "platform/content/dom_storage_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/indexed_db_connections.h"
#include "platform/content/indexed_db_context.h"
#include "platform/content/render_process_host.h"

namespace platform::content {

// The gate for requests that name a storage key. Null means the frame was not found, the key did
// not match, or the session's partition is gone. Callers tell these apart by
// `killed_for_bad_message_`: they send an empty answer only if the renderer was not ended for a
// bad message.
IndexedDBContext* RenderProcessHost::IndexedDBFor(int32_t routing_id,
                                                 const std::string& storage_key) {
  RenderFrameHost* frame = FrameOrKill(routing_id);
  if (!frame) return nullptr;
  const std::optional<std::string> key = StorageKeyOf(frame->GetLastCommittedOriginURL());
  // The renderer's key is only compared, against one derived from the committed URL. A URL that
  // gives no storage key counts as a mismatch as well.
  if (!key || *key != storage_key) {
    ShutdownForBadMessage(BadMessageReason::kStorageKey);
    return nullptr;
  }
  // Liveness is asked before context_ is dereferenced. A session that is gone is not the
  // renderer's fault, so this path returns null without ending the process.
  StoragePartition* partition =
      BrowserContext::IsLive(context_) ? context_->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetIndexedDBContext() : nullptr;
}

void RenderProcessHost::OpenIndexedDB(int32_t routing_id, std::string storage_key,
                                      std::u16string name, OpenIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run(false, 0, {}, {}, {}, {});
    return;
  }
  // The result is a local value, so its texts can be moved into the reply without another copy,
  // which matters for a database near the quota.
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
    if (!killed_for_bad_message_) std::move(callback).Run(false, 0, 0);
    return;
  }
  // The lists are moved all the way into the change log. Their lengths are not compared here;
  // Commit does that and returns false when they disagree.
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
  int64_t before = 0, after = 0;
  // On failure both generations are 0, since Commit clears them first and sets them only once the
  // data is written.
  const bool done = databases->Commit(storage_key, name, std::move(changes), &before, &after);
  std::move(callback).Run(done, before, after);
}

void RenderProcessHost::DeleteIndexedDB(int32_t routing_id, std::string storage_key,
                                        std::u16string name, DeleteIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run(false);
    return;
  }
  // Deleting a database that does not exist is a success too, as SQLite does not treat a DELETE
  // without matching rows as an error.
  std::move(callback).Run(databases->Delete(storage_key, name));
}

IndexedDBConnections* RenderProcessHost::IndexedDBConnectionsOf() const {
  // A renderer's frames can outlive their session's context (pages freed
  // as the isolate goes): then there is nothing left to tell.
  StoragePartition* partition =
      BrowserContext::IsLive(context_) ? context_->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetIndexedDBConnections() : nullptr;
}

void RenderProcessHost::AcquireIndexedDBTurn(int32_t routing_id, std::string storage_key,
                                             std::u16string name,
                                             AcquireIndexedDBTurnCallback callback) {
  // IndexedDBFor is called for its checks; its result is only tested for null. The turn itself
  // lives in the connections object.
  IndexedDBConnections* connections =
      IndexedDBFor(routing_id, storage_key) ? IndexedDBConnectionsOf() : nullptr;
  if (!connections) {
    // Ticket 0 cannot be mistaken for a real one, because ids start at 1.
    if (!killed_for_bad_message_) std::move(callback).Run(0, false);
    return;
  }
  bool granted = false;
  // The queue gets a weak pointer, so a waiting ticket does not dangle when this process object
  // goes; GrantFront then skips it. If `granted` is false, the same ticket number comes back later
  // through NotifyIndexedDBTurnGranted.
  const int64_t ticket =
      connections->Acquire(storage_key, name, {GetWeakPtr(), routing_id}, &granted);
  std::move(callback).Run(ticket, granted);
}

void RenderProcessHost::ReleaseIndexedDBTurn(int32_t routing_id, int64_t ticket) {
  // The message has no storage key, so just the frame is checked here, and Release checks that the
  // ticket belongs to it. If the session is gone there is nothing to release and no penalty.
  if (!FrameOrKill(routing_id)) return;
  IndexedDBConnections* connections = IndexedDBConnectionsOf();
  if (connections && !connections->Release(this, routing_id, ticket))
    ShutdownForBadMessage(BadMessageReason::kIndexedDBConnection);
}

void RenderProcessHost::ConnectIndexedDB(int32_t routing_id, bool connect,
                                         std::string storage_key, std::u16string name,
                                         ConnectIndexedDBCallback callback) {
  IndexedDBConnections* connections =
      IndexedDBFor(routing_id, storage_key) ? IndexedDBConnectionsOf() : nullptr;
  if (!connections) {
    if (!killed_for_bad_message_) std::move(callback).Run(0, {});
    return;
  }
  std::vector<IndexedDBPeer> peers;
  // Peers leaves out the asking frame, so its own new connection could not show up in the list. If
  // another frame holds connection 3, this one might receive id 4 with 3 as its peer.
  for (int64_t id : connections->Peers(storage_key, name, this, routing_id)) {
    IndexedDBPeer peer;
    peer.connection = id;
    peers.push_back(peer);
  }
  // With `connect` false the call just lists the peers: nothing is recorded and the id is 0.
  const int64_t id =
      connect ? connections->Connect(storage_key, name, {GetWeakPtr(), routing_id}) : 0;
  std::move(callback).Run(id, std::move(peers));
}

void RenderProcessHost::IndexedDBConnectionChanged(int32_t routing_id, bool closed,
                                                   int64_t connection) {
  // A close can be reported once per connection: the first report erases the entry, and a second
  // finds none, which ends the renderer as a bad message. Reports that it stays open may repeat,
  // as they leave the entry in place.
  if (!FrameOrKill(routing_id)) return;
  IndexedDBConnections* connections = IndexedDBConnectionsOf();
  if (connections && !connections->Changed(this, routing_id, connection, closed))
    ShutdownForBadMessage(BadMessageReason::kIndexedDBConnection);
}

void RenderProcessHost::SendIndexedDBVersionChange(int32_t routing_id, std::string storage_key,
                                                   std::u16string name, int64_t connection,
                                                   int64_t old_version, int64_t new_version) {
  // No reply is due, so a null result needs no further handling.
  if (!IndexedDBFor(routing_id, storage_key)) return;
  IndexedDBConnections* connections = IndexedDBConnectionsOf();
  // A connection that has closed in the meantime still gives true, so losing that race does not
  // end the sender.
  if (connections && !connections->VersionChange(this, routing_id, storage_key, name, connection,
                                                 old_version, new_version))
    ShutdownForBadMessage(BadMessageReason::kIndexedDBConnection);
}

void RenderProcessHost::RefreshIndexedDB(int32_t routing_id, std::string storage_key,
                                         std::u16string name, int64_t generation,
                                         RefreshIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run(0, 0, false, false, {}, {}, {}, {}, {});
    return;
  }
  IndexedDBContext::Refreshed r = databases->Refresh(storage_key, name, generation);
  // Refers into `r`, which therefore has to stay alive until the moves below are done.
  IndexedDBContext::Database& db = r.database;
  if (r.whole) {
    // For a whole database the lists are its records, not changes, so `kinds` is empty. A deleted
    // database arrives here too, with `found` false and version 0, and the new generation tells
    // the page that its copy is out of date.
    std::move(callback).Run(r.generation, db.found ? db.version : 0, true, db.found,
                            std::move(db.schema), {}, std::move(db.stores), std::move(db.keys),
                            std::move(db.values));
    return;
  }
  // Also the answer for a copy that is already current: `found` is then false and the lists are
  // empty, and the unchanged generation is what tells it from a missing database.
  std::move(callback).Run(r.generation, db.version, false, db.found, std::move(db.schema),
                          std::move(r.kinds), std::move(r.stores), std::move(r.keys),
                          std::move(r.values));
}

void RenderProcessHost::ListIndexedDB(int32_t routing_id, std::string storage_key,
                                      ListIndexedDBCallback callback) {
  IndexedDBContext* databases = IndexedDBFor(routing_id, storage_key);
  if (!databases) {
    if (!killed_for_bad_message_) std::move(callback).Run({});
    return;
  }
  std::vector<IndexedDBInfo> out;
  // The loop keeps the returned list alive while it runs, and the elements are not const, so each
  // name can be moved out.
  for (auto& [name, version] : databases->List(storage_key)) {
    IndexedDBInfo info;
    info.name = std::move(name);
    info.version = version;
    out.push_back(std::move(info));
  }
  std::move(callback).Run(std::move(out));
}

// The frame may have gone since its connection was recorded, or the pipe may be unbound; the
// notice is then dropped. The other two notices below have the same guard.
void RenderProcessHost::NotifyIndexedDBVersionChange(int32_t routing_id, int64_t connection,
                                                     int64_t old_version, int64_t new_version) {
  if (!renderer_.is_bound() || !FindFrame(routing_id)) return;
  renderer_->IndexedDBVersionChange(routing_id, connection, old_version, new_version);
}

// Goes to the other frames at the database, not to the connection's owner, which Closed leaves
// out. `connection` is therefore an id that the receiver does not hold itself.
void RenderProcessHost::NotifyIndexedDBConnectionChanged(int32_t routing_id, bool closed,
                                                         int64_t connection) {
  if (!renderer_.is_bound() || !FindFrame(routing_id)) return;
  renderer_->IndexedDBPeerChanged(routing_id, closed, connection);
}

// The ticket is passed along because a frame may be waiting at several databases and has to know
// which turn came up. The ticket stays at the front of its queue until it is released or its frame
// is forgotten.
void RenderProcessHost::NotifyIndexedDBTurnGranted(int32_t routing_id, int64_t ticket) {
  if (!renderer_.is_bound() || !FindFrame(routing_id)) return;
  renderer_->IndexedDBTurnGranted(routing_id, ticket);
}

}  // namespace platform::content
