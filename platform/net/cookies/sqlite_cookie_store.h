// Persistent cookies in one SQLite file. Changes are queued and written in
// one transaction at Flush(). A file that SQLite cannot read, or whose
// schema is not ours, is set aside (renamed with kDamagedSuffix) and a new,
// empty one is made. With `encrypt` on each value is sealed by the OS
// encryption stand-in with the cookie's name, domain and path as additional
// data, and the file holds no value in the clear; a sealed value that does
// not open (another key, or moved to another row) is dropped.
#pragma once

#include <map>
#include <set>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include "platform/base/file_path.h"
#include "platform/net/cookies/cookie_store.h"

struct sqlite3;

namespace platform::net::cookies {

inline constexpr std::string_view kDamagedSuffix = ".damaged";

class SqliteCookieStore : public PersistentCookieStore {
 public:
  SqliteCookieStore(base::FilePath path, bool encrypt);
  ~SqliteCookieStore() override;

  std::vector<CanonicalCookie> Load() override;
  void AddCookie(const CanonicalCookie& cookie) override;
  void UpdateCookieAccessTime(const CanonicalCookie& cookie) override;
  void DeleteCookie(const CanonicalCookie& cookie) override;
  bool Flush() override;
  size_t PendingCount() const override { return pending_.size(); }

  // The additional data a sealed value is bound to.
  static std::string AdditionalData(const CanonicalCookie& cookie);

 private:
  enum class Op { kAdd, kUpdateAccess, kDelete };
  using Key = std::tuple<std::string, std::string, std::string>;  // domain, name, path

  bool Open();
  // False (with the reason) when a file is there that cannot be read and
  // written as a regular file.
  bool CanOpenExistingFile(std::string* reason) const;
  bool OpenFile();
  void SetAside();
  void Close();

  const base::FilePath path_;
  const bool encrypt_;
  sqlite3* db_ = nullptr;
  bool tried_open_ = false;
  std::map<Key, std::pair<Op, CanonicalCookie>> pending_;
  // The rows the file holds (as last read or written): a cookie that comes
  // and goes between two writes costs the file nothing.
  std::set<Key> on_disk_;
};

}  // namespace platform::net::cookies
