#include "platform/net/cookies/cookie_store.h"

#include <algorithm>

#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/cookies/cookie_util.h"

namespace platform::net::cookies {
namespace util = cookie_util;
namespace {

// A read marks a cookie as used only this often: a page that reads its
// cookies on every request does not rewrite them on every request.
constexpr base::TimeDelta kAccessTimeGranularity = base::TimeDelta::FromMinutes(1);

// The keys a cookie for `host` can be stored under: the host itself (a
// host cookie) and every parent domain with its dot (domain cookies).
std::vector<std::string> CandidateKeys(const std::string& host) {
  std::vector<std::string> keys{host};
  if (util::IsIpAddress(host)) return keys;
  std::string_view rest = host;
  keys.push_back("." + host);
  while (true) {
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
    if (rest.empty()) break;
    keys.push_back("." + std::string(rest));
  }
  return keys;
}

bool CookieOrder(const CookieWithAccessResult& a, const CookieWithAccessResult& b) {
  if (a.cookie.path.size() != b.cookie.path.size())
    return a.cookie.path.size() > b.cookie.path.size();
  return a.cookie.creation < b.cookie.creation;
}

}  // namespace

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
    if (cookie.creation > last_creation_) last_creation_ = cookie.creation;
    // Two rows for one cookie (a file edited by hand): the later wins.
    auto range = cookies_.equal_range(cookie.domain);
    bool replaced = false;
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.IsEquivalent(cookie)) {
        it->second = cookie;
        replaced = true;
        break;
      }
    }
    if (!replaced) cookies_.emplace(cookie.domain, std::move(cookie));
  }
}

CookieStore::~CookieStore() { Flush(); }

base::Time CookieStore::Now() const { return clock_ ? clock_->Now() : base::Time::Now(); }

base::Time CookieStore::UniqueCreation(base::Time wanted) {
  if (wanted <= last_creation_) wanted = last_creation_ + base::TimeDelta::FromMicroseconds(1);
  last_creation_ = wanted;
  return wanted;
}

void CookieStore::Notify(const CanonicalCookie& cookie, CookieChangeCause cause) {
  if (!on_change_) return;
  CookieChangeInfo change;
  change.cookie = cookie;
  change.cause = cause;
  on_change_(change);
}

void CookieStore::Insert(CanonicalCookie cookie) {
  if (backend_ && cookie.IsPersistent()) backend_->AddCookie(cookie);
  const std::string registrable = util::CookieRegistrableDomain(cookie.domain);
  auto it = cookies_.emplace(cookie.domain, std::move(cookie));
  Notify(it->second, CookieChangeCause::kInserted);
  EvictIfNeeded(registrable);
}

void CookieStore::Remove(Map::iterator it, CookieChangeCause cause) {
  CanonicalCookie cookie = std::move(it->second);
  cookies_.erase(it);
  if (backend_ && cookie.IsPersistent()) backend_->DeleteCookie(cookie);
  Notify(cookie, cause);
}

void CookieStore::EvictIfNeeded(const std::string& registrable_domain) {
  const base::Time now = Now();
  // Expired ones first, then non-Secure before Secure, then the least
  // recently used.
  auto worse = [](const Map::iterator& a, const Map::iterator& b) {
    if (a->second.secure != b->second.secure) return !a->second.secure;
    return a->second.last_access < b->second.last_access;
  };
  auto purge = [&](std::vector<Map::iterator> group, size_t keep) {
    size_t left = group.size();
    for (auto& it : group) {
      if (left > keep && it->second.IsExpired(now)) {
        Remove(it, CookieChangeCause::kExpired);
        it = cookies_.end();
        --left;
      }
    }
    std::erase(group, cookies_.end());
    std::sort(group.begin(), group.end(), worse);
    for (auto& it : group) {
      if (left <= keep) break;
      Remove(it, CookieChangeCause::kEvicted);
      --left;
    }
  };
  // The domain's own limit, counted over its registrable domain (all of
  // a.x.test, b.x.test and .x.test share x.test's).
  std::vector<Map::iterator> group;
  for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
    if (it->first.size() < registrable_domain.size()) continue;
    std::string_view key = it->first;
    if (!key.empty() && key[0] == '.') key.remove_prefix(1);
    if (key == registrable_domain ||
        (key.size() > registrable_domain.size() &&
         key.substr(key.size() - registrable_domain.size()) == registrable_domain &&
         key[key.size() - registrable_domain.size() - 1] == '.' &&
         util::CookieRegistrableDomain(key) == registrable_domain)) {
      group.push_back(it);
    }
  }
  if (group.size() > kMaxCookiesPerDomain) purge(std::move(group), kPurgeCookiesPerDomain);
  if (cookies_.size() > kMaxCookies) {
    std::vector<Map::iterator> all;
    all.reserve(cookies_.size());
    for (auto it = cookies_.begin(); it != cookies_.end(); ++it) all.push_back(it);
    purge(std::move(all), kPurgeCookies);
  }
}

std::vector<CookieWithAccessResult> CookieStore::GetCookieList(
    const base::Url& url, const CookieOptions& options,
    std::vector<CookieWithAccessResult>* excluded) {
  std::vector<CookieWithAccessResult> included;
  if (!url.is_valid() || !util::IsCookieableScheme(url)) return included;
  const base::Time now = Now();
  const std::string host = util::CookieHost(url);
  std::vector<Map::iterator> matched;
  for (const std::string& key : CandidateKeys(host)) {
    auto range = cookies_.equal_range(key);
    for (auto it = range.first; it != range.second;) {
      auto current = it++;
      if (current->second.IsExpired(now)) {
        Remove(current, CookieChangeCause::kExpired);
        continue;
      }
      CookieAccessResult result = IncludeForRequestUrl(current->second, url, options);
      if (!result.status.IsInclude()) {
        if (excluded) excluded->push_back({current->second, result});
        continue;
      }
      matched.push_back(current);
    }
  }
  for (Map::iterator it : matched) {
    CanonicalCookie& cookie = it->second;
    if (options.update_access_time && now - cookie.last_access >= kAccessTimeGranularity) {
      cookie.last_access = now;
      if (backend_ && cookie.IsPersistent()) backend_->UpdateCookieAccessTime(cookie);
    }
    included.push_back({cookie, {}});
  }
  std::stable_sort(included.begin(), included.end(), CookieOrder);
  return included;
}

std::vector<CanonicalCookie> CookieStore::GetAllCookies() {
  const base::Time now = Now();
  std::vector<CanonicalCookie> all;
  for (auto it = cookies_.begin(); it != cookies_.end();) {
    auto current = it++;
    if (current->second.IsExpired(now)) {
      Remove(current, CookieChangeCause::kExpired);
      continue;
    }
    all.push_back(current->second);
  }
  std::stable_sort(all.begin(), all.end(), [](const CanonicalCookie& a, const CanonicalCookie& b) {
    return a.creation < b.creation;
  });
  return all;
}

CookieAccessResult CookieStore::SetCanonicalCookie(CanonicalCookie cookie, const base::Url& url,
                                                   const CookieOptions& options) {
  CookieAccessResult result = IsSetPermitted(cookie, url, options);
  const bool secure_source = util::IsSecureScheme(url);
  Map::iterator equivalent = cookies_.end();
  for (auto it = cookies_.begin(); it != cookies_.end(); ++it) {
    const CanonicalCookie& old = it->second;
    if (old.name != cookie.name) continue;
    // An insecure source may not shadow a Secure cookie it could not have
    // set (RFC 6265bis 5.7, step 16).
    if (!cookie.secure && !secure_source && old.secure &&
        (util::DomainMatch(cookie.domain.substr(cookie.IsDomainCookie() ? 1 : 0), old.domain) ||
         util::DomainMatch(old.domain.substr(old.IsDomainCookie() ? 1 : 0), cookie.domain)) &&
        util::PathMatch(cookie.path, old.path)) {
      result.status.AddExclusionReason(CookieExclusionReason::kOverwriteSecure);
    }
    if (old.IsEquivalent(cookie)) {
      if (old.httponly && !options.include_httponly)
        result.status.AddExclusionReason(CookieExclusionReason::kOverwriteHttpOnly);
      equivalent = it;
    }
  }
  if (!result.status.IsInclude()) return result;
  const base::Time now = Now();
  const bool expired = cookie.IsExpired(now);
  if (equivalent != cookies_.end()) {
    // The new cookie keeps the old one's place in the Cookie header.
    const base::Time creation = equivalent->second.creation;
    Remove(equivalent,
           expired ? CookieChangeCause::kExpiredOverwrite : CookieChangeCause::kOverwrite);
    cookie.creation = creation;
    if (cookie.last_access < creation) cookie.last_access = creation;
  } else {
    cookie.creation = UniqueCreation(cookie.creation.is_null() ? now : cookie.creation);
    if (cookie.last_access < cookie.creation) cookie.last_access = cookie.creation;
  }
  if (expired) return result;
  Insert(std::move(cookie));
  return result;
}

CookieAccessResult CookieStore::SetCookieLine(const base::Url& url, std::string_view line,
                                              const CookieOptions& options) {
  CookieAccessResult result;
  std::optional<CanonicalCookie> cookie = CreateFromLine(url, line, Now(), &result.status);
  if (!cookie) return result;
  return SetCanonicalCookie(std::move(*cookie), url, options);
}

bool CookieStore::MatchesFilter(const CanonicalCookie& cookie,
                                const CookieDeletionFilter& filter) const {
  using Session = CookieDeletionFilter::SessionControl;
  if (filter.created_after && cookie.creation < *filter.created_after) return false;
  if (filter.created_before && cookie.creation >= *filter.created_before) return false;
  if (filter.cookie_name && cookie.name != *filter.cookie_name) return false;
  if (filter.host_name &&
      (!cookie.IsHostCookie() || !util::EqualsIgnoringAsciiCase(cookie.domain, *filter.host_name)))
    return false;
  if (filter.url) {
    const base::Url& url = *filter.url;
    if (!url.is_valid()) return false;
    if (!util::CookieDomainMatches(cookie.domain, cookie.IsHostCookie(), util::CookieHost(url)) ||
        !util::PathMatch(url.path(), cookie.path) ||
        (cookie.secure && !util::IsSecureScheme(url))) {
      return false;
    }
  }
  if (filter.including_domains || filter.excluding_domains) {
    const std::string registrable = util::CookieRegistrableDomain(cookie.domain);
    auto in = [&](const std::vector<std::string>& list) {
      for (const std::string& d : list)
        if (util::EqualsIgnoringAsciiCase(d, registrable)) return true;
      return false;
    };
    if (filter.including_domains && !in(*filter.including_domains)) return false;
    if (filter.excluding_domains && in(*filter.excluding_domains)) return false;
  }
  if (filter.session_control == Session::kSessionOnly && cookie.IsPersistent()) return false;
  if (filter.session_control == Session::kPersistentOnly && cookie.IsSession()) return false;
  return true;
}

uint32_t CookieStore::DeleteCookies(const CookieDeletionFilter& filter) {
  uint32_t deleted = 0;
  for (auto it = cookies_.begin(); it != cookies_.end();) {
    auto current = it++;
    if (!MatchesFilter(current->second, filter)) continue;
    Remove(current, CookieChangeCause::kExplicit);
    ++deleted;
  }
  return deleted;
}

std::string CookieStore::GetCookieHeader(const base::Url& url, const CookieOptions& options) {
  std::string header;
  for (const CookieWithAccessResult& c : GetCookieList(url, options, nullptr)) {
    if (!header.empty()) header += "; ";
    header += CookieLinePair(c.cookie);
  }
  return header;
}

bool CookieStore::Flush() { return !backend_ || backend_->Flush(); }

}  // namespace platform::net::cookies
