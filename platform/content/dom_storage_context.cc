/*
 * Keeps web storage areas in a map and serves reads from memory; local areas are also written to
 * SQLite in delayed batches. A local area is filled from the file when first asked for. Each
 * change updates the area, queues itself in pending_ or pending_clears_ if it is local, and is
 * then told to the other frames that opened the area. Commit runs queued clears before queued
 * items, so whoever queues a clear must first drop the older items of that key. When the file
 * cannot be used, the same calls work on memory alone.
 */
#include "platform/base/sqlite_statement.h"
#include "platform/content/dom_storage_context.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/base/logging.h"
#include "platform/base/task_runner.h"
#include "platform/base/url.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/render_process_host.h"
#include "platform/content/scheme_registry.h"
#include "platform/content/url_origin.h"
#include "platform/content/web_contents.h"

namespace platform::content {
namespace {

// Keys and values are kept as their UTF-16 code units: page strings may
// hold lone surrogates, which no UTF-8 form keeps.
constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS meta(key TEXT NOT NULL PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS items(storage_key TEXT NOT NULL, name BLOB NOT NULL,"
    " value BLOB NOT NULL, PRIMARY KEY(storage_key, name)) WITHOUT ROWID;";
constexpr char kSchemaVersion[] = "1";

using Statement = base::SqliteStatement;

bool Exec(sqlite3* db, const char* sql) { return base::SqliteExec(db, sql); }

// Two bytes for each code unit: the name "ab" with the value "xyz" takes 10 bytes.
size_t ItemBytes(const std::u16string& name, const std::u16string& value) {
  return (name.size() + value.size()) * sizeof(char16_t);
}

}  // namespace

std::optional<std::string> StorageKeyOf(const base::Url& url) {
  if (!url.is_valid()) return std::nullopt;
  // Every file page shares one key.
  if (url.SchemeIsFile()) return std::string(kFileStorageKey);
  // A scheme without tuple origins, or an empty host, gives no key, and so no storage.
  if (!IsTupleOriginScheme(url.scheme()) || url.host().empty()) return std::nullopt;
  std::string key = url.scheme() + "://" + url.host();
  if (!url.port().empty()) key += ":" + url.port();
  return key;
}

DOMStorageContext::DOMStorageContext(base::FilePath file) : file_(std::move(file)) {}

DOMStorageContext::~DOMStorageContext() {
  // A delayed commit holds only a weak pointer and does nothing once this object is gone, so
  // waiting changes are written here, while db_ is still open.
  Commit();
  if (db_) sqlite3_close(db_);
}

size_t DOMStorageContext::BytesOf(const Items& items) {
  size_t bytes = 0;
  for (const auto& [name, value] : items) bytes += ItemBytes(name, value);
  return bytes;
}

bool DOMStorageContext::OpenDatabase() {
  if (db_) return true;
  // Opening is tried once per object. After a failure later calls return here, so the file is not
  // moved aside again at every commit.
  if (tried_open_ || file_.empty()) return false;
  tried_open_ = true;
  auto open = [this] {
    return base::OpenCheckedSqliteStore(file_.value(), kSchema, kSchemaVersion, &db_);
  };
  if (open()) return true;
  // A failed open can still leave a handle in db_. It is closed before the file is renamed, and
  // nulled so that the second try starts afresh.
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  // A damaged file, or one of another schema, is set aside (never read as
  // ours, never lost) and the store starts anew.
  const std::string aside = file_.value() + std::string(kDamagedStorageSuffix);
  if (std::rename(file_.value().c_str(), aside.c_str()) == 0) {
    // SQLite finds these side files by the database's name, so a log left behind would be taken
    // for the new file's. Either may be absent, so the results are not looked at.
    for (const char* extra : {"-wal", "-shm"})
      std::rename((file_.value() + extra).c_str(), (aside + extra).c_str());
    LOG(ERROR) << "The local storage file " << file_.value() << " could not be read; it was moved to "
               << aside;
    if (open()) return true;
  }
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  LOG(ERROR) << "Local storage is kept in memory only: " << file_.value() << " cannot be used";
  return false;
}

// Fills an area AreaFor has just made, adding up its bytes on the way so that SetItem need not
// count them again. Without a database the area stays empty.
void DOMStorageContext::LoadArea(const std::string& key, Area* area) {
  if (!OpenDatabase()) return;
  Statement select(db_, "SELECT name, value FROM items WHERE storage_key = ?");
  if (!select) return;
  select.Text(1, key);
  while (sqlite3_step(select.stmt) == SQLITE_ROW) {
    std::u16string name = select.ColumnUtf16(0);
    std::u16string value = select.ColumnUtf16(1);
    // Counted before the moves below, which leave both strings unspecified.
    area->bytes += ItemBytes(name, value);
    area->items.insert_or_assign(std::move(name), std::move(value));
  }
}

DOMStorageContext::Area& DOMStorageContext::AreaFor(StorageKindId kind, uint64_t namespace_id,
                                                    const std::string& key) {
  // Local storage uses namespace 0 whatever page asks: pages 7 and 9 share (0, key) for local
  // storage but have (7, key) and (9, key) for session storage.
  const AreaId id{kind == StorageKindId::kLocal ? 0 : namespace_id, key};
  auto it = areas_.find(id);
  if (it != areas_.end()) return it->second;
  // References into a std::map survive later insertions, so callers may hold this one while other
  // areas are added.
  Area& area = areas_[id];
  if (kind == StorageKindId::kLocal) LoadArea(key, &area);
  return area;
}

// The result refers to the live area, not to a copy: later changes show through it, so a caller
// that needs a snapshot copies it at once.
const DOMStorageContext::Items& DOMStorageContext::Open(StorageKindId kind, uint64_t namespace_id,
                                                        const std::string& key,
                                                        Listener listener) {
  Area& area = AreaFor(kind, namespace_id, key);
  auto& listeners = area.listeners;
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                 [&](const Listener& l) {
                                   // An earlier entry of the same frame goes too, so a frame that
                                   // opens the area twice hears each change once.
                                   return !l.process || (l.process.get() == listener.process.get() &&
                                                         l.routing_id == listener.routing_id);
                                 }),
                  listeners.end());
  listeners.push_back(std::move(listener));
  return area.items;
}

bool DOMStorageContext::SetItem(StorageKindId kind, uint64_t namespace_id, const std::string& key,
                                const std::u16string& name, const std::u16string& value,
                                const Listener& source, const std::string& url) {
  Area& area = AreaFor(kind, namespace_id, key);
  auto it = area.items.find(name);
  const size_t before = it == area.items.end() ? 0 : ItemBytes(name, it->second);
  // Replacing "a"="bc" (6 bytes) by "a"="bcde" (10 bytes) in an area of 100 bytes gives 104.
  const size_t after = area.bytes - before + ItemBytes(name, value);
  // Exactly the quota is still allowed. An area already above it may take changes that do not make
  // it larger, so a page can shrink its way back.
  if (after > kQuotaBytes && after > area.bytes) return false;
  std::optional<std::u16string> old;
  if (it != area.items.end()) {
    // The same value again counts as success, but is neither written nor told to anyone.
    if (it->second == value) return true;
    old = std::move(it->second);
    it->second = value;
  } else {
    area.items.emplace(name, value);
  }
  area.bytes = after;
  if (kind == StorageKindId::kLocal) {
    // Replaces what was waiting for this name, so many writes within one delay cost a single row.
    pending_[{key, name}] = value;
    ScheduleCommit();
  }
  Notify(area, kind, key, source, &name, old ? &*old : nullptr, &value, url, false);
  return true;
}

void DOMStorageContext::RemoveItem(StorageKindId kind, uint64_t namespace_id,
                                   const std::string& key, const std::u16string& name,
                                   const Listener& source, const std::string& url) {
  Area& area = AreaFor(kind, namespace_id, key);
  auto it = area.items.find(name);
  if (it == area.items.end()) return;
  // Taken out before the erase destroys it; the byte count and the notification both need it.
  const std::u16string old = std::move(it->second);
  area.bytes -= ItemBytes(name, old);
  area.items.erase(it);
  if (kind == StorageKindId::kLocal) {
    // An empty optional makes Commit delete the row. It also overrides a waiting value, so a set
    // followed by a remove ends as a delete.
    pending_[{key, name}] = std::nullopt;
    ScheduleCommit();
  }
  Notify(area, kind, key, source, &name, &old, nullptr, url, false);
}

void DOMStorageContext::Clear(StorageKindId kind, uint64_t namespace_id, const std::string& key,
                              const Listener& source, const std::string& url) {
  Area& area = AreaFor(kind, namespace_id, key);
  if (area.items.empty()) return;
  area.items.clear();
  area.bytes = 0;
  if (kind == StorageKindId::kLocal) {
    // Left in place, these would be written after the clear and come back. Items set later stay:
    // set a, clear, set b leaves only b in the file.
    for (auto it = pending_.begin(); it != pending_.end();)
      it = it->first.first == key ? pending_.erase(it) : std::next(it);
    pending_clears_.push_back(key);
    ScheduleCommit();
  }
  Notify(area, kind, key, source, nullptr, nullptr, nullptr, url, false);
}

void DOMStorageContext::CloneNamespace(uint64_t from, uint64_t to) {
  // Copies are gathered first, so that the walk over areas_ does not meet the areas being added.
  // Listeners are not copied: they belong to the source page's frames.
  std::vector<std::pair<AreaId, Items>> copies;
  for (const auto& [id, area] : areas_)
    if (id.first == from && from != 0) copies.push_back({{to, id.second}, area.items});
  for (auto& [id, items] : copies) {
    Area& area = areas_[id];
    area.bytes = BytesOf(items);
    area.items = std::move(items);
  }
}

void DOMStorageContext::DeleteNamespace(uint64_t namespace_id) {
  // Namespace 0 is local storage, which outlives pages. An area dropped from it would be reloaded
  // from the file without the changes still pending.
  if (namespace_id == 0) return;
  for (auto it = areas_.begin(); it != areas_.end();)
    it = it->first.first == namespace_id ? areas_.erase(it) : std::next(it);
}

void DOMStorageContext::ClearData(const std::vector<std::string>& keys, bool except) {
  // With keys {a, b}, a and b are chosen; with except set, every key but those two.
  auto chosen = [&](const std::string& key) {
    const bool listed = std::find(keys.begin(), keys.end(), key) != keys.end();
    return except ? !listed : listed;
  };
  // Areas are emptied in place, not erased, so their listeners stay registered for later changes.
  for (auto& [id, area] : areas_) {
    if (!chosen(id.second)) continue;
    area.items.clear();
    area.bytes = 0;
    // The empty source matches no live listener, so no frame is left out.
    Notify(area, id.first == 0 ? StorageKindId::kLocal : StorageKindId::kSession, id.second, {},
           nullptr, nullptr, nullptr, std::string(), true);
  }
  for (auto it = pending_.begin(); it != pending_.end();)
    it = chosen(it->first.first) ? pending_.erase(it) : std::next(it);
  // Commit reads an empty key as the whole table, which also covers keys with no area in memory.
  if (except && keys.empty()) {
    pending_clears_.push_back(std::string());
  } else if (!except) {
    pending_clears_.insert(pending_clears_.end(), keys.begin(), keys.end());
  } else if (OpenDatabase()) {
    // All but some: the keys the file holds, each chosen on its own.
    Statement select(db_, "SELECT DISTINCT storage_key FROM items");
    while (select && sqlite3_step(select.stmt) == SQLITE_ROW) {
      // SQLite owns this text only until the next step, so it is copied at once.
      const unsigned char* text = sqlite3_column_text(select.stmt, 0);
      std::string key = text ? reinterpret_cast<const char*>(text) : "";
      // An empty key must not be queued here, as Commit would then delete every row, the kept ones
      // included.
      if (!key.empty() && chosen(key)) pending_clears_.push_back(std::move(key));
    }
  }
  Commit();
}

void DOMStorageContext::Notify(Area& area, StorageKindId kind, const std::string& key,
                               const Listener& source,
                               const std::u16string* name, const std::u16string* old_value,
                               const std::u16string* new_value, const std::string& url,
                               bool reset) {
  // A frame that has gone, or whose document is now of another key,
  // hears nothing more (its renderer also drops what a document that
  // never opened the area is told).
  auto& listeners = area.listeners;
  listeners.erase(std::remove_if(listeners.begin(), listeners.end(),
                                 [&](const Listener& l) {
                                   if (!l.process) return true;
                                   RenderFrameHost* frame = l.process->FindFrame(l.routing_id);
                                   return !frame || StorageKeyOf(frame->GetLastCommittedOriginURL()) != key;
                                 }),
                  listeners.end());
  for (const Listener& listener : listeners) {
    // Both parts must match: another frame of the same process still hears the change.
    if (listener.process.get() == source.process.get() && listener.routing_id == source.routing_id)
      continue;
    // Missing strings go as empty ones with their flag false, so an empty value can be told from
    // none.
    listener.process->NotifyStorageChanged(
        listener.routing_id, static_cast<int32_t>(kind), name ? *name : std::u16string(),
        old_value ? *old_value : std::u16string(), new_value ? *new_value : std::u16string(), url,
        name != nullptr, old_value != nullptr, new_value != nullptr, reset);
  }
}

void DOMStorageContext::ScheduleCommit() {
  // The delay runs from the first change and later ones join it: changes at 0, 200 and 450 ms are
  // all written at about 500 ms, so a steady stream cannot put the write off forever.
  if (commit_scheduled_ || file_.empty()) return;
  commit_scheduled_ = true;
  base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(
      base::BindOnce(
          [](base::WeakPtr<DOMStorageContext> self) {
            if (!self) return;
            self->commit_scheduled_ = false;
            self->Commit();
          },
          weak_factory_.GetWeakPtr()),
      base::TimeDelta::FromMilliseconds(kCommitDelayMs));
}

// A delayed task already posted stays posted, and finds the queues empty if nothing new came.
void DOMStorageContext::Flush() { Commit(); }

void DOMStorageContext::Commit() {
  // With nothing queued the database is not even opened. With no database the queues are dropped,
  // since the areas in memory already hold the changes.
  if ((pending_.empty() && pending_clears_.empty()) || !OpenDatabase()) {
    pending_.clear();
    pending_clears_.clear();
    return;
  }
  // One transaction: the file holds every change of the batch or none.
  bool ok = Exec(db_, "BEGIN IMMEDIATE");
  for (const std::string& key : pending_clears_) {
    if (!ok) break;
    if (key.empty()) {
      ok = Exec(db_, "DELETE FROM items");
      continue;
    }
    Statement erase(db_, "DELETE FROM items WHERE storage_key = ?");
    ok = static_cast<bool>(erase);
    if (ok) {
      erase.Text(1, key);
      ok = erase.Done();
    }
  }
  Statement put(db_, "INSERT OR REPLACE INTO items(storage_key, name, value) VALUES(?, ?, ?)");
  Statement erase(db_, "DELETE FROM items WHERE storage_key = ? AND name = ?");
  ok = ok && put && erase;
  for (const auto& [id, value] : pending_) {
    if (!ok) break;
    Statement& statement = value ? put : erase;
    // SQLite refuses new bindings on a statement that has been stepped and not reset, and both
    // statements serve many rows.
    sqlite3_reset(statement.stmt);
    statement.Text(1, id.first);
    statement.Blob(2, id.second);
    if (value) statement.Blob(3, *value);
    ok = statement.Done();
  }
  // The queues are emptied only once COMMIT succeeds; until then they are the record of what the
  // file lacks.
  if (ok && Exec(db_, "COMMIT")) {
    pending_.clear();
    pending_clears_.clear();
    return;
  }
  // Ends the failed transaction, as SQLite would refuse a BEGIN inside one still open.
  Exec(db_, "ROLLBACK");
  LOG(ERROR) << "Local storage changes could not be written to " << file_.value() << ": "
             << sqlite3_errmsg(db_);
  // Kept: the next change's batch tries them again.
}

}  // namespace platform::content
