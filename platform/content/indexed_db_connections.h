// The IndexedDB connections of one session, in any renderer: which frame
// holds each open connection to a database of a storage key, and whose
// turn it is to open or delete a database. The browser is the one place a
// database lives; documents keep copies (IndexedDBContext's generations
// keep them current). Version changes are coordinated here: the document
// whose turn it is tells the others' connections, learns when they close
// (or stay open after being told), and waits for its upgrade until they
// have. A frame whose document goes, or whose renderer dies, closes its
// connections and gives up its turns. UI thread.
#ifndef PLATFORM_CONTENT_INDEXED_DB_CONNECTIONS_H_
#define PLATFORM_CONTENT_INDEXED_DB_CONNECTIONS_H_

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/weak_ptr.h"

namespace platform::content {

class RenderProcessHost;

class IndexedDBConnections {
 public:
  struct Frame {
    base::WeakPtr<RenderProcessHost> process;
    int32_t routing_id = 0;
  };

  IndexedDBConnections() = default;
  IndexedDBConnections(const IndexedDBConnections&) = delete;
  IndexedDBConnections& operator=(const IndexedDBConnections&) = delete;

  // A turn at database `name` of `key` for the frame: `*granted` when it
  // is its turn now, else the frame is told later (TurnGranted).
  int64_t Acquire(const std::string& key, const std::u16string& name, Frame frame, bool* granted);
  // False: the ticket is not one of the frame's.
  bool Release(const RenderProcessHost* process, int32_t routing_id, int64_t ticket);
  bool HoldsTurn(const RenderProcessHost* process, int32_t routing_id, const std::string& key,
                 const std::u16string& name) const;

  // A new open connection of the frame's document.
  int64_t Connect(const std::string& key, const std::u16string& name, Frame frame);
  // The open connections to the database of frames other than this one.
  std::vector<int64_t> Peers(const std::string& key, const std::u16string& name,
                             const RenderProcessHost* process, int32_t routing_id) const;
  // The frame's connection closed, or was told of a version change and
  // stays open: the other frames at that database hear it. False: the
  // connection is not one the frame holds open.
  bool Changed(const RenderProcessHost* process, int32_t routing_id, int64_t connection,
               bool closed);
  // Tells `connection`'s frame its version changes. False: it is not an
  // open connection to that database, or the sender's frame does not hold
  // that database's turn.
  bool VersionChange(const RenderProcessHost* process, int32_t routing_id, const std::string& key,
                     const std::u16string& name, int64_t connection, int64_t old_version,
                     int64_t new_version);

  // The frame's document went (or the frame did): its connections close,
  // its turns go to the next.
  void ForgetFrame(const RenderProcessHost* process, int32_t routing_id);
  // The renderer is gone: all of its frames' connections and turns.
  void ForgetProcess(const RenderProcessHost* process);

  size_t ConnectionCountForTesting() const { return connections_.size(); }

 private:
  using Database = std::pair<std::string, std::u16string>;
  struct Connection {
    Frame frame;
    Database database;
  };
  struct Ticket {
    int64_t id = 0;
    Frame frame;
  };

  // Drops what `gone` selects; tells the others of the closed connections
  // and grants the turns that came free.
  template <typename Gone>
  void Forget(Gone gone);
  void Closed(const Database& database, int64_t connection, const Frame& owner, bool closed);
  void GrantFront(const Database& database);

  std::map<int64_t, Connection> connections_;
  std::map<Database, std::deque<Ticket>> turns_;  // the front holds the turn
  int64_t last_id_ = 0;
};

}  // namespace platform::content

#endif  // PLATFORM_CONTENT_INDEXED_DB_CONNECTIONS_H_
