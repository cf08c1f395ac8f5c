// The HTTP cache of one network context: a private cache after RFC 9111,
// for GET requests.
//
// What it does: stores responses that may be stored (not no-store, no
// Vary: *, a status that may be cached, explicit freshness or a validator);
// answers later requests from a fresh entry (max-age, else Expires - Date,
// else 10% of Date - Last-Modified), asks for validation of a stale one or
// of one with no-cache (If-None-Match from ETag, If-Modified-Since from
// Last-Modified), merges a 304's headers into the stored entry; matches the
// request headers that the stored response's Vary names; obeys request
// no-store, no-cache, max-age and Pragma: no-cache. A stale entry is never
// served, so must-revalidate holds by construction. Entries are evicted
// least recently used first once the byte limit is passed. Set-Cookie and
// hop-by-hop headers are never stored.
//
// Two stores: in memory (nothing is written anywhere), and on disk in a
// folder of its own, which survives a restart. Each entry on disk is one
// file written whole to a temporary file and renamed into place, with a
// checksum: a torn, truncated or foreign file is never read back as an
// entry (it is removed and counts as a miss).
//
// How the service uses it, per request:
//   1. Lookup(request, now) before sending:
//        kUseStored: deliver `stored` (head and body) and send nothing;
//        kValidate: add `conditional_headers` to the request and send it;
//        kNetwork: send the request as it is.
//   2. For a 304 to a validating request: OnNotModified(...) gives the
//      merged entry to deliver in its place (nullopt: the entry went away
//      meanwhile; then fetch again without the conditional headers).
//   3. For any other response, once its body is complete: Store(...). A
//      service that streams may ask WouldStore at the head to decide
//      whether to keep a copy of the body.
//   4. For a POST, PUT, PATCH or DELETE that succeeded: Invalidate(url).
// Request headers passed in are those that go on the wire (with the
// context's own User-Agent, Accept-Language and Accept-Encoding), since
// Vary may name any of them. Bodies are passed and returned decoded (as
// the reader gets them): the stored head drops Content-Encoding and gets
// the stored body's Content-Length.
//
// Threads: not thread-safe; use one object from one sequence. The disk
// store reads and writes files synchronously on that sequence. One object
// per folder: two would not see each other's index.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/time.h"
#include "platform/base/url.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/http_response_headers.h"

namespace platform::net::policy {

struct CacheRequest {
  std::string method = "GET";
  base::Url url;
  HttpRequestHeaders headers;
  // Never answer from the cache; the response is still stored (a reload
  // that skips the cache refreshes it).
  bool bypass_cache = false;
};

struct CachedResponse {
  // The URL without its fragment: the entry's key.
  std::string key;
  std::shared_ptr<HttpResponseHeaders> headers;
  std::string body;
  // When the request that fetched it went out and when its head came back.
  base::Time request_time;
  base::Time response_time;
  // The request headers named by the response's Vary, lower-case names,
  // with the request's values (nullopt: the request had none).
  std::vector<std::pair<std::string, std::optional<std::string>>> vary;
};

// The stored form of an entry, and its reading back. Parsing never trusts
// the bytes: any length that runs past the end, a wrong magic or version,
// or a checksum that does not match gives nullopt.
std::string SerializeCacheEntry(const CachedResponse& entry);
std::optional<CachedResponse> ParseCacheEntry(std::string_view data);
// The 8 bytes the stored form ends with, over everything before them
// (little-endian); fuzzing uses it to get past the check.
uint64_t CacheEntryChecksum(std::string_view content);

// RFC 9110 HTTP-date in its three forms (IMF-fixdate, RFC 850, asctime).
std::optional<base::Time> ParseHttpDate(std::string_view text);

// How long a response is fresh, and how old it is now (RFC 9111 §4.2).
base::TimeDelta FreshnessLifetime(const HttpResponseHeaders& headers, base::Time response_time);
base::TimeDelta CurrentAge(const HttpResponseHeaders& headers, base::Time request_time,
                           base::Time response_time, base::Time now);

class HttpCache {
 public:
  // Used when a limit of 0 is given.
  static constexpr uint64_t kDefaultMaxBytes = 80ull << 20;

  static std::unique_ptr<HttpCache> CreateInMemory(uint64_t max_bytes);
  // Creates the folder if needed and reads what an earlier run stored
  // (oldest use first out). nullptr when the folder cannot be made.
  static std::unique_ptr<HttpCache> CreateOnDisk(const base::FilePath& folder, uint64_t max_bytes);
  ~HttpCache();

  struct Lookup {
    enum class Action { kNetwork, kUseStored, kValidate };
    Action action = Action::kNetwork;
    std::optional<CachedResponse> stored;  // kUseStored.
    HttpRequestHeaders conditional_headers;  // kValidate.
  };
  Lookup Begin(const CacheRequest& request, base::Time now);

  std::optional<CachedResponse> OnNotModified(const CacheRequest& request,
                                              const HttpResponseHeaders& not_modified,
                                              base::Time request_time, base::Time response_time);

  // Also false when the Content-Length says the body is over
  // max_entry_bytes(); a service that keeps a copy of a body of unknown
  // length drops it once it grows past that.
  bool WouldStore(const CacheRequest& request, const HttpResponseHeaders& headers) const;
  // True when the response was stored (replacing an earlier entry); a
  // response that may not be stored also removes an earlier entry.
  bool Store(const CacheRequest& request, const HttpResponseHeaders& headers, std::string_view body,
             base::Time request_time, base::Time response_time);

  void Invalidate(const base::Url& url);

  // Bytes of the stored entries (their stored form) and their number.
  uint64_t size_bytes() const { return size_bytes_; }
  size_t entry_count() const { return index_.size(); }
  uint64_t max_bytes() const { return max_bytes_; }
  // The largest entry kept: an eighth of the limit, so that one response
  // never pushes out most of the others.
  uint64_t max_entry_bytes() const { return max_bytes_ / 8; }
  void Clear();
  // Removes the entries whose URL `predicate` accepts.
  void ClearIf(const std::function<bool(const base::Url& url)>& predicate);

 private:
  struct IndexEntry {
    std::string key;
    uint64_t size = 0;
    std::list<std::string>::iterator lru;
    std::string data;  // The stored form, for the memory store.
  };

  HttpCache(std::optional<base::FilePath> folder, uint64_t max_bytes);
  void LoadFolder();
  std::string NameFor(std::string_view key) const;
  base::FilePath PathFor(const std::string& name) const;
  std::optional<CachedResponse> Read(const std::string& key);
  bool Write(CachedResponse entry);
  void Remove(const std::string& name);
  void Touch(const std::string& name);
  void Evict();

  std::optional<base::FilePath> folder_;  // nullopt: in memory.
  uint64_t max_bytes_;
  uint64_t size_bytes_ = 0;
  // Most recently used first; names are those of the entries' files.
  std::list<std::string> lru_;
  std::unordered_map<std::string, IndexEntry> index_;
};

}  // namespace platform::net::policy
