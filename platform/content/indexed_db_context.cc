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

int64_t Bytes(const std::u16string& s) { return static_cast<int64_t>(s.size() * sizeof(char16_t)); }

}  // namespace

IndexedDBContext::IndexedDBContext(base::FilePath file) : file_(std::move(file)) {}

IndexedDBContext::~IndexedDBContext() {
  if (db_) sqlite3_close(db_);
}

bool IndexedDBContext::OpenDatabase() {
  if (db_) return true;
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
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  if (file_.empty()) return false;
  // A damaged file, or one of another schema, is set aside (never read as
  // ours, never lost) and the store starts anew.
  const std::string aside = file_.value() + std::string(kDamagedStorageSuffix);
  if (std::rename(file_.value().c_str(), aside.c_str()) == 0) {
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
  if (!rows) return Database();
  rows.Text(1, key);
  rows.Blob(2, name);
  while (sqlite3_step(rows.stmt) == SQLITE_ROW) {
    out.stores.push_back(rows.ColumnUtf16(0));
    out.keys.push_back(rows.ColumnUtf16(1));
    out.values.push_back(rows.ColumnUtf16(2));
  }
  return out;
}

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

bool IndexedDBContext::Commit(const std::string& key, const std::u16string& name,
                              const Changes& changes) {
  if (changes.stores.size() != changes.keys.size() ||
      changes.keys.size() != changes.values.size() ||
      changes.removed_stores.size() != changes.removed_keys.size() || !OpenDatabase())
    return false;
  bool ok = Exec(db_, "BEGIN IMMEDIATE");
  auto run = [&](const char* sql, auto bind) {
    if (!ok) return;
    Statement statement(db_, sql);
    ok = static_cast<bool>(statement);
    if (!ok) return;
    bind(statement);
    ok = statement.Done();
  };
  run("INSERT OR REPLACE INTO databases(storage_key, name, version, schema) VALUES(?, ?, ?, ?)",
      [&](Statement& s) {
        s.Text(1, key);
        s.Blob(2, name);
        s.Int(3, changes.version);
        s.Blob(4, changes.schema);
      });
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
  int64_t added = Bytes(name) + Bytes(changes.schema);
  {
    Statement put(db_,
                  "INSERT OR REPLACE INTO records(storage_key, db, store, key, value)"
                  " VALUES(?, ?, ?, ?, ?)");
    ok = ok && put;
    for (size_t i = 0; ok && i < changes.stores.size(); ++i) {
      put.Reset();
      put.Text(1, key);
      put.Blob(2, name);
      put.Blob(3, changes.stores[i]);
      put.Blob(4, changes.keys[i]);
      put.Blob(5, changes.values[i]);
      ok = put.Done();
      added += Bytes(changes.stores[i]) + Bytes(changes.keys[i]) + Bytes(changes.values[i]);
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
  // Only a commit that adds may be refused for the quota: one that frees
  // space always goes through.
  if (ok && added > 0 && BytesOf(key) > kQuotaBytes && !changes.stores.empty()) {
    Exec(db_, "ROLLBACK");
    return false;
  }
  if (ok && Exec(db_, "COMMIT")) return true;
  Exec(db_, "ROLLBACK");
  LOG(ERROR) << "IndexedDB changes could not be written: " << sqlite3_errmsg(db_);
  return false;
}

bool IndexedDBContext::Delete(const std::string& key, const std::u16string& name) {
  if (!OpenDatabase()) return false;
  bool ok = Exec(db_, "BEGIN IMMEDIATE");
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
  if (ok && Exec(db_, "COMMIT")) return true;
  Exec(db_, "ROLLBACK");
  return false;
}

void IndexedDBContext::ClearData(const std::vector<std::string>& keys, bool except) {
  if (!OpenDatabase()) return;
  std::vector<std::string> chosen;
  if (!except) {
    chosen = keys;
  } else {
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
  if (ok && Exec(db_, "COMMIT")) return;
  Exec(db_, "ROLLBACK");
  LOG(ERROR) << "IndexedDB data could not be cleared: " << sqlite3_errmsg(db_);
}

}  // namespace platform::content
