// The store: one cookie per name, domain and path, what may overwrite
// what, the change causes, the limits, and its SQLite file (sealed or not).
#include "platform/net/cookies/cookie_store.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/base/base64.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/net/cookies/sqlite_cookie_store.h"
#include "platform/os_crypt/os_crypt.h"

namespace platform::net::cookies {
namespace {

using R = CookieExclusionReason;
using Cause = CookieChangeCause;

// The store reads this clock through a pointer, so a test moves time by changing now. The clock
// has to outlive the store, which is why the tests declare it first.
class TestClock : public base::Clock {
 public:
  base::Time Now() const override { return now; }
  base::Time now = base::Time::FromTimeT(1700000000);
};

// Keeps the name and cause of each change in the order the store reports them, so a test can
// compare the whole sequence.
struct Recorder {
  std::vector<std::pair<std::string, Cause>> changes;
  // The callback holds a pointer to this Recorder, which must stay alive and in place for as long
  // as the store may report changes.
  CookieStore::ChangeCallback callback() {
    return [this](const CookieChangeInfo& c) { changes.emplace_back(c.cookie.name, c.cause); };
  }
};

CookieOptions Http() { return CookieOptions::MakeAllInclusive(); }
// A script's access is the same as Http() except that HttpOnly cookies are out of its reach, for
// reading and for writing.
CookieOptions Script() {
  CookieOptions o = CookieOptions::MakeAllInclusive();
  o.include_httponly = false;
  return o;
}

// An overwrite is reported as two changes, the old cookie leaving and the new one arriving; an
// already expired replacement reports only the first.
TEST(CookieStoreTest, OverwritesKeepOneCookieAndReportTheirCauses) {
  TestClock clock;
  CookieStore store(nullptr, &clock);
  Recorder recorder;
  store.SetChangeCallback(recorder.callback());
  const base::Url url("https://a.test/");
  EXPECT_TRUE(store.SetCookieLine(url, "a=1", Http()).status.IsInclude());
  EXPECT_TRUE(store.SetCookieLine(url, "a=2", Http()).status.IsInclude());
  EXPECT_TRUE(store.SetCookieLine(url, "b=1; Max-Age=60", Http()).status.IsInclude());
  EXPECT_EQ(store.GetCookieHeader(url, Http()), "a=2; b=1");
  // An expiry in the past removes the old one and stores nothing.
  store.SetCookieLine(url, "a=3; Expires=Thu, 01 Jan 1970 00:00:01 GMT", Http());
  // One second past b's 60. Moving the clock triggers nothing by itself; the read below finds b
  // expired, drops it and reports it.
  clock.now += base::TimeDelta::FromSeconds(61);
  EXPECT_EQ(store.GetCookieHeader(url, Http()), "");
  // Traced: a=1 is inserted; a=2 gives kOverwrite for the old one and kInserted for the new; b is
  // inserted; the expired a=3 gives kExpiredOverwrite and no insert; the last read gives kExpired
  // for b.
  const std::vector<std::pair<std::string, Cause>> expected = {
      {"a", Cause::kInserted}, {"a", Cause::kOverwrite},        {"a", Cause::kInserted},
      {"b", Cause::kInserted}, {"a", Cause::kExpiredOverwrite}, {"b", Cause::kExpired}};
  EXPECT_EQ(recorder.changes, expected);
}

TEST(CookieStoreTest, InsecureAndScriptSourcesCannotOverwriteWhatTheyCouldNotSet) {
  CookieStore store(nullptr);
  ASSERT_TRUE(store.SetCookieLine(base::Url("https://a.test/"), "s=1; Secure; Domain=a.test",
                                  Http()).status.IsInclude());
  ASSERT_TRUE(store.SetCookieLine(base::Url("https://a.test/"), "h=1; HttpOnly", Http())
                  .status.IsInclude());
  // The new cookie would be host-only and the stored one has Domain, so they are different cookies
  // by key. It is still refused: the guard goes by name and by overlapping domain and path, or an
  // http page could shadow the Secure cookie.
  EXPECT_TRUE(store.SetCookieLine(base::Url("http://a.test/"), "s=2", Http())
                  .status.HasOnlyExclusionReason(R::kOverwriteSecure));
  // The same guard from a subdomain and a deeper path: b.a.test lies under a.test and /x under
  // "/", so both cookies would be sent together.
  EXPECT_TRUE(store.SetCookieLine(base::Url("http://b.a.test/x"), "s=2; Path=/x", Http())
                  .status.HasOnlyExclusionReason(R::kOverwriteSecure));
  EXPECT_TRUE(store.SetCookieLine(base::Url("https://a.test/"), "h=2", Script())
                  .status.HasOnlyExclusionReason(R::kOverwriteHttpOnly));
  // A script may not set an HttpOnly cookie at all. Overwriting one is a second possible reason,
  // so only the presence of kHttpOnly is checked.
  EXPECT_TRUE(store.SetCookieLine(base::Url("https://a.test/"), "h=2; HttpOnly", Script())
                  .status.HasExclusionReason(R::kHttpOnly));
  // Both cookies kept their first values, so a refused write changes nothing.
  EXPECT_EQ(store.GetCookieHeader(base::Url("https://a.test/"), Http()), "s=1; h=1");
  // A cross-site response sets no Lax (or unspecified) cookie.
  CookieOptions cross = Http();
  cross.same_site_context = CookieOptions::SameSiteContext::kCrossSite;
  EXPECT_TRUE(store.SetCookieLine(base::Url("https://a.test/"), "c=1", cross)
                  .status.HasOnlyExclusionReason(R::kSameSiteUnspecifiedTreatedAsLax));
  EXPECT_TRUE(store.SetCookieLine(base::Url("https://a.test/"), "c=1; SameSite=None; Secure", cross)
                  .status.IsInclude());
}

// The clock stands still here, so c coming before a rests on the order in which they were set, not
// on differing clock readings; sorting by name would put a first.
TEST(CookieStoreTest, CookiesGoLongestPathFirstThenOldestFirst) {
  TestClock clock;
  CookieStore store(nullptr, &clock);
  const base::Url url("https://a.x.test/p/q");
  store.SetCookieLine(url, "c=1; Path=/", Http());
  store.SetCookieLine(url, "b=1; Path=/p", Http());
  store.SetCookieLine(url, "a=1; Path=/", Http());
  store.SetCookieLine(url, "d=1; Domain=x.test; Path=/p/q", Http());
  store.SetCookieLine(url, "e=1; Path=/other", Http());
  // Path lengths decide first: d with /p/q, then b with /p, then c and a with "/". The cookie for
  // /other does not match the URL.
  EXPECT_EQ(store.GetCookieHeader(url, Http()), "d=1; b=1; c=1; a=1");
  // On another host only d remains, the one cookie with Domain, and /p/q/r lies under its path.
  EXPECT_EQ(store.GetCookieHeader(base::Url("https://b.x.test/p/q/r"), Http()), "d=1");
}

// Going over a limit cuts down to the lower purge mark, not just back to the limit, so the next
// insert does not evict again at once.
TEST(CookieStoreTest, LimitsEvictTheLeastRecentlyUsedAndSayWhy) {
  TestClock clock;
  CookieStore store(nullptr, &clock);
  Recorder recorder;
  store.SetChangeCallback(recorder.callback());
  // One registrable domain over its own limit, across its hosts.
  for (size_t i = 0; i <= CookieStore::kMaxCookiesPerDomain; ++i) {
    // A second between inserts gives each cookie its own age, so which ones are least recently
    // used is well defined.
    clock.now += base::TimeDelta::FromSeconds(1);
    const std::string host = i % 2 ? "https://a.x.test/" : "https://b.x.test/";
    ASSERT_TRUE(store.SetCookieLine(base::Url(host), "n" + std::to_string(i) + "=v", Http())
                    .status.IsInclude());
  }
  EXPECT_EQ(store.size(), CookieStore::kPurgeCookiesPerDomain);
  size_t evicted = 0;
  // The comparison adds one for each evicted cookie and zero for the others.
  for (const auto& [name, cause] : recorder.changes) evicted += cause == Cause::kEvicted;
  EXPECT_EQ(evicted, CookieStore::kMaxCookiesPerDomain + 1 - CookieStore::kPurgeCookiesPerDomain);
  // The oldest went; the newest stayed.
  EXPECT_EQ(store.GetCookieHeader(base::Url("https://b.x.test/"), Http()).find("n0="),
            std::string::npos);
  // Even numbers go to b.x.test, so n0 and n180 are both looked up there. The 'n' and '=' around
  // the number keep n0 from matching n10.
  EXPECT_NE(store.GetCookieHeader(base::Url("https://b.x.test/"), Http()).find("n180="),
            std::string::npos);

  // The whole store over its limit, across many domains.
  CookieStore big(nullptr, &clock);
  // Spreading the cookies over 100 domains must keep each below its own limit; otherwise the
  // per-domain purge would run too and the final size would be lower.
  for (size_t i = 0; i <= CookieStore::kMaxCookies; ++i) {
    clock.now += base::TimeDelta::FromSeconds(1);
    big.SetCookieLine(base::Url("https://d" + std::to_string(i % 100) + ".test/"),
                      "n" + std::to_string(i) + "=v", Http());
  }
  EXPECT_EQ(big.size(), CookieStore::kPurgeCookies);
}

// The conditions set in a filter must all hold, and DeleteCookies returns the number removed. The
// callback is set after the cookies, so only deletions are recorded.
TEST(CookieStoreTest, DeletionFiltersSelectByUrlNameDomainsAndKind) {
  CookieStore store(nullptr);
  Recorder recorder;
  store.SetCookieLine(base::Url("https://a.x.test/"), "n=1", Http());
  store.SetCookieLine(base::Url("https://a.x.test/"), "m=1; Max-Age=100", Http());
  store.SetCookieLine(base::Url("https://b.y.test/"), "n=1; Domain=y.test", Http());
  store.SetCookieLine(base::Url("https://localhost/"), "n=1", Http());
  store.SetChangeCallback(recorder.callback());

  CookieDeletionFilter by_name;
  // URL and name together pick one cookie: m shares the host and the other two share the name, yet
  // all three stay.
  by_name.url = base::Url("https://a.x.test/");
  by_name.cookie_name = "n";
  EXPECT_EQ(store.DeleteCookies(by_name), 1u);
  EXPECT_EQ(recorder.changes.back(), std::make_pair(std::string("n"), Cause::kExplicit));

  CookieDeletionFilter persistent;
  persistent.session_control = CookieDeletionFilter::SessionControl::kPersistentOnly;
  // Only m had a Max-Age; the two left are session cookies.
  EXPECT_EQ(store.DeleteCookies(persistent), 1u);

  CookieDeletionFilter domains;
  // The first cookie is stored for .y.test and is found by y.test; localhost has no wider domain
  // and is named as itself.
  domains.including_domains = std::vector<std::string>{"y.test", "localhost"};
  EXPECT_EQ(store.DeleteCookies(domains), 2u);
  EXPECT_EQ(store.size(), 0u);
  EXPECT_EQ(store.DeleteCookies(CookieDeletionFilter()), 0u);
}

// ---- The file ------------------------------------------------------------------------

std::string FileBytes(const base::FilePath& path) {
  // A file that cannot be opened gives an empty string, so a search for text that must be absent
  // proves something only together with evidence that the file was written.
  std::ifstream in(path.value(), std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each test gets its own folder, holding both the cookie file and the key that seals its values.
class CookieFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.CreateUniqueTempDir());
    file_ = dir_.GetPath().Append("Network").Append("Cookies");
    // os_crypt keeps its state for the whole process, so it is reset before this test's folder is
    // set and again in TearDown; a key from one test would otherwise carry into the next.
    os_crypt::ResetForTesting();
    os_crypt::SetKeyFolder(dir_.GetPath());
  }
  void TearDown() override { os_crypt::ResetForTesting(); }

  // Each call makes a new store over the same file, which acts like a restart. The earlier store
  // has to be destroyed first so that its last changes are written.
  std::unique_ptr<CookieStore> Open(bool encrypt) {
    return std::make_unique<CookieStore>(std::make_unique<SqliteCookieStore>(file_, encrypt));
  }

  base::ScopedTempDir dir_;
  base::FilePath file_;
};

TEST_F(CookieFileTest, PersistentCookiesComeBackAndSessionOnesNever) {
  const base::Url url("https://a.test/");
  {
    auto store = Open(false);
    store->SetCookieLine(url, "kept=persistentvalue; Max-Age=3600", Http());
    store->SetCookieLine(url, "session=sessionvalue", Http());
    store->SetCookieLine(url, "gone=1; Max-Age=3600", Http());
    ASSERT_TRUE(store->Flush());
    CookieDeletionFilter filter;
    filter.cookie_name = "gone";
    // This comes after the flush, when the file still holds the cookie; only the write at
    // destruction can take it out.
    store->DeleteCookies(filter);
  }  // Written at the end too.
  const std::string bytes = FileBytes(file_);
  // Finding the persistent value shows that the file was really read, which gives the next check
  // its meaning.
  EXPECT_NE(bytes.find("persistentvalue"), std::string::npos);
  EXPECT_EQ(bytes.find("sessionvalue"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(file_.value().c_str(), &st), 0);
  // The mask keeps the permission bits: the owner may read and write, and nobody else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto store = Open(false);
  EXPECT_EQ(store->GetCookieHeader(url, Http()), "kept=persistentvalue");
}

TEST_F(CookieFileTest, ADamagedFileIsSetAsideAndTheStoreStartsEmpty) {
  // No store has been opened yet, so the test has to make the folder itself.
  mkdir(file_.DirName().value().c_str(), 0700);
  {
    std::ofstream out(file_.value(), std::ios::binary);
    out << std::string(8192, 'x');
  }
  auto store = Open(false);
  EXPECT_EQ(store->size(), 0u);
  // The damaged bytes are moved aside unchanged, not deleted, and the original path is free for a
  // new database.
  EXPECT_EQ(FileBytes(base::FilePath(file_.value() + std::string(kDamagedSuffix))),
            std::string(8192, 'x'));
  store->SetCookieLine(base::Url("https://a.test/"), "n=v; Max-Age=60", Http());
  EXPECT_TRUE(store->Flush());
  // Destroying the first store closes the file before the second one opens it.
  store.reset();
  EXPECT_EQ(Open(false)->size(), 1u);
}

TEST_F(CookieFileTest, SealedValuesAreNotInTheFileAndDoNotMoveBetweenRows) {
  const base::Url url("https://a.test/");
  const std::string secret = "s3cr3t-cookie-value-0123456789";
  {
    auto store = Open(true);
    store->SetCookieLine(url, "a=" + secret + "; Max-Age=3600", Http());
    store->SetCookieLine(url, "b=other; Max-Age=3600", Http());
  }
  const std::string bytes = FileBytes(file_);
  EXPECT_EQ(bytes.find(secret), std::string::npos);
  // The first 16 characters encode the first 12 bytes of the value, so this would catch a value
  // that was merely encoded; the padded tail is left out.
  EXPECT_EQ(bytes.find(base::Base64Encode(secret).substr(0, 16)), std::string::npos);
  EXPECT_EQ(Open(true)->GetCookieHeader(url, Http()), "a=" + secret + "; b=other");
  // Row a's sealed value copied into row b: it does not open there.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file_.value().c_str(), &db), SQLITE_OK);
  // The temporary store above is already gone, so this edits a file nobody else has open. Row b
  // now holds a's intact sealed value.
  ASSERT_EQ(sqlite3_exec(db,
                         "UPDATE cookies SET encrypted_value=(SELECT encrypted_value FROM cookies "
                         "WHERE name='a') WHERE name='b'",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  // Row b is dropped instead of coming back with a's value, so a sealed value is bound to the row
  // it was made for.
  EXPECT_EQ(Open(true)->GetCookieHeader(url, Http()), "a=" + secret);
  // Nor does a clear value stand in for a sealed one.
  {
    auto plain = Open(false);
    // Opened without encryption, the store loads none of the sealed rows instead of returning
    // their raw bytes as values.
    EXPECT_EQ(plain->size(), 0u);
  }
}

TEST_F(CookieFileTest, WithARefusedKeyNothingIsWrittenAtAll) {
  std::string error;
  ASSERT_TRUE(os_crypt::LoadOrCreateKeyFile(dir_.GetPath(), &error));
  // The key file is made first and then opened to group and others, which makes the key refused.
  ASSERT_EQ(chmod(dir_.GetPath().Append(os_crypt::kKeyFileName).value().c_str(), 0644), 0);
  {
    auto store = Open(true);
    // The cookie is still accepted and lives in memory; only writing it out fails.
    EXPECT_TRUE(store->SetCookieLine(base::Url("https://a.test/"), "a=clearvalue; Max-Age=60",
                                     Http()).status.IsInclude());
    EXPECT_FALSE(store->Flush());
  }
  struct stat st {};
  // The store's end gives it a second chance to write, and even then no file appears: it does not
  // fall back to clear values.
  EXPECT_NE(stat(file_.value().c_str(), &st), 0);
}

}  // namespace
}  // namespace platform::net::cookies
