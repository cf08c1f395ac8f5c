/*
 * These tests fix how the HTTP cache decides, stores, evicts and recovers, on simulated time so
 * that no case waits for a clock. Most go one way: a response is stored for a request, a later
 * request is put to Begin, and the answer is the stored copy, a conditional request or the
 * network. A validation ends in OnNotModified, which merges the 304 into the entry. The date,
 * freshness and age rules under those decisions are tested by themselves first. The disk tests
 * then reopen a folder to see what a new cache makes of the files an earlier one left.
 */
#include "platform/net/service/policy/http_cache.h"

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::net::policy {
namespace {

using Action = HttpCache::Lookup::Action;

// A fixed clock: every case says how long after the fetch it asks.
const base::Time kFetched = *ParseHttpDate("Mon, 01 Jun 2026 12:00:00 GMT");
// The same instant as kFetched, so a response from Head has no apparent age on arrival, and an age
// in a test comes only from an Age header or from the seconds waited.
constexpr std::string_view kDate = "Date: Mon, 01 Jun 2026 12:00:00 GMT\n";

// Puts the status line first, then the Date, then the caller's lines, so each of those must end in
// a newline. Tests that need another Date build the headers by hand, as a second Date line would
// make the response ambiguous.
HttpResponseHeaders Head(std::string_view lines, std::string_view status = "HTTP/1.1 200 OK") {
  return HttpResponseHeaders(std::string(status) + "\n" + std::string(kDate) + std::string(lines));
}

// The method stays at its default, which the cache answers as a GET; a test that wants another one
// sets it on the returned request.
CacheRequest Get(std::string_view url, std::string_view header_lines = "") {
  CacheRequest request;
  request.url = base::Url(url);
  request.headers.AddHeadersFromString(header_lines);
  return request;
}

base::Time After(int seconds) { return kFetched + base::TimeDelta::FromSeconds(seconds); }

// Sending and arrival are the same instant, so no transit time enters the age: asked at After(10),
// such a response is 10 s old plus its Age header, if it has one. The result says whether the
// cache took the response.
bool StoreAt(HttpCache& cache, const CacheRequest& request, const HttpResponseHeaders& head,
             std::string_view body = "body") {
  return cache.Store(request, head, body, kFetched, kFetched);
}

// The forms are the usual one, the older one with a two-digit year (94 must read as 1994) and the
// C asctime one, which names no zone. Letter case does not matter, but a zone other than GMT, a
// missing seconds field or an out-of-range day or hour is refused. "0" and "-1" must fail as well,
// since servers send them in Expires to mean already stale.
TEST(HttpDateTest, ReadsTheThreeForms) {
  const base::Time want = base::Time::FromTimeT(784111777);  // 1994-11-06 08:49:37 UTC
  struct Case {
    std::string_view text;
    bool ok;
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", true},
      {"Sunday, 06-Nov-94 08:49:37 GMT", true},
      {"Sun Nov  6 08:49:37 1994", true},
      {"sun, 06 nov 1994 08:49:37 GMT", true},
      {"Sun, 06 Nov 1994 08:49:37 UTC", false},
      {"Sun, 06 Foo 1994 08:49:37 GMT", false},
      {"Sun, 32 Nov 1994 08:49:37 GMT", false},
      {"Sun, 06 Nov 1994 24:49:37 GMT", false},
      {"Sun, 06 Nov 1994 08:49 GMT", false},
      {"0", false},
      {"-1", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::optional<base::Time> parsed = ParseHttpDate(c.text);
    EXPECT_EQ(parsed.has_value(), c.ok) << c.text;
    // EXPECT_EQ above does not stop the test, so parsed is checked again before it is read.
    if (c.ok && parsed) EXPECT_EQ(*parsed, want) << c.text;
  }
}

// The order of sources is max-age, then Expires less Date, then the Last-Modified estimate, and
// with none of them the lifetime is 0. Expires at 13:00 against a Date of 12:00 gives 3600; one at
// 11:00 gives 0, not -3600. From 22 May to 1 June is 10 days or 864000 s, a tenth of which is
// 86400. The 302 gets no estimate, and a max-age with too many digits stops at 2^31 seconds.
TEST(HttpCacheFreshnessTest, LifetimeFromHeaders) {
  struct Case {
    std::string_view lines;
    int64_t seconds;
    std::string_view status = "HTTP/1.1 200 OK";
  } cases[] = {
      {"Cache-Control: max-age=60\n", 60},
      {"Cache-Control: public, MAX-AGE=\"120\"\n", 120},
      // max-age wins over Expires.
      {"Cache-Control: max-age=5\nExpires: Mon, 01 Jun 2026 13:00:00 GMT\n", 5},
      {"Expires: Mon, 01 Jun 2026 13:00:00 GMT\n", 3600},
      {"Expires: Mon, 01 Jun 2026 11:00:00 GMT\n", 0},
      {"Expires: 0\n", 0},
      // An unreadable max-age is stale, never forever fresh.
      {"Cache-Control: max-age=soon\n", 0},
      {"Cache-Control: max-age=99999999999999999999\n", 2147483648LL},
      // Heuristic: a tenth of the time since the last change.
      {"Last-Modified: Fri, 22 May 2026 12:00:00 GMT\n", 86400},
      {"Last-Modified: Fri, 22 May 2026 12:00:00 GMT\n", 0, "HTTP/1.1 302 Found"},
      {"Last-Modified: Tue, 02 Jun 2026 12:00:00 GMT\n", 0},
      {"ETag: \"x\"\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FreshnessLifetime(Head(c.lines, c.status), kFetched).InSeconds(), c.seconds) << c.lines;
  }
}

TEST(HttpCacheFreshnessTest, AgeCountsTransitAndResidence) {
  HttpResponseHeaders head = Head("Age: 30\n");
  // Sent 2 s before the head came back, asked 10 s later: 30 + 2 + 10.
  EXPECT_EQ(CurrentAge(head, kFetched - base::TimeDelta::FromSeconds(2), kFetched, After(10)).InSeconds(), 42);
  // A Date later than the arrival (a server clock ahead) adds nothing.
  HttpResponseHeaders ahead("HTTP/1.1 200 OK\nDate: Mon, 01 Jun 2026 12:10:00 GMT\n");
  // The Date is 600 s ahead of the arrival; if that difference were counted as it stands, the age
  // would be -595 and the response would stay fresh far too long. It is held at zero, which leaves
  // the 5 s of residence.
  EXPECT_EQ(CurrentAge(ahead, kFetched, kFetched, After(5)).InSeconds(), 5);
  // A Date behind the arrival makes the response older.
  HttpResponseHeaders behind("HTTP/1.1 200 OK\nDate: Mon, 01 Jun 2026 11:59:00 GMT\n");
  // Here the Date is 60 s before the arrival, so the response was already 60 s old when it came:
  // 60 + 5 = 65.
  EXPECT_EQ(CurrentAge(behind, kFetched, kFetched, After(5)).InSeconds(), 65);
}

// Once the stored copy may not be used, a validator decides between the other two answers: with an
// ETag or Last-Modified the cache asks for validation, without one it can only go to the network.
// Age counts against the lifetime, so max-age=60 with Age: 55 is stale after 10 s (65 > 60). A
// request's max-age can only tighten this: 10 s is fresh for the response but too old for a
// request that allows 5.
TEST(HttpCacheTest, DecidesFromFreshnessAndRequestDirectives) {
  struct Case {
    std::string_view response;
    std::string_view request;  // Header lines of the second request.
    int seconds_later;
    Action want;
    std::string_view status = "HTTP/1.1 200 OK";
  } cases[] = {
      {"Cache-Control: max-age=60\n", "", 10, Action::kUseStored},
      {"Cache-Control: max-age=60\n", "", 61, Action::kNetwork},
      {"Cache-Control: max-age=60\nETag: \"v1\"\n", "", 61, Action::kValidate},
      {"Cache-Control: max-age=60\nAge: 55\n", "", 10, Action::kNetwork},
      {"Cache-Control: no-store, max-age=60\n", "", 1, Action::kNetwork},
      {"Cache-Control: no-cache, max-age=60\nETag: \"v1\"\n", "", 1, Action::kValidate},
      {"Cache-Control: must-revalidate, max-age=60\nETag: \"v1\"\n", "", 1, Action::kUseStored},
      {"Cache-Control: must-revalidate, max-age=60\nETag: \"v1\"\n", "", 61, Action::kValidate},
      {"Cache-Control: max-age=60\nETag: \"v1\"\n", "Cache-Control: no-cache\n", 1, Action::kValidate},
      {"Cache-Control: max-age=60\nETag: \"v1\"\n", "Pragma: no-cache\n", 1, Action::kValidate},
      {"Cache-Control: max-age=60\nETag: \"v1\"\n", "Cache-Control: max-age=0\n", 1, Action::kValidate},
      {"Cache-Control: max-age=60\n", "Cache-Control: max-age=5\n", 10, Action::kNetwork},
      {"Cache-Control: max-age=60\n", "Cache-Control: no-store\n", 1, Action::kNetwork},
      {"Cache-Control: max-age=60\n", "Range: bytes=0-1\n", 1, Action::kNetwork},
      {"Cache-Control: max-age=60\n", "If-None-Match: \"x\"\n", 1, Action::kNetwork},
      {"Expires: Mon, 01 Jun 2026 12:01:00 GMT\n", "", 30, Action::kUseStored},
      {"Last-Modified: Fri, 22 May 2026 12:00:00 GMT\n", "", 3600, Action::kUseStored},
      {"Last-Modified: Fri, 22 May 2026 12:00:00 GMT\n", "", 2 * 86400, Action::kValidate},
      {"Vary: Accept-Language\nCache-Control: max-age=60\n", "Accept-Language: fr\n", 1, Action::kUseStored},
      {"Vary: Accept-Language\nCache-Control: max-age=60\n", "Accept-Language: de\n", 1, Action::kNetwork},
      {"Vary: Accept-Language\nCache-Control: max-age=60\n", "", 1, Action::kNetwork},
      {"Vary: *\nCache-Control: max-age=60\n", "Accept-Language: fr\n", 1, Action::kNetwork},
      // Statuses: partial content never; a redirect only with explicit freshness.
      {"Cache-Control: max-age=60\n", "", 1, Action::kNetwork, "HTTP/1.1 206 Partial Content"},
      {"Last-Modified: Fri, 22 May 2026 12:00:00 GMT\n", "", 1, Action::kNetwork, "HTTP/1.1 302 Found"},
      {"Cache-Control: max-age=60\nLocation: /x\n", "", 1, Action::kUseStored, "HTTP/1.1 302 Found"},
      {"Cache-Control: max-age=60\n", "", 1, Action::kUseStored, "HTTP/1.1 404 Not Found"},
  };
  for (const Case& c : cases) {
    // A new cache for each row keeps an entry of one row from answering the next. A limit of 0
    // stands for the default size.
    std::unique_ptr<HttpCache> cache = HttpCache::CreateInMemory(0);
    // Stored with Accept-Language: fr, which is what the Vary rows compare with: fr matches, de
    // and a missing header do not. The result is not checked, as some rows hold a response the
    // cache refuses, and for those the network is the expected answer.
    StoreAt(*cache, Get("http://a.test/r", "Accept-Language: fr\n"), Head(c.response, c.status));
    HttpCache::Lookup lookup = cache->Begin(Get("http://a.test/r", c.request), After(c.seconds_later));
    EXPECT_EQ(lookup.action, c.want) << c.status << " / " << c.response << " / " << c.request << " +"
                                     << c.seconds_later;
  }
}

TEST(HttpCacheTest, OnlyGetIsAnsweredAndUnsafeMethodsInvalidate) {
  std::unique_ptr<HttpCache> cache = HttpCache::CreateInMemory(0);
  CacheRequest post = Get("http://a.test/r");
  post.method = "POST";
  // A response to a POST is not stored even with explicit freshness.
  EXPECT_FALSE(StoreAt(*cache, post, Head("Cache-Control: max-age=60\n")));
  ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/r#top"), Head("Cache-Control: max-age=60\n")));
  // A fresh entry for this URL exists now, so the answer comes from the method and not from an
  // empty cache.
  EXPECT_EQ(cache->Begin(post, After(1)).action, Action::kNetwork);
  // The fragment is not part of the key.
  EXPECT_EQ(cache->Begin(Get("http://a.test/r#other"), After(1)).action, Action::kUseStored);
  CacheRequest bypass = Get("http://a.test/r");
  // Skips the lookup without harm to the entry, which is still counted below.
  bypass.bypass_cache = true;
  EXPECT_EQ(cache->Begin(bypass, After(1)).action, Action::kNetwork);
  // The page's own conditional request and its 304 leave the entry alone;
  // a newer response that may not be stored replaces it.
  EXPECT_FALSE(cache->Store(Get("http://a.test/r", "If-None-Match: \"x\"\n"),
                            Head("", "HTTP/1.1 304 Not Modified"), "", kFetched, kFetched));
  // Still the entry stored for #top: neither the POST lookup, the bypass nor the refused 304
  // removed it.
  EXPECT_EQ(cache->entry_count(), 1u);
  // The refusal has to drop the old entry too. If it stayed, the cache would go on serving a
  // response that the server has since replaced, until its 60 s ran out.
  EXPECT_FALSE(StoreAt(*cache, Get("http://a.test/r"), Head("Cache-Control: no-store\n")));
  EXPECT_EQ(cache->entry_count(), 0u);
  ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/r"), Head("Cache-Control: max-age=60\n")));
  // The refused response above emptied the cache, so the entry was stored anew to give this call
  // something to remove. It takes a URL alone, with no method or headers to match.
  cache->Invalidate(base::Url("http://a.test/r"));
  EXPECT_EQ(cache->Begin(Get("http://a.test/r"), After(1)).action, Action::kNetwork);
  EXPECT_EQ(cache->entry_count(), 0u);
}

// The cache is handed a body that is already decoded, so headers about its form on the wire no
// longer fit it: a kept Content-Encoding would have a reader unzip plain text. Cookies are dropped
// so that a later hit does not set them again.
TEST(HttpCacheTest, StoredResponseKeepsNoCookiesNorWireHeaders) {
  std::unique_ptr<HttpCache> cache = HttpCache::CreateInMemory(0);
  ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/r"),
                      Head("Cache-Control: max-age=60\nSet-Cookie: sid=secret\nContent-Encoding: gzip\n"
                           "Content-Length: 9\nConnection: keep-alive\nTransfer-Encoding: chunked\nX-App: 1\n"),
                      "decoded body"));
  HttpCache::Lookup lookup = cache->Begin(Get("http://a.test/r"), After(1));
  ASSERT_EQ(lookup.action, Action::kUseStored);
  const HttpResponseHeaders& head = *lookup.stored->headers;
  for (std::string_view gone : {"Set-Cookie", "Content-Encoding", "Connection", "Transfer-Encoding"}) {
    EXPECT_FALSE(head.HasHeader(gone)) << gone;
  }
  // Counted from the stored body: "decoded body" has 12 bytes, while the server's 9 was the
  // compressed length.
  EXPECT_EQ(head.GetContentLength(), 12);
  EXPECT_EQ(head.GetNormalizedHeader("X-App"), "1");
  EXPECT_EQ(lookup.stored->body, "decoded body");
}

TEST(HttpCacheTest, RevalidationMergesThe304) {
  std::unique_ptr<HttpCache> cache = HttpCache::CreateInMemory(0);
  ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/r"),
                      Head("Cache-Control: max-age=0\nETag: \"v1\"\nLast-Modified: Fri, 22 May 2026 12:00:00 GMT\n"
                           "X-Kept: old\nX-Changed: old\n"),
                      "payload"));
  // With max-age=0 the entry is stale at once, and its ETag and Last-Modified make it a case for
  // validation.
  HttpCache::Lookup lookup = cache->Begin(Get("http://a.test/r"), After(5));
  ASSERT_EQ(lookup.action, Action::kValidate);
  // Both validators go out exactly as the server sent them, the ETag with its quotes.
  EXPECT_EQ(lookup.conditional_headers.GetHeader("If-None-Match"), "\"v1\"");
  EXPECT_EQ(lookup.conditional_headers.GetHeader("If-Modified-Since"), "Fri, 22 May 2026 12:00:00 GMT");

  // Written out in full because Head would add the Date of the first fetch. This Date equals
  // After(5), the time the 304 arrives, so the merged response starts with no apparent age.
  HttpResponseHeaders not_modified(
      "HTTP/1.1 304 Not Modified\nDate: Mon, 01 Jun 2026 12:00:05 GMT\nCache-Control: max-age=100\n"
      "ETag: \"v2\"\nX-Changed: new\nX-Changed: newer\nContent-Length: 0\nSet-Cookie: a=b\n");
  std::optional<CachedResponse> merged =
      cache->OnNotModified(Get("http://a.test/r"), not_modified, After(5), After(5));
  ASSERT_TRUE(merged);
  const HttpResponseHeaders& head = *merged->headers;
  // The status and body stay those of the stored 200; the 304 only brings newer headers.
  EXPECT_EQ(head.response_code(), 200);
  EXPECT_EQ(merged->body, "payload");
  EXPECT_EQ(head.GetNormalizedHeader("ETag"), "\"v2\"");
  EXPECT_EQ(head.GetNormalizedHeader("X-Kept"), "old");
  // A header named in the 304 replaces the stored lines of that name as a group: "old" is gone and
  // both new lines are kept, joined when read.
  EXPECT_EQ(head.GetNormalizedHeader("X-Changed"), "new, newer");
  EXPECT_EQ(head.GetNormalizedHeader("Cache-Control"), "max-age=100");
  // The length of "payload". Taking over the 304's Content-Length: 0 would describe the merged
  // body as empty.
  EXPECT_EQ(head.GetContentLength(), 7);
  EXPECT_FALSE(head.HasHeader("Set-Cookie"));
  // The merged entry is fresh again from the 304's time.
  HttpCache::Lookup again = cache->Begin(Get("http://a.test/r"), After(60));
  // At After(60) the entry is 55 s old counted from the 304, within the merged max-age=100. The
  // old max-age=0 would have sent it to validation once more.
  ASSERT_EQ(again.action, Action::kUseStored);
  EXPECT_EQ(again.stored->headers->GetNormalizedHeader("ETag"), "\"v2\"");
  // A 304 for something no longer stored gives nothing to deliver.
  EXPECT_FALSE(cache->OnNotModified(Get("http://a.test/other"), not_modified, After(5), After(5)));
}

TEST(HttpCacheTest, EvictsLeastRecentlyUsedUnderTheByteLimit) {
  // The probe measures what one entry costs with key and headers, so the limits below need no
  // guess at the overhead. The URLs differ in one digit only, which keeps their entries the same
  // size.
  std::unique_ptr<HttpCache> probe = HttpCache::CreateInMemory(0);
  StoreAt(*probe, Get("http://a.test/0"), Head("Cache-Control: max-age=600\n"), std::string(1000, 'x'));
  const uint64_t entry = probe->size_bytes();
  // Room for eight entries: one entry may use at most an eighth.
  std::unique_ptr<HttpCache> cache = HttpCache::CreateInMemory(entry * 8 + entry / 2);
  // The limit is 8.5 entries, so eight fit with half an entry to spare. The share of one entry is
  // an eighth of that, about 1.06 entries, just enough for each of these.
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/" + std::to_string(i)), Head("Cache-Control: max-age=600\n"),
                        std::string(1000, 'x')));
  }
  EXPECT_EQ(cache->entry_count(), 8u);
  // Using 0 makes 1 the oldest.
  EXPECT_EQ(cache->Begin(Get("http://a.test/0"), After(1)).action, Action::kUseStored);
  // Nine entries would need 9 against a limit of 8.5, so exactly one must go. That is 1, because
  // the lookup above made 0 the most recently used.
  ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/8"), Head("Cache-Control: max-age=600\n"), std::string(1000, 'x')));
  EXPECT_LE(cache->size_bytes(), cache->max_bytes());
  EXPECT_EQ(cache->Begin(Get("http://a.test/1"), After(1)).action, Action::kNetwork);
  for (int i : {0, 2, 8}) {
    EXPECT_EQ(cache->Begin(Get("http://a.test/" + std::to_string(i)), After(1)).action, Action::kUseStored) << i;
  }
  // Too big for the cache: not stored, and nothing evicted for it.
  EXPECT_FALSE(StoreAt(*cache, Get("http://a.test/big"), Head("Cache-Control: max-age=600\n"),
                       std::string(entry * 2, 'x')));
  // The size is checked before room is made; in the other order a response that can never fit
  // would push out good entries first.
  EXPECT_EQ(cache->entry_count(), 8u);
  // Known too big at the head: no copy of the body need be kept.
  EXPECT_FALSE(cache->WouldStore(Get("http://a.test/big"),
                                 Head("Cache-Control: max-age=600\nContent-Length: " +
                                      std::to_string(cache->max_entry_bytes() + 1) + "\n")));
  // The same request with a small Content-Length is accepted, so the refusal above came from the
  // length alone.
  EXPECT_TRUE(cache->WouldStore(Get("http://a.test/big"), Head("Cache-Control: max-age=600\nContent-Length: 10\n")));
}

TEST(HttpCacheTest, LimitBeyondFourGibibytes) {
  // Needs more than 32 bits: cut to 32, 5 GiB would turn into 1 GiB. The ull suffix keeps the
  // shift itself from overflowing an int.
  const uint64_t limit = 5ull << 30;
  EXPECT_EQ(HttpCache::CreateInMemory(limit)->max_bytes(), limit);
  EXPECT_EQ(HttpCache::CreateInMemory(0)->max_bytes(), HttpCache::kDefaultMaxBytes);
}

TEST(HttpCacheTest, ClearsAllOrByUrl) {
  std::unique_ptr<HttpCache> cache = HttpCache::CreateInMemory(0);
  for (std::string_view url : {"http://a.test/1", "http://a.test/2", "https://b.test/1"}) {
    ASSERT_TRUE(StoreAt(*cache, Get(url), Head("Cache-Control: max-age=600\n")));
  }
  // The predicate sees the URL of an entry, and true removes it: both a.test entries go, and the
  // one for b.test must still answer.
  cache->ClearIf([](const base::Url& url) { return url.host() == "a.test"; });
  EXPECT_EQ(cache->entry_count(), 1u);
  EXPECT_EQ(cache->Begin(Get("https://b.test/1"), After(1)).action, Action::kUseStored);
  cache->Clear();
  EXPECT_EQ(cache->entry_count(), 0u);
  // The byte count has to fall with the entries; a remainder here would shrink the usable room
  // after each clearing.
  EXPECT_EQ(cache->size_bytes(), 0u);
}

// Gives each test its own temporary directory, which goes away with dir_. The cache folder is a
// subfolder that the fixture does not create.
class HttpDiskCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  base::FilePath folder() const { return dir_.GetPath().AppendASCII("Cache"); }
  // Lists plain files in the cache folder itself, without subfolders. The order is not fixed, so
  // tests tell the files apart by their content.
  std::vector<base::FilePath> Files() const {
    std::vector<base::FilePath> files;
    base::FileEnumerator e(folder(), false, base::FileEnumerator::FILES);
    for (base::FilePath p = e.Next(); !p.empty(); p = e.Next()) files.push_back(p);
    return files;
  }
  base::ScopedTempDir dir_;
};

TEST_F(HttpDiskCacheTest, SurvivesARestart) {
  {
    // The block ends the first cache before the second one opens the same folder, as a restart
    // would.
    std::unique_ptr<HttpCache> cache = HttpCache::CreateOnDisk(folder(), 0);
    ASSERT_TRUE(cache);
    ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/r"), Head("Cache-Control: max-age=600\nVary: Accept\n"),
                        "on disk"));
  }
  std::unique_ptr<HttpCache> cache = HttpCache::CreateOnDisk(folder(), 0);
  EXPECT_EQ(cache->entry_count(), 1u);
  EXPECT_GT(cache->size_bytes(), 0u);
  // The response varies on Accept and was stored for a request without it. That absence must
  // survive on disk too, so a request with Accept: x does not match while the one below does.
  EXPECT_EQ(cache->Begin(Get("http://a.test/r", "Accept: x\n"), After(1)).action, Action::kNetwork);
  HttpCache::Lookup lookup = cache->Begin(Get("http://a.test/r"), After(1));
  ASSERT_EQ(lookup.action, Action::kUseStored);
  EXPECT_EQ(lookup.stored->body, "on disk");
  cache->Clear();
  EXPECT_TRUE(Files().empty());
}

TEST_F(HttpDiskCacheTest, DamagedFilesAreNeverReadBack) {
  {
    std::unique_ptr<HttpCache> cache = HttpCache::CreateOnDisk(folder(), 0);
    for (std::string_view url : {"http://a.test/torn", "http://a.test/flipped", "http://a.test/good"}) {
      // The body repeats the URL, so the check at the end also shows that the entry got its own
      // body back.
      ASSERT_TRUE(StoreAt(*cache, Get(url), Head("Cache-Control: max-age=600\n"), std::string(url)));
    }
  }
  // What a crash or another program could leave: a torn file, a changed
  // byte, an interrupted write's temporary file, a file of another name.
  std::vector<base::FilePath> files = Files();
  ASSERT_EQ(files.size(), 3u);
  int damaged = 0;
  for (const base::FilePath& path : files) {
    std::string data;
    ASSERT_TRUE(base::ReadFileToString(path, &data));
    if (data.find("a.test/torn") != std::string::npos) {
      ASSERT_TRUE(base::WriteFile(path, std::string_view(data).substr(0, data.size() - 20)));
      ++damaged;
    } else if (data.find("a.test/flipped") != std::string::npos) {
      // Changes one bit and leaves the file's length as it was, so a check of sizes alone would
      // not notice.
      data[data.size() - 30] ^= 0x20;
      ASSERT_TRUE(base::WriteFile(path, data));
      ++damaged;
    }
  }
  // Makes sure both files were found and changed; otherwise the test could pass on undamaged ones.
  ASSERT_EQ(damaged, 2);
  ASSERT_TRUE(base::WriteFile(folder().AppendASCII(".brivanel.AbCdEf"), "half an entry"));
  ASSERT_TRUE(base::WriteFile(folder().AppendASCII("e-0000000000000000"), "not an entry at all"));

  std::unique_ptr<HttpCache> cache = HttpCache::CreateOnDisk(folder(), 0);
  EXPECT_EQ(cache->Begin(Get("http://a.test/torn"), After(1)).action, Action::kNetwork);
  EXPECT_EQ(cache->Begin(Get("http://a.test/flipped"), After(1)).action, Action::kNetwork);
  HttpCache::Lookup good = cache->Begin(Get("http://a.test/good"), After(1));
  ASSERT_EQ(good.action, Action::kUseStored);
  EXPECT_EQ(good.stored->body, "http://a.test/good");
  // Only the good entry is left, and the sizes add up to it.
  ASSERT_EQ(Files().size(), 1u);
  EXPECT_EQ(cache->entry_count(), 1u);
  // The cache counts an entry as the size of its file. If the size cannot be read, -1 makes the
  // comparison fail.
  EXPECT_EQ(static_cast<int64_t>(cache->size_bytes()), base::GetFileSize(Files()[0]).value_or(-1));
}

TEST_F(HttpDiskCacheTest, EvictionOrderSurvivesARestart) {
  std::unique_ptr<HttpCache> probe = HttpCache::CreateInMemory(0);
  StoreAt(*probe, Get("http://a.test/0"), Head("Cache-Control: max-age=600\n"), std::string(1000, 'x'));
  const uint64_t entry = probe->size_bytes();
  {
    // Room for 16 entries, so the three below are stored without an eviction and the order is
    // tested only on reopening.
    std::unique_ptr<HttpCache> cache = HttpCache::CreateOnDisk(folder(), entry * 16);
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(StoreAt(*cache, Get("http://a.test/" + std::to_string(i)), Head("Cache-Control: max-age=600\n"),
                          std::string(1000, 'x')));
      // Files' times order the entries across runs: keep them apart.
      auto when = std::chrono::system_clock::now() - std::chrono::hours(10 - i);
      std::string name;
      for (const base::FilePath& p : Files()) {
        std::string data;
        ASSERT_TRUE(base::ReadFileToString(p, &data));
        if (data.find("a.test/" + std::to_string(i)) != std::string::npos) base::TouchFile(p, when, when);
      }
    }
  }
  // Reopened with room for two: the oldest (0) goes.
  std::unique_ptr<HttpCache> cache = HttpCache::CreateOnDisk(folder(), entry * 2 + entry / 2);
  // The limit is 2.5 entries and the three files exceed it, so one has to go. An eighth of this
  // limit is less than one entry, yet two are kept: files found on opening are trimmed by their
  // total size, not by the share for a single entry.
  EXPECT_EQ(cache->entry_count(), 2u);
  EXPECT_EQ(cache->Begin(Get("http://a.test/0"), After(1)).action, Action::kNetwork);
  // The evicted entry's file must be deleted as well, or it would come back at the next start.
  EXPECT_EQ(Files().size(), 2u);
}

// Covers the stored form by itself: whatever SerializeCacheEntry writes comes back equal, and the
// same bytes cut short, changed or lengthened are refused as a whole instead of giving part of an
// entry.
TEST(HttpCacheEntryTest, EveryTruncationOrFlipIsRefused) {
  CachedResponse entry;
  entry.key = "http://a.test/r";
  entry.headers = std::make_shared<HttpResponseHeaders>("HTTP/1.1 200 OK\r\nETag: \"x\"\r\n\r\n");
  entry.body = "body bytes";
  entry.request_time = kFetched;
  entry.response_time = kFetched;
  // nullopt records that the request did not have the header, which must come back as distinct
  // from an empty value.
  entry.vary = {{"accept", "text/html"}, {"accept-language", std::nullopt}};
  std::string data = SerializeCacheEntry(entry);
  std::optional<CachedResponse> back = ParseCacheEntry(data);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->key, entry.key);
  EXPECT_EQ(back->body, entry.body);
  EXPECT_EQ(back->vary, entry.vary);
  EXPECT_EQ(back->response_time, kFetched);
  EXPECT_EQ(back->headers->GetNormalizedHeader("ETag"), "\"x\"");
  // Starts at size 0, so empty input is covered too, and stops one byte short of the full record.
  for (size_t size = 0; size < data.size(); ++size) {
    EXPECT_FALSE(ParseCacheEntry(std::string_view(data).substr(0, size))) << size;
  }
  // Flips the lowest bit at every position, so no byte of the record, be it length, time, header
  // or body, may lie outside what the parser checks.
  for (size_t at = 0; at < data.size(); ++at) {
    std::string flipped = data;
    flipped[at] ^= 0x01;
    EXPECT_FALSE(ParseCacheEntry(flipped)) << at;
  }
  EXPECT_FALSE(ParseCacheEntry(data + "x"));
}

}  // namespace
}  // namespace platform::net::policy
