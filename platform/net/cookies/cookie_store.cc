/*
 * Holds cookies in memory, grouped by registrable domain, and mirrors the persistent ones to an
 * optional backend. A new cookie goes from SetCookieLine through SetCanonicalCookie, which checks
 * it against its group and removes the one it replaces, to Insert, which then evicts if a limit is
 * passed. Removals go through Remove, which keeps size_, the backend and the change callback in
 * step. Remove leaves emptied groups in the map, and its callers erase them once their iterators
 * are no longer needed. Expired cookies are dropped when a read or an eviction meets them, not by
 * a timer.
 */
#include "platform/net/cookies/cookie_store.h"

#include <algorithm>
#include <tuple>

#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/cookies/cookie_util.h"

namespace platform::net::cookies {
namespace util = cookie_util;
namespace {

// A read marks a cookie as used only this often: a page that reads its
// cookies on every request does not rewrite them on every request.
constexpr base::TimeDelta kAccessTimeGranularity = base::TimeDelta::FromMinutes(1);

// Longer paths go first, then older cookies: one for "/a/b" precedes one for "/", whichever was
// made first.
bool CookieOrder(const CookieWithAccessResult& a, const CookieWithAccessResult& b) {
  if (a.cookie.path.size() != b.cookie.path.size())
    return a.cookie.path.size() > b.cookie.path.size();
  return a.cookie.creation < b.cookie.creation;
}

std::string_view WithoutDot(std::string_view domain) {
  if (!domain.empty() && domain[0] == '.') domain.remove_prefix(1);
  return domain;
}

}  // namespace

// Without a backend the store lives in memory only, and without a clock it uses the system time.
// Stored rows are put straight into their groups, not through Insert, so loading neither writes
// them back nor reports them as changes.
CookieStore::CookieStore(std::unique_ptr<PersistentCookieStore> backend, const base::Clock* clock)
    : backend_(std::move(backend)), clock_(clock) {
  if (!backend_) return;
  const base::Time now = Now();
  for (CanonicalCookie& cookie : backend_->Load()) {
    // What expired while nobody ran goes without a word.
    if (cookie.IsExpired(now) || cookie.IsSession()) {
      backend_->DeleteCookie(cookie);
      continue;
    }
    // Keeping the highest creation time loaded makes UniqueCreation give new cookies later times
    // than those already stored.
    if (cookie.creation > last_creation_) last_creation_ = cookie.creation;
    Group& group = groups_[util::CookieRegistrableDomain(cookie.domain)];
    // Two rows for one cookie (a file edited by hand): the later wins.
    auto same = std::find_if(group.begin(), group.end(),
                             [&](const CanonicalCookie& c) { return c.IsEquivalent(cookie); });
    if (same != group.end()) {
      *same = std::move(cookie);
    } else {
      group.push_back(std::move(cookie));
      ++size_;
    }
  }
}

CookieStore::~CookieStore() { Flush(); }

base::Time CookieStore::Now() const { return clock_ ? clock_->Now() : base::Time::Now(); }

// Hands out strictly rising times, so cookies made within one clock tick still have an order and
// can be told apart by creation. If two ask for microsecond 1000, they get 1000 and 1001.
base::Time CookieStore::UniqueCreation(base::Time wanted) {
  if (wanted <= last_creation_) wanted = last_creation_ + base::TimeDelta::FromMicroseconds(1);
  last_creation_ = wanted;
  return wanted;
}

// This is called from inside loops that hold iterators and indexes into groups_, which must still
// be valid when on_change_ returns.
void CookieStore::Notify(const CanonicalCookie& cookie, CookieChangeCause cause) {
  if (!on_change_) return;
  CookieChangeInfo change;
  change.cookie = cookie;
  change.cause = cause;
  on_change_(change);
}

// The caller must already have removed any equivalent cookie, as none is looked for here. The
// backend is written first because the cookie is moved from right after.
void CookieStore::Insert(const std::string& key, CanonicalCookie cookie) {
  if (backend_ && cookie.IsPersistent()) backend_->AddCookie(cookie);
  Group& group = groups_[key];
  group.push_back(std::move(cookie));
  ++size_;
  Notify(group.back(), CookieChangeCause::kInserted);
  // Eviction comes last, since it may remove the new cookie too and may erase groups from the map;
  // `group` is not used after it.
  EvictIfNeeded(key);
}

// The cookie is moved out before the erase so that the backend and the callback still have it.
// Later cookies in the group shift down by one, so callers either walk backwards or stay at the
// same index after a removal.
void CookieStore::Remove(Groups::iterator group, size_t index, CookieChangeCause cause) {
  CanonicalCookie cookie = std::move(group->second[index]);
  group->second.erase(group->second.begin() + static_cast<ptrdiff_t>(index));
  --size_;
  if (backend_ && cookie.IsPersistent()) backend_->DeleteCookie(cookie);
  Notify(cookie, cause);
}

// Once a limit is passed, the count is cut to the lower purge level, not just to the limit, so the
// next few inserts do not each start another eviction.
void CookieStore::EvictIfNeeded(const std::string& key) {
  const base::Time now = Now();
  // The group's own limit first: its expired cookies, then non-Secure
  // before Secure, then the least recently used.
  auto group = groups_.find(key);
  if (group != groups_.end() && group->second.size() > kMaxCookiesPerDomain) {
    Group& cookies = group->second;
    for (size_t i = cookies.size(); i-- > 0 && cookies.size() > kPurgeCookiesPerDomain;) {
      if (cookies[i].IsExpired(now)) Remove(group, i, CookieChangeCause::kExpired);
    }
    while (cookies.size() > kPurgeCookiesPerDomain) {
      size_t worst = 0;
      for (size_t i = 1; i < cookies.size(); ++i) {
        const CanonicalCookie& a = cookies[i];
        const CanonicalCookie& b = cookies[worst];
        // False sorts before true, so a non-Secure cookie used today is evicted before a Secure
        // one unused for a year. The last use decides only between cookies with the same Secure
        // flag, and creation only breaks ties.
        if (std::tie(a.secure, a.last_access, a.creation) <
            std::tie(b.secure, b.last_access, b.creation)) {
          worst = i;
        }
      }
      Remove(group, worst, CookieChangeCause::kEvicted);
    }
  }
  if (size_ <= kMaxCookies) return;
  // The whole store: the same order over every group.
  struct Entry {
    // An entry copies its sort keys and keeps the group's iterator rather than an index, since
    // indexes shift as cookies are removed. The iterators hold because no group is erased until
    // the loop below is done.
    bool expired;
    bool secure;
    base::Time last_access;
    base::Time creation;
    Groups::iterator group;
  };
  std::vector<Entry> all;
  all.reserve(size_);
  for (auto it = groups_.begin(); it != groups_.end(); ++it) {
    for (const CanonicalCookie& c : it->second)
      all.push_back({c.IsExpired(now), c.secure, c.last_access, c.creation, it});
  }
  const size_t excess = size_ - kPurgeCookies;
  // Only the first `excess` entries need to be in order, which spares sorting the whole store.
  std::partial_sort(all.begin(), all.begin() + static_cast<ptrdiff_t>(excess), all.end(),
                    [](const Entry& a, const Entry& b) {
                      // `expired` is compared with a and b swapped, which puts true first: expired
                      // cookies go before all others, even Secure ones.
                      return std::tie(b.expired, a.secure, a.last_access, a.creation) <
                             std::tie(a.expired, b.secure, b.last_access, b.creation);
                    });
  for (size_t n = 0; n < excess; ++n) {
    const Entry& e = all[n];
    Group& cookies = e.group->second;
    // Earlier removals may have moved the cookie within its group, so it is looked up again by
    // creation time.
    auto it = std::find_if(cookies.begin(), cookies.end(), [&](const CanonicalCookie& c) {
      return c.creation == e.creation;
    });
    if (it == cookies.end()) continue;
    Remove(e.group, static_cast<size_t>(it - cookies.begin()),
           e.expired ? CookieChangeCause::kExpired : CookieChangeCause::kEvicted);
  }
  std::erase_if(groups_, [](const auto& entry) { return entry.second.empty(); });
}

// Besides reading, this removes the group's expired cookies and, if the options ask for it,
// updates access times. `excluded` may be null; an unusable URL or a missing group adds nothing to
// it.
std::vector<CookieWithAccessResult> CookieStore::GetCookieList(
    const base::Url& url, const CookieOptions& options,
    std::vector<CookieWithAccessResult>* excluded) {
  std::vector<CookieWithAccessResult> included;
  if (!url.is_valid() || !util::IsCookieableScheme(url)) return included;
  const base::Time now = Now();
  // One group is enough, because cookies are filed under their registrable domain and a URL's host
  // can only match cookies in its own.
  auto group = groups_.find(util::RegistrableDomain(util::CookieHost(url)));
  if (group == groups_.end()) return included;
  Group& cookies = group->second;
  for (size_t i = cookies.size(); i-- > 0;) {
    if (cookies[i].IsExpired(now)) Remove(group, i, CookieChangeCause::kExpired);
  }
  for (CanonicalCookie& cookie : cookies) {
    CookieAccessResult result = IncludeForRequestUrl(cookie, url, options);
    if (!result.status.IsInclude()) {
      // The excluded list names the cookies of the URL's host that did not
      // go, not the other hosts' of the same site.
      if (excluded && !result.status.HasExclusionReason(CookieExclusionReason::kDomainMismatch))
        excluded->push_back({cookie, result});
      continue;
    }
    // A cookie last used at 12:00:00 is left as it is by a read at 12:00:30 and marked again from
    // 12:01:00 on. The copy for the caller is made afterwards, so it carries the new time.
    if (options.update_access_time && now - cookie.last_access >= kAccessTimeGranularity) {
      cookie.last_access = now;
      if (backend_ && cookie.IsPersistent()) backend_->UpdateCookieAccessTime(cookie);
    }
    included.push_back({cookie, {}});
  }
  std::stable_sort(included.begin(), included.end(), CookieOrder);
  // The group can be erased only now, as `cookies` refers into it until the loop has finished.
  if (cookies.empty()) groups_.erase(group);
  return included;
}

// Returns every live cookie, oldest first, whatever its host or path. Access times stay as they
// are, so listing does not affect which cookies are evicted later.
std::vector<CanonicalCookie> CookieStore::GetAllCookies() {
  const base::Time now = Now();
  std::vector<CanonicalCookie> all;
  all.reserve(size_);
  for (auto group = groups_.begin(); group != groups_.end(); ++group) {
    Group& cookies = group->second;
    for (size_t i = cookies.size(); i-- > 0;) {
      if (cookies[i].IsExpired(now)) Remove(group, i, CookieChangeCause::kExpired);
    }
    all.insert(all.end(), cookies.begin(), cookies.end());
  }
  std::erase_if(groups_, [](const auto& entry) { return entry.second.empty(); });
  std::stable_sort(all.begin(), all.end(), [](const CanonicalCookie& a, const CanonicalCookie& b) {
    return a.creation < b.creation;
  });
  return all;
}

// All checks come before any change, so a refused cookie leaves the store as it was. The whole
// group is searched, not just until an equivalent is found, because a Secure cookie with the same
// name under another domain or path can also forbid the change.
CookieAccessResult CookieStore::SetCanonicalCookie(CanonicalCookie cookie, const base::Url& url,
                                                   const CookieOptions& options) {
  CookieAccessResult result = IsSetPermitted(cookie, url, options);
  const bool secure_source = util::IsSecureForCookies(url);
  const std::string key = util::CookieRegistrableDomain(cookie.domain);
  auto group = groups_.find(key);
  std::optional<size_t> equivalent;
  if (group != groups_.end()) {
    const std::string_view domain = WithoutDot(cookie.domain);
    for (size_t i = 0; i < group->second.size(); ++i) {
      const CanonicalCookie& old = group->second[i];
      if (old.name != cookie.name) continue;
      // An insecure source may not shadow a Secure cookie it could not
      // have set (RFC 6265bis 5.7, step 16).
      if (!cookie.secure && !secure_source && old.secure &&
          (util::DomainMatch(domain, old.domain) ||
           util::DomainMatch(WithoutDot(old.domain), cookie.domain)) &&
          util::PathMatch(cookie.path, old.path)) {
        result.status.AddExclusionReason(CookieExclusionReason::kOverwriteSecure);
      }
      if (old.IsEquivalent(cookie)) {
        // A caller without access to HttpOnly cookies may not replace one, nor delete it by
        // sending an expired cookie.
        if (old.httponly && !options.include_httponly)
          result.status.AddExclusionReason(CookieExclusionReason::kOverwriteHttpOnly);
        equivalent = i;
      }
    }
  }
  if (!result.status.IsInclude()) return result;
  const base::Time now = Now();
  const bool expired = cookie.IsExpired(now);
  if (equivalent) {
    // The new cookie keeps the old one's place in the Cookie header.
    const base::Time creation = group->second[*equivalent].creation;
    // The creation time had to be copied before this call, which takes the old cookie out of the
    // group. The cause tells listeners whether a replacement follows or the cookie is simply gone.
    Remove(group, *equivalent,
           expired ? CookieChangeCause::kExpiredOverwrite : CookieChangeCause::kOverwrite);
    cookie.creation = creation;
    // A last access before creation would break the order IsCanonical demands, so it is raised
    // when the creation time changes.
    if (cookie.last_access < creation) cookie.last_access = creation;
  } else {
    cookie.creation = UniqueCreation(cookie.creation.is_null() ? now : cookie.creation);
    if (cookie.last_access < cookie.creation) cookie.last_access = cookie.creation;
  }
  // An expired cookie has done its work by removing the old one and is never inserted. If there
  // was no equivalent, nothing in the groups changes and the result still says included.
  if (expired) {
    if (group != groups_.end() && group->second.empty()) groups_.erase(group);
    return result;
  }
  Insert(key, std::move(cookie));
  return result;
}

CookieAccessResult CookieStore::SetCookieLine(const base::Url& url, std::string_view line,
                                              const CookieOptions& options) {
  CookieAccessResult result;
  std::optional<CanonicalCookie> cookie = CreateFromLine(url, line, Now(), &result.status);
  if (!cookie) return result;
  return SetCanonicalCookie(std::move(*cookie), url, options);
}

// Every condition that is set must hold, and one left unset is passed over. The time range
// includes its start and excludes its end, so adjoining ranges do not overlap.
bool CookieStore::MatchesFilter(const CanonicalCookie& cookie, const std::string& registrable,
                                const CookieDeletionFilter& filter) const {
  using Session = CookieDeletionFilter::SessionControl;
  if (filter.created_after && cookie.creation < *filter.created_after) return false;
  if (filter.created_before && cookie.creation >= *filter.created_before) return false;
  if (filter.cookie_name && cookie.name != *filter.cookie_name) return false;
  // Only host-only cookies can match a host name: a domain cookie for ".x.test" is kept when the
  // filter names "x.test".
  if (filter.host_name &&
      (!cookie.IsHostCookie() || !util::EqualsIgnoringAsciiCase(cookie.domain, *filter.host_name)))
    return false;
  if (filter.url) {
    const base::Url& url = *filter.url;
    if (!url.is_valid()) return false;
    if (!util::CookieDomainMatches(cookie.domain, cookie.IsHostCookie(), util::CookieHost(url)) ||
        !util::PathMatch(url.path(), cookie.path) ||
        (cookie.secure && !util::IsSecureForCookies(url))) {
      return false;
    }
  }
  // The lists are compared with the group's key, not with the cookie's own domain, so an entry has
  // to be a registrable domain to match. An empty including list matches no cookie, and an empty
  // excluding list spares none.
  auto in = [&](const std::vector<std::string>& list) {
    for (const std::string& d : list)
      if (util::EqualsIgnoringAsciiCase(d, registrable)) return true;
    return false;
  };
  if (filter.including_domains && !in(*filter.including_domains)) return false;
  if (filter.excluding_domains && in(*filter.excluding_domains)) return false;
  if (filter.session_control == Session::kSessionOnly && cookie.IsPersistent()) return false;
  if (filter.session_control == Session::kPersistentOnly && cookie.IsSession()) return false;
  return true;
}

uint32_t CookieStore::DeleteCookies(const CookieDeletionFilter& filter) {
  uint32_t deleted = 0;
  for (auto group = groups_.begin(); group != groups_.end(); ++group) {
    // Oldest first, as they were made.
    Group& cookies = group->second;
    // The index moves on only when a cookie is kept; after a removal the next cookie already
    // stands at i.
    for (size_t i = 0; i < cookies.size();) {
      if (!MatchesFilter(cookies[i], group->first, filter)) {
        ++i;
        continue;
      }
      Remove(group, i, CookieChangeCause::kExplicit);
      ++deleted;
    }
  }
  std::erase_if(groups_, [](const auto& entry) { return entry.second.empty(); });
  return deleted;
}

// Goes through GetCookieList, so it has the same side effects on expired cookies and access times.
// Two cookies give "a=1; b=2", and no match gives an empty string.
std::string CookieStore::GetCookieHeader(const base::Url& url, const CookieOptions& options) {
  std::string header;
  for (const CookieWithAccessResult& c : GetCookieList(url, options, nullptr)) {
    if (!header.empty()) header += "; ";
    header += CookieLinePair(c.cookie);
  }
  return header;
}

// A store without a backend has nothing to write and reports success.
bool CookieStore::Flush() { return !backend_ || backend_->Flush(); }

}  // namespace platform::net::cookies
