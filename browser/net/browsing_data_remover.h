// Removes a session's stored data by kind, for all sites or filtered by
// origin (and, for cookies, by registrable domain). One per session
// context, made on first use. UI thread.
//
// What exists to remove: the HTTP cache (a cache keeps nothing a user
// owns, so an origin filter clears all of it), the HTTP credentials
// learnt from logins, and cookies, through the cookie manager of the
// session's network context (a store that cannot be reached fails the
// cookie kind), and web storage (local and session storage, kept by the
// engine's storage partition). The other kinds (databases, service
// workers, ...) are not kept by this runtime: removing them succeeds with
// nothing to do.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/base/callback.h"
#include "platform/ipc/interface_pipe.h"
#include "platform/net/network_interfaces.h"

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
  // For cookies instead of domains: those a request to this URL would
  // carry (a storage partition cleared for one origin).
  std::string cookie_url;
  // 1: an origin's data under other top-level sites counts too.
  int origin_matching = 0;
};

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

  // Writes the cookie store's pending changes to its file.
  void FlushCookies();
  // Writes local storage's pending changes to its file.
  void FlushStorage();

 private:
  // The cookie manager of the session's current network context; null
  // when there is none.
  platform::net::CookieManager* GetCookieManager();

  SessionContext* const context_;
  platform::ipc::Remote<platform::net::CookieManager> cookie_manager_;
  platform::net::NetworkContext* cookie_manager_context_ = nullptr;
  std::deque<Record> records_;
};

// The registrable domain of `host` by the public-suffix list, private
// registries included; the host itself when it has none (an address, a
// public suffix, a single label).
std::string RegistrableDomainOrHost(const std::string& host);

}  // namespace brivanel
