/*
 * Keeps persistent cookies through a write queue in front of an SQLite file. Load() opens the
 * file, turns its rows back into cookies and notes their keys in on_disk_. AddCookie(),
 * UpdateCookieAccessTime() and DeleteCookie() touch only pending_, which holds one operation per
 * (domain, name, path), and Flush() writes that queue in one transaction before it brings on_disk_
 * up to date. Load() has to come before the changes, because DeleteCookie() relies on on_disk_ to
 * know whether a row exists. After a failed open the store does not try again, and later queues
 * are discarded.
 */
#include "platform/base/sqlite_statement.h"
#include "platform/net/cookies/sqlite_cookie_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>
#include <string.h>

#include <cstdio>

#include "platform/base/logging.h"
#include "platform/base/scoped_fd.h"
#include "platform/base/state_file.h"
#include "platform/os_crypt/os_crypt.h"

namespace platform::net::cookies {
namespace {

// OpenFile() compares this for equality and nothing migrates: with a raised number, Open() sets
// existing files aside and starts empty. CREATE TABLE IF NOT EXISTS leaves the columns of an old
// table alone, so a change of columns needs a new number.
constexpr int kSchemaVersion = 1;

// Every value goes in by binding, never into the statement's text.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT NOT NULL UNIQUE PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS cookies("
    " creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, name TEXT NOT NULL,"
    " value TEXT NOT NULL, encrypted_value BLOB NOT NULL, path TEXT NOT NULL,"
    " expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL,"
    " last_access_utc INTEGER NOT NULL, last_update_utc INTEGER NOT NULL,"
    " samesite INTEGER NOT NULL, priority INTEGER NOT NULL, source_scheme INTEGER NOT NULL,"
    " source_port INTEGER NOT NULL, UNIQUE(host_key, name, path));";

// Times are stored as whole microseconds since 1601-01-01 UTC, which makes the Unix epoch
// 11644473600000000 in the file. FromDb() must stay the exact inverse.
int64_t ToDb(base::Time t) { return t.ToDeltaSinceWindowsEpoch().InMicroseconds(); }
base::Time FromDb(int64_t us) {
  return base::Time::FromDeltaSinceWindowsEpoch(base::TimeDelta::FromMicroseconds(us));
}

using Statement = base::SqliteStatement;

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

}  // namespace

SqliteCookieStore::SqliteCookieStore(base::FilePath path, bool encrypt)
    : path_(std::move(path)), encrypt_(encrypt) {}

SqliteCookieStore::~SqliteCookieStore() {
  // Writing needs the connection, so this comes before Close(). Whatever fails to be written here
  // is lost with the object.
  Flush();
  Close();
}

std::string SqliteCookieStore::AdditionalData(const CanonicalCookie& cookie) {
  // Length-prefixed, so no two (name, domain, path) give the same bytes.
  std::string out;
  for (const std::string* part : {&cookie.name, &cookie.domain, &cookie.path}) {
    // Four length bytes, lowest first, then the text: name "a" and domain "bc" begin 01 00 00 00
    // 61 02 00 00 00 62 63. A change of order or width would keep values already sealed from
    // opening, and Load() would drop them.
    const uint32_t n = static_cast<uint32_t>(part->size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
    out += *part;
  }
  return out;
}

void SqliteCookieStore::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

bool SqliteCookieStore::CanOpenExistingFile(std::string* reason) const {
  base::ScopedFd fd(base::OpenStateFileForReading(path_));
  if (fd.is_valid()) {
    struct stat st;
    if (fstat(fd.get(), &st) == 0 && st.st_size > base::kMaxStateFileBytes) {
      *reason = std::string(base::kStateFileTooLargeReason);
      return false;
    }
    // Read and written in place: both are needed.
    if (::access(path_.value().c_str(), R_OK | W_OK) == 0) return true;
    *reason = strerror(errno);
    return false;
  }
  // No file yet is no obstacle, since OpenFile() creates it.
  if (errno == ENOENT) return true;
  *reason = errno == EINVAL ? std::string(base::kStateFileNotRegularReason) : strerror(errno);
  return false;
}

bool SqliteCookieStore::OpenFile() {
  base::CreatePrivateDirectory(path_.DirName());
  if (sqlite3_open_v2(path_.value().c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and that one has to be closed too.
    Close();
    return false;
  }
  // Narrows the mode of an existing file as well as a new one, before the schema is written.
  chmod(path_.value().c_str(), 0600);
  if (!Exec(db_, kSchema)) return false;
  // A file of another schema is not ours to guess at.
  Statement version(db_, "SELECT value FROM meta WHERE key='version'");
  if (!version) return false;
  int step = sqlite3_step(version.stmt);
  if (step == SQLITE_ROW) return version.ColumnText(0) == std::to_string(kSchemaVersion);
  // SQLITE_DONE means there is no version row, as in a file just made, which gets one below. Any
  // other result is an error.
  if (step != SQLITE_DONE) return false;
  Statement put(db_, "INSERT INTO meta(key, value) VALUES('version', ?)");
  if (!put) return false;
  put.Text(1, std::to_string(kSchemaVersion));
  return sqlite3_step(put.stmt) == SQLITE_DONE;
}

void SqliteCookieStore::SetAside() {
  Close();
  const std::string damaged = path_.value() + std::string(kDamagedSuffix);
  std::rename(path_.value().c_str(), damaged.c_str());
  // The rollback journal has to go along: if it stayed, SQLite could take it for the new file's
  // own and play old pages back into it.
  const std::string journal = path_.value() + "-journal";
  std::rename(journal.c_str(), (damaged + "-journal").c_str());
  LOG(ERROR) << "The cookie file " << path_.value() << " could not be read; it was moved to "
             << damaged << " and the store starts empty";
}

bool SqliteCookieStore::Open() {
  if (db_) return true;
  if (tried_open_) return false;
  // Set before the attempt, so that a failure is final for this object and later flushes do not
  // repeat the checks and renames.
  tried_open_ = true;
  // A file that is there but cannot be read (no access, a FIFO, a device)
  // is neither opened, which could block, nor set aside as damaged: it is
  // the user's, and cookies are kept in memory for this run.
  std::string reason;
  if (!CanOpenExistingFile(&reason)) {
    base::ReportUnreadableStateFile(path_, reason);
    return false;
  }
  if (OpenFile()) {
    // A file can open and still have damaged pages. quick_check gives the single row "ok" for a
    // sound file and descriptions of the problems otherwise.
    Statement check(db_, "PRAGMA quick_check");
    if (check && sqlite3_step(check.stmt) == SQLITE_ROW && check.ColumnText(0) == "ok") return true;
  }
  SetAside();
  if (OpenFile()) return true;
  LOG(ERROR) << "The cookie file " << path_.value()
             << " cannot be made; cookies are kept in memory only";
  // Open() takes a non-null db_ for success, so a handle left by a half-finished OpenFile() must
  // not stay.
  Close();
  return false;
}

std::vector<CanonicalCookie> SqliteCookieStore::Load() {
  std::vector<CanonicalCookie> out;
  if (encrypt_) {
    std::string error;
    if (!os_crypt::IsAvailable(&error)) {
      // Nothing is read that cannot be opened, and nothing is written in
      // the clear: the store keeps cookies in memory for this run.
      LOG(ERROR) << "Cookies are not kept on disk: " << error;
      // While db_ is null this makes each later Open() return false, so Flush() discards its queue
      // instead of writing it.
      tried_open_ = true;
      return out;
    }
  }
  if (!Open()) return out;
  Statement select(db_,
                   "SELECT creation_utc, host_key, name, value, encrypted_value, path,"
                   " expires_utc, is_secure, is_httponly, last_access_utc, last_update_utc,"
                   " samesite, priority, source_scheme, source_port FROM cookies");
  if (!select) return out;
  int dropped = 0;
  while (sqlite3_step(select.stmt) == SQLITE_ROW) {
    CanonicalCookie c;
    c.creation = FromDb(sqlite3_column_int64(select.stmt, 0));
    c.domain = select.ColumnText(1);
    c.name = select.ColumnText(2);
    std::string value = select.ColumnText(3);
    std::string sealed = select.ColumnBlob(4);
    c.path = select.ColumnText(5);
    c.expiry = FromDb(sqlite3_column_int64(select.stmt, 6));
    c.secure = sqlite3_column_int(select.stmt, 7) != 0;
    c.httponly = sqlite3_column_int(select.stmt, 8) != 0;
    c.last_access = FromDb(sqlite3_column_int64(select.stmt, 9));
    c.last_update = FromDb(sqlite3_column_int64(select.stmt, 10));
    const int same_site = sqlite3_column_int(select.stmt, 11);
    const int priority = sqlite3_column_int(select.stmt, 12);
    const int scheme = sqlite3_column_int(select.stmt, 13);
    c.source_port = sqlite3_column_int(select.stmt, 14);
    // The casts below accept any number, so the ranges are tested here: a row with same_site 3 is
    // dropped.
    bool ok = same_site >= -1 && same_site <= 2 && priority >= 0 && priority <= 2 && scheme >= 0 &&
              scheme <= 2;
    c.same_site = static_cast<CookieSameSite>(same_site);
    c.priority = static_cast<CookiePriority>(priority);
    c.source_scheme = static_cast<CookieSourceScheme>(scheme);
    if (encrypt_) {
      // With sealing on, a value in the clear is not taken either: the
      // file is ours only when every value is sealed.
      std::optional<std::string> opened =
          value.empty() ? os_crypt::Open(sealed, AdditionalData(c)) : std::nullopt;
      ok = ok && opened.has_value();
      if (opened) c.value = std::move(*opened);
    } else {
      // With sealing off, a row that holds a sealed value is dropped as well.
      ok = ok && sealed.empty();
      c.value = std::move(value);
    }
    // Noted even for a row about to be dropped. A new cookie with the same key may replace the
    // queued deletion and then be deleted itself before a flush; DeleteCookie() must still know
    // that the old row is there.
    on_disk_.insert({c.domain, c.name, c.path});
    if (!ok || !c.IsCanonical()) {
      ++dropped;
      // Queued rather than run now, while the select is still stepping through the table. The next
      // Flush() removes the row.
      pending_[{c.domain, c.name, c.path}] = {Op::kDelete, c};
      continue;
    }
    out.push_back(std::move(c));
  }
  if (dropped > 0) LOG(WARNING) << "Dropped " << dropped << " cookie records that did not read back";
  return out;
}

void SqliteCookieStore::AddCookie(const CanonicalCookie& cookie) {
  if (cookie.IsSession()) return;
  // Replaces whatever was queued for the key. After a queued deletion this is still right, because
  // the insertion overwrites the old row.
  pending_[{cookie.domain, cookie.name, cookie.path}] = {Op::kAdd, cookie};
}

void SqliteCookieStore::UpdateCookieAccessTime(const CanonicalCookie& cookie) {
  if (cookie.IsSession()) return;
  // A missing slot is created here with the zero Op, which is kAdd, and an empty cookie. The Op
  // alone therefore does not prove a queued insertion, and IsEquivalent() is asked too.
  auto& slot = pending_[{cookie.domain, cookie.name, cookie.path}];
  // A queued insertion simply takes the new time.
  slot = {slot.first == Op::kAdd && slot.second.IsEquivalent(cookie) ? Op::kAdd
                                                                       : Op::kUpdateAccess,
          cookie};
}

void SqliteCookieStore::DeleteCookie(const CanonicalCookie& cookie) {
  if (cookie.IsSession()) return;
  Key key{cookie.domain, cookie.name, cookie.path};
  if (!on_disk_.count(key)) {
    // Never written: forgetting the queued insertion is the whole deletion.
    pending_.erase(key);
    return;
  }
  // Also overrides a queued insertion or access time, since the row in the file must go either
  // way.
  pending_[std::move(key)] = {Op::kDelete, cookie};
}

bool SqliteCookieStore::Flush() {
  if (pending_.empty()) return true;
  if (!Open()) {
    // Open() will not succeed later in this run, so a kept queue would only grow.
    pending_.clear();
    return false;
  }
  // Takes the write lock at once, so a file locked by another connection fails here with nothing
  // written and the queue kept for the next Flush().
  if (!Exec(db_, "BEGIN IMMEDIATE")) return false;
  Statement add(db_,
                "INSERT OR REPLACE INTO cookies(creation_utc, host_key, name, value,"
                " encrypted_value, path, expires_utc, is_secure, is_httponly, last_access_utc,"
                " last_update_utc, samesite, priority, source_scheme, source_port)"
                " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  Statement touch(db_,
                  "UPDATE cookies SET last_access_utc=? WHERE host_key=? AND name=? AND path=?");
  Statement remove(db_, "DELETE FROM cookies WHERE host_key=? AND name=? AND path=?");
  bool ok = add && touch && remove;
  for (auto& [key, entry] : pending_) {
    if (!ok) break;
    const CanonicalCookie& c = entry.second;
    sqlite3_stmt* done = nullptr;
    switch (entry.first) {
      case Op::kAdd: {
        add.Int(1, ToDb(c.creation));
        add.Text(2, c.domain);
        add.Text(3, c.name);
        if (encrypt_) {
          std::optional<std::string> sealed = os_crypt::Seal(c.value, AdditionalData(c));
          if (!sealed) {
            ok = false;
            // Leaves only the switch; the test of ok after it ends the loop and leads to the
            // rollback.
            break;
          }
          // Both value columns are NOT NULL and an unbound parameter counts as NULL, so the unused
          // one is bound to an empty value.
          add.Text(4, "");
          add.Blob(5, *sealed);
        } else {
          add.Text(4, c.value);
          add.Blob(5, "");
        }
        add.Text(6, c.path);
        add.Int(7, ToDb(c.expiry));
        add.Int(8, c.secure);
        add.Int(9, c.httponly);
        add.Int(10, ToDb(c.last_access));
        add.Int(11, ToDb(c.last_update));
        add.Int(12, static_cast<int>(c.same_site));
        add.Int(13, static_cast<int>(c.priority));
        add.Int(14, static_cast<int>(c.source_scheme));
        add.Int(15, c.source_port);
        done = add.stmt;
        break;
      }
      case Op::kUpdateAccess:
        touch.Int(1, ToDb(c.last_access));
        touch.Text(2, c.domain);
        touch.Text(3, c.name);
        touch.Text(4, c.path);
        done = touch.stmt;
        break;
      case Op::kDelete:
        remove.Text(1, c.domain);
        remove.Text(2, c.name);
        remove.Text(3, c.path);
        done = remove.stmt;
        break;
    }
    if (!ok || !done) break;
    ok = sqlite3_step(done) == SQLITE_DONE;
    // A stepped statement takes new bindings only after a reset, and each one here serves many
    // entries.
    sqlite3_reset(done);
    sqlite3_clear_bindings(done);
  }
  if (!ok) {
    Exec(db_, "ROLLBACK");
    LOG(ERROR) << "Writing the cookie file " << path_.value() << " failed: " << sqlite3_errmsg(db_);
    return false;
  }
  if (!Exec(db_, "COMMIT")) {
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
    Exec(db_, "ROLLBACK");
    return false;
  }
  // Only after the commit do on_disk_ and pending_ change, so a failed write leaves both intact
  // and the next Flush() retries the whole queue.
  for (const auto& [key, entry] : pending_) {
    if (entry.first == Op::kDelete)
      on_disk_.erase(key);
    else
      on_disk_.insert(key);
  }
  pending_.clear();
  return true;
}

}  // namespace platform::net::cookies
