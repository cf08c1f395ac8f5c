// A session's IndexedDB databases, kept by the browser process in one
// SQLite file in the session's folder (in memory for an in-memory
// session). The page engine runs the databases' semantics and sends each
// finished transaction's changes here, where they are written in one
// SQLite transaction: all of them or none. Keys and values are the page
// engine's serialized text; this side stores them as they come. Callers
// (indexed_db_host.cc) decide the storage key from the frame. UI thread.
//
// Documents keep a copy of each database they hold open. Every database
// has a generation, which each written change moves on; the changes of the
// last generations are kept in memory, so a document whose copy is of an
// older generation is sent only what changed since (or the database whole
// when those changes are no longer kept, or the database was replaced).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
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
  // Bytes of recent changes kept per database for the copies in documents.
  static constexpr int64_t kChangeLogBytes = 16ll * 1024 * 1024;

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
  // `before`/`after`: the database's generation just before and after.
  // The changes are taken: the copies' change log keeps their texts.
  bool Commit(const std::string& key, const std::u16string& name, Changes changes,
              int64_t* before = nullptr, int64_t* after = nullptr);
  bool Delete(const std::string& key, const std::u16string& name);

  // What a copy of generation `known` (0: none) needs to be the database's
  // current one: nothing, the changes since (in order, one letter of
  // `kinds` each: 'c' a store cleared, 'p' a record put, 'd' a record
  // deleted), or the database whole.
  struct Refreshed {
    int64_t generation = 0;
    bool whole = false;
    Database database;  // whole: as stored; otherwise its version and schema only
    std::u16string kinds;
    std::vector<std::u16string> stores, keys, values;
  };
  Refreshed Refresh(const std::string& key, const std::u16string& name, int64_t known);

  // The names and versions of a storage key's databases.
  std::vector<std::pair<std::u16string, int64_t>> List(const std::string& key);

  // Deletes the databases of the listed storage keys, or of all keys but
  // those (`except`; no keys: everything).
  void ClearData(const std::vector<std::string>& keys, bool except);

 private:
  bool OpenDatabase();
  int64_t BytesOf(const std::string& key);

  struct Entry {
    int64_t generation = 0;
    int64_t bytes = 0;
    std::u16string kinds;
    std::vector<std::u16string> stores, keys, values;
  };
  struct Log {
    int64_t generation = 0;
    int64_t base = 0;  // copies of generations before this one are sent whole
    int64_t bytes = 0;
    int64_t version = 0;
    std::u16string schema;
    bool described = false;  // version and schema are set
    std::deque<Entry> entries;
  };
  Log& LogOf(const std::string& key, const std::u16string& name);
  // The database was replaced, deleted or cleared: every copy is sent whole.
  void Replaced(Log& log);

  std::map<std::pair<std::string, std::u16string>, Log> logs_;
  // Per storage key, bytes its databases hold at most (BytesOf's measure):
  // the last exact sum plus what every commit since wrote. Deleting and
  // clearing only lower the true figure, so the bound stays one.
  std::map<std::string, int64_t> bytes_bound_;
  int64_t last_generation_ = 0;

  const base::FilePath file_;
  sqlite3* db_ = nullptr;
  bool tried_open_ = false;
};

}  // namespace platform::content
