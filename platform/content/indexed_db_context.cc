/*
 * Stores each database in SQLite as one row plus its records, and mirrors recent commits in a log
 * per database in memory. Commit writes one transaction and only then moves the log on; Refresh
 * answers from that log when it reaches back far enough, and from Load otherwise. Delete and
 * ClearData restart the logs they touch through Replaced, which makes older copies reload.
 * Generations come from one counter shared by all databases and are not stored, so they mean
 * nothing to another instance. The file is opened on first use by OpenDatabase.
 */
#include "platform/base/sqlite_statement.h"
#include "platform/content/indexed_db_context.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "platform/base/logging.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

// Names, keys and values are kept as UTF-16 code units: page strings may
// hold lone surrogates. A database row holds its version and its schema
// (stores and indexes, as the engine describes them); records belong to
// (storage key, database, store).
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT NOT NULL PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS databases(storage_key TEXT NOT NULL, name BLOB NOT NULL,"
    " version INTEGER NOT NULL, schema BLOB NOT NULL, PRIMARY KEY(storage_key, name))"
    " WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS records(storage_key TEXT NOT NULL, db BLOB NOT NULL,"
    " store BLOB NOT NULL, key BLOB NOT NULL, value BLOB NOT NULL,"
    " PRIMARY KEY(storage_key, db, store, key)) WITHOUT ROWID;";
constexpr char kSchemaVersion[] = "1";

using Statement = base::SqliteStatement;

bool Exec(sqlite3* db, const char* sql) { return base::SqliteExec(db, sql); }

// Counts bytes, two per code unit, so "abc" is 6. That matches SQLite's length() on a blob, which
// lets Commit's running bound and BytesOf's sum use one measure.
int64_t Bytes(const std::u16string& s) { return static_cast<int64_t>(s.size() * sizeof(char16_t)); }

}  // namespace

IndexedDBContext::IndexedDBContext(base::FilePath file) : file_(std::move(file)) {}

IndexedDBContext::~IndexedDBContext() {
  // sqlite3_close refuses while statements are unfinalized; each Statement here is local to a
  // method, so none is left by now.
  if (db_) sqlite3_close(db_);
}

bool IndexedDBContext::OpenDatabase() {
  if (db_) return true;
  // One attempt per object: after a failure later calls return false at once, without touching the
  // file or logging again.
  if (tried_open_) return false;
  tried_open_ = true;
  auto open = [this]() {
    if (file_.empty()) {
      // An in-memory session: the same store, gone with the session.
      if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
          SQLITE_OK)
        return false;
      return Exec(db_, kSchema);
    }
    return base::OpenCheckedSqliteStore(file_.value(), kSchema, kSchemaVersion, &db_);
  };
  if (open()) return true;
  // A failed open can still leave a handle in db_, so it is closed and cleared before the file is
  // moved or opened a second time.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  if (file_.empty()) return false;
  // A damaged file, or one of another schema, is set aside (never read as
  // ours, never lost) and the store starts anew.
  const std::string aside = file_.value() + std::string(kDamagedStorageSuffix);
  if (std::rename(file_.value().c_str(), aside.c_str()) == 0) {
    // SQLite finds these companions by the main file's name, so left behind they would be taken
    // for the new file's. Either may not exist, which is why the results are not looked at.
    for (const char* extra : {"-wal", "-shm"})
      std::rename((file_.value() + extra).c_str(), (aside + extra).c_str());
    LOG(ERROR) << "The IndexedDB file " << file_.value() << " could not be read; it was moved to "
               << aside;
    if (open()) return true;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  LOG(ERROR) << "IndexedDB cannot keep anything: " << file_.value() << " cannot be used";
  return false;
}

IndexedDBContext::Database IndexedDBContext::Load(const std::string& key,
                                                  const std::u16string& name) {
  // `found` stays false both for a database that does not exist and for a store that cannot be
  // opened or queried.
  Database out;
  if (!OpenDatabase()) return out;
  Statement head(db_, "SELECT version, schema FROM databases WHERE storage_key = ? AND name = ?");
  if (!head) return out;
  head.Text(1, key);
  head.Blob(2, name);
  if (sqlite3_step(head.stmt) != SQLITE_ROW) return out;
  out.found = true;
  out.version = sqlite3_column_int64(head.stmt, 0);
  out.schema = head.ColumnUtf16(1);
  Statement rows(db_, "SELECT store, key, value FROM records WHERE storage_key = ? AND db = ?");
  // Returns a fresh value instead of `out`, whose `found` is already set: otherwise the caller
  // would see an existing database with no records.
  if (!rows) return Database();
  rows.Text(1, key);
  rows.Blob(2, name);
  // The three lists grow together, so one index names one record across them.
  while (sqlite3_step(rows.stmt) == SQLITE_ROW) {
    out.stores.push_back(rows.ColumnUtf16(0));
    out.keys.push_back(rows.ColumnUtf16(1));
    out.values.push_back(rows.ColumnUtf16(2));
  }
  return out;
}

// Needs db_ open already; Commit, its caller, sees to that. SUM over no rows is NULL, hence the
// COALESCE. A record with 8 bytes of store name, 6 of key and 20 of value counts as 66 with its
// overhead of 32.
int64_t IndexedDBContext::BytesOf(const std::string& key) {
  Statement sum(db_,
                "SELECT (SELECT COALESCE(SUM(length(store) + length(key) + length(value) + ?2), 0)"
                " FROM records WHERE storage_key = ?1) +"
                " (SELECT COALESCE(SUM(length(name) + length(schema)), 0)"
                " FROM databases WHERE storage_key = ?1)");
  if (!sum) return 0;
  sum.Text(1, key);
  sum.Int(2, kRecordOverheadBytes);
  return sqlite3_step(sum.stmt) == SQLITE_ROW ? sqlite3_column_int64(sum.stmt, 0) : 0;
}

IndexedDBContext::Log& IndexedDBContext::LogOf(const std::string& key,
                                               const std::u16string& name) {
  auto [it, made] = logs_.try_emplace({key, name});
  // A new log has no entries and its base equals its generation, so any older copy is sent whole.
  // The counter is raised before use, so 0 is never a database's generation and can stand for "no
  // copy".
  if (made) it->second.generation = it->second.base = ++last_generation_;
  return it->second;
}

// Raising the base to a new generation puts every earlier copy below it, which is what forces a
// whole reload. The byte count is zeroed along with the entries because it is their sum.
void IndexedDBContext::Replaced(Log& log) {
  log.generation = log.base = ++last_generation_;
  log.entries.clear();
  log.bytes = 0;
  log.described = false;
}

IndexedDBContext::Refreshed IndexedDBContext::Refresh(const std::string& key,
                                                      const std::u16string& name, int64_t known) {
  Refreshed out;
  Log& log = LogOf(key, name);
  out.generation = log.generation;
  // The copy is current: the reply has the same generation, `whole` false and an empty database
  // with `found` false. Callers must read that as "no change", not as "no such database".
  if (known == log.generation) return out;
  // Served from memory, without a query. With base 5 and entries 8 and 9, a copy of 5 gets both, a
  // copy of 8 gets only 9, and a copy of 3 is sent everything. Gaps between numbers are normal, as
  // other databases use the same counter.
  if (known >= log.base && known < log.generation && log.described) {
    out.database.found = true;
    out.database.version = log.version;
    out.database.schema = log.schema;
    for (const Entry& entry : log.entries) {
      if (entry.generation <= known) continue;
      // One letter per change, in step with the three lists; appending entries oldest first lets
      // the copy replay them in order.
      out.kinds += entry.kinds;
      out.stores.insert(out.stores.end(), entry.stores.begin(), entry.stores.end());
      out.keys.insert(out.keys.end(), entry.keys.begin(), entry.keys.end());
      out.values.insert(out.values.end(), entry.values.begin(), entry.values.end());
    }
    return out;
  }
  out.whole = true;
  out.database = Load(key, name);
  return out;
}

std::vector<std::pair<std::u16string, int64_t>> IndexedDBContext::List(const std::string& key) {
  std::vector<std::pair<std::u16string, int64_t>> out;
  if (!OpenDatabase()) return out;
  // Names are blobs, so the order is that of their bytes, not an alphabetical one for people.
  Statement select(db_, "SELECT name, version FROM databases WHERE storage_key = ? ORDER BY name");
  if (!select) return out;
  select.Text(1, key);
  while (sqlite3_step(select.stmt) == SQLITE_ROW)
    out.emplace_back(select.ColumnUtf16(0), sqlite3_column_int64(select.stmt, 1));
  return out;
}

bool IndexedDBContext::Commit(const std::string& key, const std::u16string& name,
                              Changes changes, int64_t* before, int64_t* after) {
  if (before) *before = 0;
  if (after) *after = 0;
  // The loops below index the parallel lists by the length of one of them, so unequal lengths are
  // turned away before anything is written.
  if (changes.stores.size() != changes.keys.size() ||
      changes.keys.size() != changes.values.size() ||
      changes.removed_stores.size() != changes.removed_keys.size() || !OpenDatabase())
    return false;
  // IMMEDIATE takes the write lock at the start, so a lock conflict shows here and not halfway
  // through the changes.
  bool ok = Exec(db_, "BEGIN IMMEDIATE");
  // Runs one statement if everything so far succeeded, and records the outcome in `ok`. After a
  // failure the remaining calls do nothing and control falls through to the rollback.
  auto run = [&](const char* sql, auto bind) {
    if (!ok) return;
    Statement statement(db_, sql);
    ok = static_cast<bool>(statement);
    if (!ok) return;
    bind(statement);
    ok = statement.Done();
  };
  // Written on every commit, so a database's first commit creates its row and records do not exist
  // without one. ClearData depends on this when it lists the storage keys.
  run("INSERT OR REPLACE INTO databases(storage_key, name, version, schema) VALUES(?, ?, ?, ?)",
      [&](Statement& s) {
        s.Text(1, key);
        s.Blob(2, name);
        s.Int(3, changes.version);
        s.Blob(4, changes.schema);
      });
  // The order matters: delete everything, clear stores, put, then remove. A record put into a
  // store cleared by the same commit survives, and a key both put and removed ends up gone. The
  // log entry below lists its changes in the same order, so copies replay to the same result.
  if (changes.whole) {
    run("DELETE FROM records WHERE storage_key = ? AND db = ?", [&](Statement& s) {
      s.Text(1, key);
      s.Blob(2, name);
    });
  }
  for (const std::u16string& store : changes.cleared) {
    run("DELETE FROM records WHERE storage_key = ? AND db = ? AND store = ?", [&](Statement& s) {
      s.Text(1, key);
      s.Blob(2, name);
      s.Blob(3, store);
    });
  }
  // Everything written is counted in full, even where it replaces an older row, so this may
  // overstate the growth but not understate it.
  int64_t added = Bytes(name) + Bytes(changes.schema);
  {
    // One statement serves all puts. Storage key and name are bound once, so the loop needs Rewind
    // to leave them in place, while the erase loop binds all its parameters again after each
    // Reset. The enclosing block ends both statements before COMMIT.
    Statement put(db_,
                  "INSERT OR REPLACE INTO records(storage_key, db, store, key, value)"
                  " VALUES(?, ?, ?, ?, ?)");
    ok = ok && put;
    if (ok) {
      put.Text(1, key);
      put.Blob(2, name);
    }
    for (size_t i = 0; ok && i < changes.stores.size(); ++i) {
      put.Rewind();
      put.BlobView(3, changes.stores[i]);
      put.BlobView(4, changes.keys[i]);
      put.BlobView(5, changes.values[i]);
      ok = put.Done();
      added += kRecordOverheadBytes + Bytes(changes.stores[i]) + Bytes(changes.keys[i]) +
               Bytes(changes.values[i]);
    }
    Statement erase(db_, "DELETE FROM records WHERE storage_key = ? AND db = ? AND store = ? AND key = ?");
    ok = ok && erase;
    for (size_t i = 0; ok && i < changes.removed_stores.size(); ++i) {
      erase.Reset();
      erase.Text(1, key);
      erase.Blob(2, name);
      erase.Blob(3, changes.removed_stores[i]);
      erase.Blob(4, changes.removed_keys[i]);
      ok = erase.Done();
    }
  }
  // The storage key's bytes after this commit are at most what they could
  // be before it plus all it writes (replaced, cleared and removed records
  // only take away). The exact sum reads every record of the origin, so it
  // is taken only when that bound is unknown or over the quota.
  const auto known = bytes_bound_.find(key);
  // With a known bound of 10 MiB and a commit writing 1 MiB, the new bound is 11 MiB and no sum is
  // needed. Without a known bound, -1 makes a commit that puts records take the exact sum.
  int64_t bound = known != bytes_bound_.end() ? known->second + added : -1;
  // Only a commit that adds may be refused for the quota: one that frees
  // space always goes through.
  if (ok && added > 0 && !changes.stores.empty() && (bound < 0 || bound > kQuotaBytes)) {
    // Summed inside the open transaction, so the new rows count and the removed ones do not. On
    // refusal the map keeps its earlier bound, which still holds because nothing was written.
    bound = BytesOf(key);
    if (bound > kQuotaBytes) {
      Exec(db_, "ROLLBACK");
      return false;
    }
  }
  if (!ok || !Exec(db_, "COMMIT")) {
    Exec(db_, "ROLLBACK");
    bytes_bound_.erase(key);
    LOG(ERROR) << "IndexedDB changes could not be written: " << sqlite3_errmsg(db_);
    return false;
  }
  // The bound is stored only after COMMIT has succeeded. It is still -1 here if no bound was known
  // and the commit put no records; the next commit that puts some then takes the exact sum.
  if (bound >= 0)
    bytes_bound_[key] = bound;
  else
    bytes_bound_.erase(key);
  // The log moves only once the data is committed, so no generation is handed out for changes that
  // were rolled back.
  Log& log = LogOf(key, name);
  if (before) *before = log.generation;
  if (changes.whole) {
    Replaced(log);
  } else {
    Entry entry;
    entry.generation = ++last_generation_;
    const size_t count =
        changes.cleared.size() + changes.stores.size() + changes.removed_stores.size();
    entry.kinds.reserve(count);
    entry.stores.reserve(count);
    entry.keys.reserve(count);
    entry.values.reserve(count);
    // Appends to all four sequences at once to keep them parallel: a clear has an empty key and
    // value, a delete an empty value. The size is taken before the moves, which empty the strings.
    auto add = [&](char16_t kind, std::u16string& store, std::u16string&& k, std::u16string&& v) {
      entry.bytes += kRecordOverheadBytes + Bytes(store) + Bytes(k) + Bytes(v);
      entry.kinds.push_back(kind);
      entry.stores.push_back(std::move(store));
      entry.keys.push_back(std::move(k));
      entry.values.push_back(std::move(v));
    };
    for (std::u16string& store : changes.cleared) add(u'c', store, {}, {});
    for (size_t i = 0; i < changes.stores.size(); ++i)
      add(u'p', changes.stores[i], std::move(changes.keys[i]), std::move(changes.values[i]));
    for (size_t i = 0; i < changes.removed_stores.size(); ++i)
      add(u'd', changes.removed_stores[i], std::move(changes.removed_keys[i]), {});
    log.generation = entry.generation;
    log.bytes += entry.bytes;
    log.entries.push_back(std::move(entry));
    // The oldest changes go first; copies older than what is kept are sent whole.
    while (log.bytes > kChangeLogBytes && !log.entries.empty()) {
      // The base becomes the dropped entry's generation, because a copy of that generation already
      // has the change. Dropping 8 from 8, 9, 10 still serves a copy of 8, but a copy of 7 is sent
      // whole. An entry over the limit by itself is dropped too, leaving the base equal to the
      // current generation.
      log.bytes -= log.entries.front().bytes;
      log.base = log.entries.front().generation;
      log.entries.pop_front();
    }
  }
  // Kept once per log, not per entry: a copy that is several changes behind needs just the newest
  // version and schema.
  log.version = changes.version;
  log.schema = changes.schema;
  log.described = true;
  if (after) *after = log.generation;
  return true;
}

bool IndexedDBContext::Delete(const std::string& key, const std::u16string& name) {
  if (!OpenDatabase()) return false;
  bool ok = Exec(db_, "BEGIN IMMEDIATE");
  // Both statements take the same two parameters in the same order, so one loop binds either.
  for (const char* sql : {"DELETE FROM records WHERE storage_key = ? AND db = ?",
                          "DELETE FROM databases WHERE storage_key = ? AND name = ?"}) {
    if (!ok) break;
    Statement statement(db_, sql);
    ok = static_cast<bool>(statement);
    if (!ok) break;
    statement.Text(1, key);
    statement.Blob(2, name);
    ok = statement.Done();
  }
  if (ok && Exec(db_, "COMMIT")) {
    // Restarts the log instead of removing it, so an old copy cannot match the generation. The
    // next Refresh goes to Load, which reports the database as not found.
    Replaced(LogOf(key, name));
    return true;
  }
  Exec(db_, "ROLLBACK");
  return false;
}

void IndexedDBContext::ClearData(const std::vector<std::string>& keys, bool except) {
  if (!OpenDatabase()) return;
  std::vector<std::string> chosen;
  if (!except) {
    chosen = keys;
  } else {
    // Reading the databases table is enough, as Commit writes a row there beside any records. The
    // statement ends with this block, before the transaction begins.
    Statement select(db_, "SELECT DISTINCT storage_key FROM databases");
    while (select && sqlite3_step(select.stmt) == SQLITE_ROW) {
      const unsigned char* text = sqlite3_column_text(select.stmt, 0);
      std::string key = text ? reinterpret_cast<const char*>(text) : "";
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) chosen.push_back(std::move(key));
    }
  }
  bool ok = Exec(db_, "BEGIN IMMEDIATE");
  for (const std::string& key : chosen) {
    for (const char* sql : {"DELETE FROM records WHERE storage_key = ?",
                            "DELETE FROM databases WHERE storage_key = ?"}) {
      if (!ok) break;
      Statement statement(db_, sql);
      ok = static_cast<bool>(statement);
      if (!ok) break;
      statement.Text(1, key);
      ok = statement.Done();
    }
  }
  if (ok && Exec(db_, "COMMIT")) {
    // Only databases with a log need this; one without gets a new log, and thus a new generation,
    // when it is next asked for.
    for (auto& [which, log] : logs_) {
      if (std::find(chosen.begin(), chosen.end(), which.first) != chosen.end()) Replaced(log);
    }
    return;
  }
  Exec(db_, "ROLLBACK");
  LOG(ERROR) << "IndexedDB data could not be cleared: " << sqlite3_errmsg(db_);
}

}  // namespace platform::content
