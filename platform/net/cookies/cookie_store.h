// The cookie store of one network context: the cookies in memory, the
// rules that need the other cookies (Secure and HttpOnly cookies are not
// overwritten from where they could not be set, one cookie per name,
// domain and path), the limits with their eviction, the change feed, and
// the persistent backend that keeps persistent cookies on disk. One
// thread (the service's); nothing is locked.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string_view>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/cookies/cookie_types.h"

namespace platform::net::cookies {

// Where persistent cookies live between runs. Session cookies never reach
// it. Calls are queued by the backend and written at Flush().
class PersistentCookieStore {
 public:
  virtual ~PersistentCookieStore() = default;
  // Every cookie that survived on disk (records that do not read back are
  // dropped by the backend).
  virtual std::vector<CanonicalCookie> Load() = 0;
  virtual void AddCookie(const CanonicalCookie& cookie) = 0;
  virtual void UpdateCookieAccessTime(const CanonicalCookie& cookie) = 0;
  virtual void DeleteCookie(const CanonicalCookie& cookie) = 0;
  // Writes what is queued; true once it is on disk.
  virtual bool Flush() = 0;
  // Changes queued and not yet written.
  virtual size_t PendingCount() const = 0;
};

class CookieStore {
 public:
  // Limits: past kMaxCookiesPerDomain cookies of one registrable domain,
  // the least recently used go until kPurgeCookiesPerDomain are left; the
  // same for the whole store with kMaxCookies and kPurgeCookies. Expired
  // cookies go first, then non-Secure before Secure, then by last access.
  static constexpr size_t kMaxCookiesPerDomain = 180;
  static constexpr size_t kPurgeCookiesPerDomain = 150;
  static constexpr size_t kMaxCookies = 3300;
  static constexpr size_t kPurgeCookies = 3000;

  using ChangeCallback = std::function<void(const CookieChangeInfo& change)>;

  // `backend` may be null (a context in memory). `clock` may be null (the
  // real clock).
  CookieStore(std::unique_ptr<PersistentCookieStore> backend, const base::Clock* clock = nullptr);
  ~CookieStore();
  CookieStore(const CookieStore&) = delete;
  CookieStore& operator=(const CookieStore&) = delete;

  // Every change, in the order made.
  void SetChangeCallback(ChangeCallback callback) { on_change_ = std::move(callback); }

  // The cookies for a request to `url`, in Cookie-header order (longer
  // paths first, then earlier creation). Excluded ones go to `excluded`
  // when it is given. Expired cookies met on the way are removed.
  std::vector<CookieWithAccessResult> GetCookieList(const base::Url& url,
                                                    const CookieOptions& options,
                                                    std::vector<CookieWithAccessResult>* excluded);
  std::vector<CanonicalCookie> GetAllCookies();
  // Stores `cookie` as coming from `url`; the result says whether it was.
  CookieAccessResult SetCanonicalCookie(CanonicalCookie cookie, const base::Url& url,
                                        const CookieOptions& options);
  // Parses and stores one Set-Cookie line of a response from `url`.
  CookieAccessResult SetCookieLine(const base::Url& url, std::string_view line,
                                   const CookieOptions& options);
  uint32_t DeleteCookies(const CookieDeletionFilter& filter);
  // The Cookie header value for a request ("" when none goes).
  std::string GetCookieHeader(const base::Url& url, const CookieOptions& options);

  // Writes queued changes to the backend's file; true when there is none
  // or they were written.
  bool Flush();
  bool HasPendingWrites() const { return backend_ && backend_->PendingCount() > 0; }
  size_t size() const { return size_; }

 private:
  // Cookies by registrable domain: every cookie a request to a host may
  // carry, and every cookie another could shadow or overwrite, is in the
  // group of the host's registrable domain.
  using Group = std::vector<CanonicalCookie>;
  using Groups = std::map<std::string, Group>;

  base::Time Now() const;
  // A creation time no other cookie has: cookies order by it.
  base::Time UniqueCreation(base::Time wanted);
  void Insert(const std::string& key, CanonicalCookie cookie);
  // Removes group[index] (the group may go with it when `erase_empty`).
  void Remove(Groups::iterator group, size_t index, CookieChangeCause cause);
  void Notify(const CanonicalCookie& cookie, CookieChangeCause cause);
  void EvictIfNeeded(const std::string& key);
  bool MatchesFilter(const CanonicalCookie& cookie, const std::string& registrable,
                     const CookieDeletionFilter& filter) const;

  std::unique_ptr<PersistentCookieStore> backend_;
  const base::Clock* clock_;
  Groups groups_;
  size_t size_ = 0;
  ChangeCallback on_change_;
  base::Time last_creation_;
};

}  // namespace platform::net::cookies
