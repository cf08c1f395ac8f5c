// A session's IndexedDB databases, kept by the browser process in one
// SQLite file in the session's folder (in memory for an in-memory
// session). The page engine runs the databases' semantics and sends each
// finished transaction's changes here, where they are written in one
// SQLite transaction: all of them or none. Keys and values are the page
// engine's serialized text; this side stores them as they come. Callers
// (indexed_db_host.cc) decide the storage key from the frame. UI thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/file_path.h"

struct sqlite3;

namespace platform::content {

class IndexedDBContext {
 public:
  // Bytes one storage key's databases may hold together: their UTF-16
  // and kRecordOverheadBytes a record. A database travels whole to its
  // page in one message, so the quota stays below a message's limit
  // (128 MiB): a database that was written can always be read back.
  static constexpr int64_t kQuotaBytes = 96ll * 1024 * 1024;
  static constexpr int64_t kRecordOverheadBytes = 32;

  // `file`: the SQLite file; empty: in memory only.
  explicit IndexedDBContext(base::FilePath file);
  ~IndexedDBContext();
  IndexedDBContext(const IndexedDBContext&) = delete;
  IndexedDBContext& operator=(const IndexedDBContext&) = delete;

  struct Database {
    bool found = false;
    int64_t version = 0;
    std::u16string schema;
    std::vector<std::u16string> stores, keys, values;
  };
  Database Load(const std::string& key, const std::u16string& name);

  struct Changes {
    int64_t version = 1;
    bool whole = false;
    std::u16string schema;
    std::vector<std::u16string> cleared;
    std::vector<std::u16string> stores, keys, values;
    std::vector<std::u16string> removed_stores, removed_keys;
  };
  // False when nothing was written (over the quota, or the file failed).
  bool Commit(const std::string& key, const std::u16string& name, const Changes& changes);
  bool Delete(const std::string& key, const std::u16string& name);

  // Deletes the databases of the listed storage keys, or of all keys but
  // those (`except`; no keys: everything).
  void ClearData(const std::vector<std::string>& keys, bool except);

 private:
  bool OpenDatabase();
  int64_t BytesOf(const std::string& key);

  const base::FilePath file_;
  sqlite3* db_ = nullptr;
  bool tried_open_ = false;
};

}  // namespace platform::content
