// One prepared SQLite statement, finalised with the object, with the
// binders and readers the stores use, and the opening of a store's file.
// Values are always bound, never put into the SQL text. Header-only: the
// includer links SQLite.
#pragma once

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform::base {

struct SqliteStatement {
  sqlite3_stmt* stmt = nullptr;
  SqliteStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr); }
  ~SqliteStatement() { sqlite3_finalize(stmt); }
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  explicit operator bool() const { return stmt != nullptr; }
  // For the next use: the step and the bindings undone.
  void Reset() {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }

  // Empty values bind as empty, never as NULL (which a null data pointer
  // would give, and NOT NULL columns refuse).
  void Text(int i, std::string_view s) {
    sqlite3_bind_text(stmt, i, s.empty() ? "" : s.data(), static_cast<int>(s.size()),
                      SQLITE_TRANSIENT);
  }
  void Blob(int i, std::string_view s) {
    sqlite3_bind_blob(stmt, i, s.empty() ? "" : s.data(), static_cast<int>(s.size()),
                      SQLITE_TRANSIENT);
  }
  // UTF-16 as its code units' bytes, so lone surrogates survive.
  void Blob(int i, std::u16string_view s) {
    sqlite3_bind_blob(stmt, i, s.empty() ? u"" : s.data(),
                      static_cast<int>(s.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
  }
  void Int(int i, int64_t v) { sqlite3_bind_int64(stmt, i, v); }
  // For the next row of a statement run many times: the step undone, the
  // bindings kept (those that stay the same are bound once).
  void Rewind() { sqlite3_reset(stmt); }
  // As Blob, without a copy: `s` must stay as it is until the step is done.
  void BlobView(int i, std::u16string_view s) {
    sqlite3_bind_blob(stmt, i, s.empty() ? u"" : s.data(),
                      static_cast<int>(s.size() * sizeof(char16_t)), SQLITE_STATIC);
  }

  std::string ColumnText(int i) {
    const unsigned char* p = sqlite3_column_text(stmt, i);
    return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(stmt, i))
             : std::string();
  }
  std::string ColumnBlob(int i) {
    const void* p = sqlite3_column_blob(stmt, i);
    return p ? std::string(static_cast<const char*>(p), sqlite3_column_bytes(stmt, i))
             : std::string();
  }
  std::u16string ColumnUtf16(int i) {
    const void* p = sqlite3_column_blob(stmt, i);
    const int n = sqlite3_column_bytes(stmt, i);
    if (!p || n <= 0) return {};
    std::u16string out(static_cast<size_t>(n) / sizeof(char16_t), u'\0');
    std::memcpy(out.data(), p, out.size() * sizeof(char16_t));
    return out;
  }
  bool Done() { return sqlite3_step(stmt) == SQLITE_DONE; }
};

inline bool SqliteExec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Opens the store at `path` (its folder made when missing, the file made
// 0600 before SQLite sees it, so that its journal files take that mode),
// in WAL mode with full syncs, with `schema` applied, and checks that it
// is sound and of `version` (a new store is marked with it). False, with
// whatever was opened left in *db for the caller to close, when any step
// fails: the file is damaged or another program's.
inline bool OpenCheckedSqliteStore(const std::string& path, const char* schema,
                                   std::string_view version, sqlite3** db) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  if (sqlite3_open_v2(path.c_str(), db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK)
    return false;
  if (!SqliteExec(*db, "PRAGMA journal_mode=WAL") || !SqliteExec(*db, "PRAGMA synchronous=FULL") ||
      !SqliteExec(*db, schema))
    return false;
  SqliteStatement check(*db, "PRAGMA quick_check");
  if (!check || sqlite3_step(check.stmt) != SQLITE_ROW ||
      std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check.stmt, 0))) != "ok")
    return false;
  SqliteStatement stored(*db, "SELECT value FROM meta WHERE key='version'");
  if (!stored) return false;
  const int step = sqlite3_step(stored.stmt);
  if (step == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stored.stmt, 0);
    return text && std::string_view(reinterpret_cast<const char*>(text)) == version;
  }
  if (step != SQLITE_DONE) return false;
  SqliteStatement put(*db, "INSERT INTO meta(key, value) VALUES('version', ?)");
  if (!put) return false;
  put.Text(1, version);
  return put.Done();
}

}  // namespace platform::base
