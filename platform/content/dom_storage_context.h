// A session's web storage (localStorage and sessionStorage), kept by the
// browser process: one area per storage key for local storage, written to
// a SQLite file in the session's folder (in memory only for an in-memory
// session), and one per (page, storage key) for session storage, in memory.
// Renderers reach it through their frames (render_process_host.cc), which
// decide the storage key; nothing here trusts a renderer. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/url.h"
#include "platform/base/weak_ptr.h"

struct sqlite3;

namespace platform::content {

class RenderProcessHost;

enum class StorageKindId : int32_t { kLocal = 0, kSession = 1 };

// The storage key of a document at `url`: the tuple origin of http(s)
// and of the registered standard schemes ("app://host:port"), "file://"
// for every file page; none for an opaque origin (such a document has no
// storage).
std::optional<std::string> StorageKeyOf(const base::Url& url);

class DOMStorageContext {
 public:
  // Bytes of UTF-16 an origin's area may hold, keys and values together.
  static constexpr size_t kQuotaBytes = 5u * 1024 * 1024;
  // How long changes wait before they are written together.
  static constexpr int kCommitDelayMs = 500;

  // `file`: the SQLite file of local storage; empty: in memory only.
  explicit DOMStorageContext(base::FilePath file);
  ~DOMStorageContext();
  DOMStorageContext(const DOMStorageContext&) = delete;
  DOMStorageContext& operator=(const DOMStorageContext&) = delete;

  using Items = std::map<std::u16string, std::u16string>;
  // A frame that opened an area and hears its changes.
  struct Listener {
    base::WeakPtr<RenderProcessHost> process;
    int32_t routing_id = 0;
  };

  // The area's items; `namespace_id` names the page for session storage
  // (ignored for local storage). `listener` hears others' changes from now.
  const Items& Open(StorageKindId kind, uint64_t namespace_id, const std::string& key,
                    Listener listener);
  // False when the change would take the area over its quota (nothing
  // changes then). `source` does not hear its own change; `url` is the
  // changing document's.
  bool SetItem(StorageKindId kind, uint64_t namespace_id, const std::string& key,
               const std::u16string& name, const std::u16string& value, const Listener& source,
               const std::string& url);
  void RemoveItem(StorageKindId kind, uint64_t namespace_id, const std::string& key,
                  const std::u16string& name, const Listener& source, const std::string& url);
  void Clear(StorageKindId kind, uint64_t namespace_id, const std::string& key,
             const Listener& source, const std::string& url);

  // Session storage of pages: a page opened by another starts with a copy
  // of its opener's; a closed page's goes.
  void CloneNamespace(uint64_t from, uint64_t to);
  void DeleteNamespace(uint64_t namespace_id);

  // Clears local and session storage of the listed storage keys, or of
  // all keys but those (`except`; no keys: everything); frames holding
  // those areas drop their copies.
  void ClearData(const std::vector<std::string>& keys, bool except);
  // Writes pending changes now.
  void Flush();

  // The UTF-16 bytes an area's items take.
  static size_t BytesOf(const Items& items);

 private:
  struct Area {
    Items items;
    size_t bytes = 0;
    std::vector<Listener> listeners;
  };
  using AreaId = std::pair<uint64_t, std::string>;  // (namespace, key); 0: local

  Area& AreaFor(StorageKindId kind, uint64_t namespace_id, const std::string& key);
  void Notify(Area& area, StorageKindId kind, const std::string& key, const Listener& source,
              const std::u16string* name,
              const std::u16string* old_value, const std::u16string* new_value,
              const std::string& url, bool reset);
  // Local storage on disk.
  bool OpenDatabase();
  void LoadArea(const std::string& key, Area* area);
  void ScheduleCommit();
  void Commit();

  const base::FilePath file_;
  sqlite3* db_ = nullptr;
  bool tried_open_ = false;
  std::map<AreaId, Area> areas_;
  // Changes of local areas not yet written: (key, name) -> value (none:
  // removed), and keys whose whole area goes first.
  std::map<std::pair<std::string, std::u16string>, std::optional<std::u16string>> pending_;
  std::vector<std::string> pending_clears_;
  bool commit_scheduled_ = false;
  base::WeakPtrFactory<DOMStorageContext> weak_factory_{this};
};

}  // namespace platform::content
