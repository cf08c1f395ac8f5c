// One prepared SQLite statement, finalised with the object, with the
// binders and readers the stores use. Values are always bound, never put
// into the SQL text. Header-only: the includer links SQLite.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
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

}  // namespace platform::base
