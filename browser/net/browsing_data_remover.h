// Removes a session's stored data by kind, for all sites or filtered by
// origin (and, for cookies, by registrable domain). One per session
// context, made on first use. UI thread.
//
// What exists to remove: the HTTP cache (a cache keeps nothing a user
// owns, so an origin filter clears all of it), the HTTP credentials
// learnt from logins, and cookies, through the session's cookie store
// once one is plugged in (SetCookieStoreAccess). The other kinds
// (local storage, databases, service workers, ...) are not kept by this
// runtime: removing them succeeds with nothing to do.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/base/callback.h"

namespace brivanel {

class SessionContext;

struct RemovalFilter {
  enum class Mode : uint8_t { kDelete = 0, kPreserve = 1 };
  // kDelete: only what the entries name; kPreserve: all but what they name
  // (no entries: everything).
  Mode mode = Mode::kPreserve;
  // Serialised origins ("https://a.test:8443"), or for cookies the
  // registrable domains (a host that has none stands for itself).
  std::vector<std::string> entries;
  // 1: an origin's data under other top-level sites counts too.
  int origin_matching = 0;
};

// The cookie store's part, given by whoever builds the store. Without it
// the session keeps no cookies and there is nothing to delete or flush.
class CookieStoreAccess {
 public:
  virtual ~CookieStoreAccess() = default;
  // Deletes the session's cookies whose domain is (kDelete) or is not
  // (kPreserve) under one of the filter's domains; `done(false)` when the
  // store could not be reached.
  virtual void DeleteCookies(SessionContext* context, const RemovalFilter& filter,
                             platform::base::OnceCallback<void(bool ok)> done) = 0;
  virtual void FlushCookies(SessionContext* context) = 0;
};
// Not owned; null removes it.
void SetCookieStoreAccess(CookieStoreAccess* access);
CookieStoreAccess* GetCookieStoreAccess();

class BrowsingDataRemover {
 public:
  // The failed kinds' bits (0: all done).
  using DoneCallback = platform::base::OnceCallback<void(uint64_t failed)>;

  // One started removal, as the test hooks show it.
  struct Record {
    uint64_t mask = 0;
    RemovalFilter filter;
    // For a storage partition's clearing: its storage and quota kinds.
    uint32_t storage_mask = 0;
    uint32_t quota_mask = 0;
  };

  static BrowsingDataRemover* ForContext(SessionContext* context);
  explicit BrowsingDataRemover(SessionContext* context);
  ~BrowsingDataRemover();

  // The data-kind bits of session_storage_names.h (kDataCookiesBit, ...).
  void Remove(uint64_t mask, RemovalFilter filter, DoneCallback done, uint32_t storage_mask = 0,
              uint32_t quota_mask = 0);

  // The latest removals, oldest first (at most 32).
  const std::deque<Record>& records() const { return records_; }

 private:
  SessionContext* const context_;
  std::deque<Record> records_;
};

// The registrable domain of `host` by the public-suffix list, private
// registries included; the host itself when it has none (an address, a
// public suffix, a single label).
std::string RegistrableDomainOrHost(const std::string& host);

}  // namespace brivanel
