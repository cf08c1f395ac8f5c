/*
 * Keeps a queue of tickets per database, whose front holds the turn, and beside it a map of open
 * connections by id. Acquire and Release move a queue along, HoldsTurn reads its front, and
 * VersionChange depends on that check before it passes a message to another frame. Forget prunes
 * both maps first and sends its notices afterwards, through Closed and GrantFront. Tickets and
 * connections draw their ids from one counter that starts above 0, so callers can use 0 for
 * "none".
 */
#include "platform/content/indexed_db_connections.h"

#include <algorithm>
#include <set>

#include "platform/content/render_process_host.h"

namespace platform::content {
namespace {

// Compares the weak pointer's present target, so a frame whose process is gone yields null and
// matches no live process, even when the routing id is equal.
bool Is(const IndexedDBConnections::Frame& frame, const RenderProcessHost* process,
        int32_t routing_id) {
  return frame.process.get() == process && frame.routing_id == routing_id;
}

}  // namespace

int64_t IndexedDBConnections::Acquire(const std::string& key, const std::u16string& name,
                                      Frame frame, bool* granted) {
  // The lookup creates the queue for a first request. The size is tested after the push: the first
  // ticket sees 1 and has the turn at once, a second sees 2 and waits until GrantFront reaches it.
  std::deque<Ticket>& queue = turns_[{key, name}];
  const int64_t id = ++last_id_;
  queue.push_back({id, std::move(frame)});
  *granted = queue.size() == 1;
  return id;
}

bool IndexedDBConnections::Release(const RenderProcessHost* process, int32_t routing_id,
                                   int64_t ticket) {
  // The ticket comes without its database, so every queue is searched. Ids are unique, so the
  // first match settles the answer either way.
  for (auto it = turns_.begin(); it != turns_.end(); ++it) {
    std::deque<Ticket>& queue = it->second;
    auto found = std::find_if(queue.begin(), queue.end(),
                              [&](const Ticket& t) { return t.id == ticket; });
    if (found == queue.end()) continue;
    if (!Is(found->frame, process, routing_id)) return false;
    const bool front = found == queue.begin();
    queue.erase(found);
    // Copied because erasing the map entry destroys the key that `it` points to. Only the front's
    // leaving changes who holds the turn; a waiter that withdraws from further back causes no
    // notice.
    const Database database = it->first;
    if (queue.empty()) {
      turns_.erase(it);
    } else if (front) {
      GrantFront(database);
    }
    return true;
  }
  return false;
}

bool IndexedDBConnections::HoldsTurn(const RenderProcessHost* process, int32_t routing_id,
                                     const std::string& key, const std::u16string& name) const {
  // Uses find, not the index operator, so that asking about a database adds no empty queue for it.
  auto it = turns_.find({key, name});
  return it != turns_.end() && !it->second.empty() &&
         Is(it->second.front().frame, process, routing_id);
}

// Tells the front ticket that its turn has come and leaves it in the queue, since being at the
// front is what holding the turn means. With tickets 4 (process gone) and 7 (alive), 4 is popped
// and the next pass notifies 7. If no live ticket is left, the map entry goes too.
void IndexedDBConnections::GrantFront(const Database& database) {
  // A turn whose renderer is gone meanwhile passes on.
  for (;;) {
    auto it = turns_.find(database);
    if (it == turns_.end()) return;
    if (it->second.empty()) {
      turns_.erase(it);
      return;
    }
    const Ticket front = it->second.front();
    if (front.frame.process) {
      front.frame.process->NotifyIndexedDBTurnGranted(front.frame.routing_id, front.id);
      return;
    }
    it->second.pop_front();
  }
}

int64_t IndexedDBConnections::Connect(const std::string& key, const std::u16string& name,
                                      Frame frame) {
  const int64_t id = ++last_id_;
  connections_[id] = {std::move(frame), {key, name}};
  return id;
}

std::vector<int64_t> IndexedDBConnections::Peers(const std::string& key,
                                                 const std::u16string& name,
                                                 const RenderProcessHost* process,
                                                 int32_t routing_id) const {
  std::vector<int64_t> out;
  // Ids come out in ascending order, as the map is sorted by them. All connections of the asking
  // frame are left out, not just one, and so are those whose process is gone.
  for (const auto& [id, connection] : connections_) {
    if (connection.database.first == key && connection.database.second == name &&
        connection.frame.process && !Is(connection.frame, process, routing_id))
      out.push_back(id);
  }
  return out;
}

void IndexedDBConnections::Closed(const Database& database, int64_t connection,
                                  const Frame& owner, bool closed) {
  // Every other frame at the database: those with connections to it and
  // those holding or awaiting its turn (the opener waiting for closes).
  std::set<std::pair<RenderProcessHost*, int32_t>> told;
  // Frames are copied out of both maps before the first notice goes out, so no map is being walked
  // while other objects are called.
  std::vector<Frame> frames;
  for (const auto& [id, c] : connections_)
    if (c.database == database) frames.push_back(c.frame);
  if (auto it = turns_.find(database); it != turns_.end())
    for (const Ticket& t : it->second) frames.push_back(t.frame);
  for (const Frame& frame : frames) {
    RenderProcessHost* process = frame.process.get();
    // A frame may appear several times, say with two connections and a ticket; the insert into
    // `told` succeeds once, so it hears once. The null test comes first, so an owner whose process
    // is gone cannot match another dead frame here.
    if (!process || Is(frame, owner.process.get(), owner.routing_id) ||
        !told.insert({process, frame.routing_id}).second)
      continue;
    process->NotifyIndexedDBConnectionChanged(frame.routing_id, closed, connection);
  }
}

bool IndexedDBConnections::Changed(const RenderProcessHost* process, int32_t routing_id,
                                   int64_t connection, bool closed) {
  auto it = connections_.find(connection);
  if (it == connections_.end() || !Is(it->second.frame, process, routing_id)) return false;
  // Copied because the erase below destroys the entry, while Closed still needs its database and
  // frame. When `closed` is false the entry stays and only the notice goes out.
  const Connection c = it->second;
  if (closed) connections_.erase(it);
  Closed(c.database, connection, c.frame, closed);
  return true;
}

bool IndexedDBConnections::VersionChange(const RenderProcessHost* process, int32_t routing_id,
                                         const std::string& key, const std::u16string& name,
                                         int64_t connection, int64_t old_version,
                                         int64_t new_version) {
  // The turn is checked before the connection is looked up, so a sender without the turn gets
  // false even for an id that no longer exists.
  if (!HoldsTurn(process, routing_id, key, name)) return false;
  auto it = connections_.find(connection);
  // A connection that closed meanwhile is not a fault of the sender's.
  if (it == connections_.end()) return true;
  if (it->second.database != Database{key, name}) return false;
  if (RenderProcessHost* owner = it->second.frame.process.get())
    owner->NotifyIndexedDBVersionChange(it->second.frame.routing_id, connection, old_version,
                                        new_version);
  return true;
}

// Frames whose process is gone are dropped as well, whatever `gone` says of them.
template <typename Gone>
void IndexedDBConnections::Forget(Gone gone) {
  std::vector<std::pair<int64_t, Connection>> closed;
  for (auto it = connections_.begin(); it != connections_.end();) {
    if (!it->second.frame.process || gone(it->second.frame)) {
      closed.emplace_back(it->first, std::move(it->second));
      it = connections_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<Database> freed;
  for (auto it = turns_.begin(); it != turns_.end();) {
    std::deque<Ticket>& queue = it->second;
    // Has to be worked out before the removal, which changes the front. If A of A, B, C goes, B
    // becomes the front and must be told; if B goes, A still holds the turn and nobody is told.
    const bool front_gone =
        !queue.empty() && (!queue.front().frame.process || gone(queue.front().frame));
    queue.erase(std::remove_if(queue.begin(), queue.end(),
                               [&](const Ticket& t) { return !t.frame.process || gone(t.frame); }),
                queue.end());
    if (queue.empty()) {
      it = turns_.erase(it);
      continue;
    }
    if (front_gone) freed.push_back(it->first);
    ++it;
  }
  // Both maps are already pruned here, so neither the notices nor the grants can pick an entry
  // that was just dropped. Closes are told before the freed turns are granted.
  for (const auto& [id, connection] : closed) Closed(connection.database, id, connection.frame, true);
  for (const Database& database : freed) GrantFront(database);
}

void IndexedDBConnections::ForgetFrame(const RenderProcessHost* process, int32_t routing_id) {
  Forget([&](const Frame& frame) { return Is(frame, process, routing_id); });
}

// Matches by the live pointer; frames whose weak pointer has already gone null are caught by
// Forget's own test.
void IndexedDBConnections::ForgetProcess(const RenderProcessHost* process) {
  Forget([&](const Frame& frame) { return frame.process.get() == process; });
}

}  // namespace platform::content
