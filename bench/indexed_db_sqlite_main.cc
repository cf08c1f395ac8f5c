// The baseline of bench/indexed_db: SQLite's C API putting COUNT records
// (a key and a short serialized object) in one transaction of a WAL file
// with full syncs, then reading each back by key in one transaction.
// Prints {"put": ms, "get": ms}.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: indexed_db_sqlite FILE [COUNT]\n");
    return 2;
  }
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
  sqlite3* db = nullptr;
  if (sqlite3_open(argv[1], &db) != SQLITE_OK) return 1;
  // The journal mode has to change outside a transaction. WITHOUT ROWID keeps each value in the
  // key's own tree, so a lookup is one search. All of this runs before the clock starts.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
               "CREATE TABLE records(key BLOB PRIMARY KEY, value BLOB) WITHOUT ROWID", nullptr,
               nullptr, nullptr);
  using Clock = std::chrono::steady_clock;
  auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
  auto t0 = Clock::now();
  // Takes the write lock at once. One transaction around the loop means one synced commit rather
  // than one per record.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  sqlite3_stmt* put = nullptr;
  sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO records(key, value) VALUES(?, ?)", -1, &put, nullptr);
  for (int i = 0; i < count; ++i) {
    const std::string key = std::to_string(i);
    const std::string value = "{\"id\":" + key + ",\"name\":\"record " + key + "\",\"value\":" +
                              std::to_string(i * 2) + "}";
    // SQLITE_TRANSIENT makes SQLite copy the bytes, as key and value are gone after this
    // iteration.
    sqlite3_bind_blob(put, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(put, 2, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(put) != SQLITE_DONE) return 1;
    // A stepped statement must be reset before it can be bound again.
    sqlite3_reset(put);
  }
  sqlite3_finalize(put);
  // Inside the timed part, so the put figure includes the commit's sync.
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double put_ms = ms(Clock::now() - t0);
  t0 = Clock::now();
  // Without it, every SELECT would open and close a read transaction of its own.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* get = nullptr;
  sqlite3_prepare_v2(db, "SELECT value FROM records WHERE key = ?", -1, &get, nullptr);
  size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    const std::string key = std::to_string(i);
    sqlite3_bind_blob(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    // Adds up the value lengths, which are printed as bytes; a key that is not found adds nothing.
    if (sqlite3_step(get) == SQLITE_ROW) bytes += static_cast<size_t>(sqlite3_column_bytes(get, 0));
    sqlite3_reset(get);
  }
  sqlite3_finalize(get);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  const double get_ms = ms(Clock::now() - t0);
  sqlite3_close(db);
  std::printf("{\"put\": %.3f, \"get\": %.3f, \"bytes\": %zu}\n", put_ms, get_ms, bytes);
  return 0;
}
