/*
 * Checks how storage keys and blob: origins are derived from URLs, and how a DOM storage context
 * keeps local and session data. The storage tests write through one context, let it go out of
 * scope so that its pending writes reach the file, then read through a second context on the same
 * path. What the second one returns can therefore only have come from disk. Session data is held
 * per page number and local data per storage key, so the helpers take both.
 */
#include "platform/content/dom_storage_context.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/url.h"
#include "platform/content/blob_url_registry.h"
#include "platform/content/names.h"
#include "platform/content/scheme_registry.h"

namespace platform::content {
namespace {

constexpr StorageKindId kLocal = StorageKindId::kLocal;
constexpr StorageKindId kSession = StorageKindId::kSession;

// Each test gets its own temporary directory, so contexts made within one test share a file and
// those of different tests do not.
class DOMStorageContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  base::FilePath File() const { return dir_.GetPath().Append(std::string(kLocalStorageFileName)); }
  // Calling this again after the earlier context is destroyed stands for a restart of the program.
  std::unique_ptr<DOMStorageContext> Make() { return std::make_unique<DOMStorageContext>(File()); }
  static DOMStorageContext::Items Read(DOMStorageContext* storage, const std::string& key,
                                      StorageKindId kind = kLocal, uint64_t page = 1) {
    return storage->Open(kind, page, key, {});
  }
  // Passes on the result of SetItem, which is false when the write would exceed the quota.
  bool Set(DOMStorageContext* storage, const std::string& key, std::u16string name,
           std::u16string value, StorageKindId kind = kLocal, uint64_t page = 1) {
    return storage->SetItem(kind, page, key, name, value, {}, "app://a/");
  }

  // Declared as a member so that it exists before a test body makes a context, whose delayed
  // commit needs a task runner, and outlives that context.
  base::SingleThreadTaskExecutor executor_;
  base::ScopedTempDir dir_;
};

TEST(StorageKeyTest, OfEachKindOfUrl) {
  AddStandardScheme("storagekeytest", SchemeType::kWithHost);
  // Keys are normalised: the host is lowercased and a default port dropped, so https on 443 loses
  // its port while http on 8080 keeps it. Both file URLs give one key, whatever their directory.
  const struct {
    const char* url;
    std::optional<std::string> key;
  } cases[] = {
      {"file:///home/u/a.html", std::string(kFileStorageKey)},
      {"file:///other/b.html", std::string(kFileStorageKey)},
      {"https://A.test/x?y", "https://a.test"},
      {"https://a.test:443/", "https://a.test"},
      {"http://a.test:8080/", "http://a.test:8080"},
      {"storagekeytest://host/p", "storagekeytest://host"},
      // Not registered as standard: an opaque origin, no storage.
      {"custom://host/p", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(StorageKeyOf(base::Url(c.url)), c.key) << c.url;
}

// Whose blob: URLs a committed document shares: tuple origins only.
TEST(StorageKeyTest, BlobUrlOriginsOfDocuments) {
  AddStandardScheme("blobtest", SchemeType::kWithHost);
  // Only one blob: layer is looked through. A blob: URL inside another yields no origin, even
  // though the innermost address has a tuple origin.
  const struct {
    const char* url;
    std::optional<std::string> origin;
  } cases[] = {
      {"blobtest://host/p", "blobtest://host"},
      {"https://a.test:443/x", "https://a.test"},
      {"blob:blobtest://host/6f0e2c1a-0000-4000-8000-000000000000", "blobtest://host"},
      // File pages share storage, yet their origin is opaque.
      {"file:///home/u/a.html", std::nullopt},
      {"blob:null/6f0e2c1a-0000-4000-8000-000000000000", std::nullopt},
      {"blob:blob:blobtest://host/x", std::nullopt},
      {"data:text/html,x", std::nullopt},
      {"about:blank", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(BlobUrlOriginOf(base::Url(c.url)), c.origin) << c.url;
}

TEST_F(DOMStorageContextTest, LocalStorageOutlivesTheContextSessionStorageDoesNot) {
  // An unpaired surrogate has no valid UTF-8 form, so this string survives only if names and
  // values are stored without a lossy conversion. The y ends the hex escape because it is not a
  // hex digit.
  const std::u16string lone = u"x\xD800y";
  {
    auto storage = Make();
    EXPECT_TRUE(Set(storage.get(), "app://a", u"k", u"1"));
    EXPECT_TRUE(Set(storage.get(), "app://a", u"k", u"2"));
    EXPECT_TRUE(Set(storage.get(), "app://a", lone, lone));
    EXPECT_TRUE(Set(storage.get(), "app://a", u"gone", u"x"));
    storage->RemoveItem(kLocal, 1, "app://a", u"gone", {}, "");
    EXPECT_TRUE(Set(storage.get(), "app://b", u"k", u"b"));
    // An empty name and value are kept as empty, not as missing.
    EXPECT_TRUE(Set(storage.get(), "app://b", std::u16string(), std::u16string()));
    EXPECT_TRUE(Set(storage.get(), "app://c", u"k", u"c"));
    storage->Clear(kLocal, 1, "app://c", {}, "");
    EXPECT_TRUE(Set(storage.get(), "app://a", u"s", u"session", kSession));
    // Written when the context goes, before its delayed commit ran.
  }
  struct stat info {};
  ASSERT_EQ(stat(File().value().c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  auto storage = Make();
  EXPECT_EQ(Read(storage.get(), "app://a"),
            (DOMStorageContext::Items{{u"k", u"2"}, {lone, lone}}));
  EXPECT_EQ(Read(storage.get(), "app://b"),
            (DOMStorageContext::Items{{u"", u""}, {u"k", u"b"}}));
  EXPECT_TRUE(Read(storage.get(), "app://c").empty());
  EXPECT_TRUE(Read(storage.get(), "app://a", kSession).empty());
}

TEST_F(DOMStorageContextTest, TheQuotaCountsUtf16OfKeysAndValues) {
  auto storage = Make();
  // A UTF-16 code unit takes two bytes, so half the byte quota is the number of units that fit.
  const size_t units = DOMStorageContext::kQuotaBytes / 2;
  // One unit of key plus units - 1 of value fills the quota exactly. The next write adds one unit
  // for its name, and the one after would make k total units + 1, so both fail.
  EXPECT_TRUE(Set(storage.get(), "app://a", u"k", std::u16string(units - 1, u'v')));
  EXPECT_FALSE(Set(storage.get(), "app://a", u"x", u""));
  EXPECT_FALSE(Set(storage.get(), "app://a", u"k", std::u16string(units, u'v')));
  // A refused overwrite leaves the previous value in place.
  EXPECT_EQ(Read(storage.get(), "app://a").at(u"k").size(), units - 1);
  // Another origin has its own quota; a smaller value always fits.
  EXPECT_TRUE(Set(storage.get(), "app://b", u"k", u"v"));
  // The replaced value no longer counts: k now uses 1 + 5 units, which leaves room for x.
  EXPECT_TRUE(Set(storage.get(), "app://a", u"k", u"small"));
  EXPECT_TRUE(Set(storage.get(), "app://a", u"x", u""));
}

TEST_F(DOMStorageContextTest, ClearingByKeyAllButSomeAndAllReachesWhatIsOnlyOnDisk) {
  {
    auto storage = Make();
    for (const char* key : {"app://a", "app://b", "app://c"}) Set(storage.get(), key, u"k", u"v");
  }
  // With except set, the keys are the ones to keep, so an empty list clears everything; without
  // it, an empty list clears nothing.
  const struct {
    std::vector<std::string> keys;
    bool except;
    std::vector<std::string> left;
  } cases[] = {
      {{"app://b"}, false, {"app://a", "app://c"}},
      {{"app://b"}, true, {"app://b"}},
      {{}, true, {}},
      {{}, false, {"app://a", "app://b", "app://c"}},
  };
  const base::FilePath saved = dir_.GetPath().Append("saved");
  std::filesystem::copy_file(File().value(), saved.value());
  for (const auto& c : cases) {
    std::filesystem::copy_file(saved.value(), File().value(),
                               std::filesystem::copy_options::overwrite_existing);
    // A write-ahead log left from an earlier case would not belong to the file just restored, and
    // could be replayed over it.
    std::filesystem::remove(File().value() + "-wal");
    {
      auto storage = Make();
      // Nothing has been read through this context yet, so clearing must work on stored keys that
      // were never loaded.
      storage->ClearData(c.keys, c.except);
    }
    auto storage = Make();
    std::vector<std::string> left;
    for (const char* key : {"app://a", "app://b", "app://c"})
      if (!Read(storage.get(), key).empty()) left.push_back(key);
    EXPECT_EQ(left, c.left) << c.except << " " << c.keys.size();
  }
}

TEST_F(DOMStorageContextTest, APagesCopyIsItsOwnAndGoesWithIt) {
  auto storage = Make();
  Set(storage.get(), "app://a", u"s", u"opener", kSession, 1);
  // The clone starts with page 1's items; from then on a write to either page stays invisible to
  // the other.
  storage->CloneNamespace(1, 2);
  Set(storage.get(), "app://a", u"s", u"child", kSession, 2);
  EXPECT_EQ(Read(storage.get(), "app://a", kSession, 1).at(u"s"), u"opener");
  EXPECT_EQ(Read(storage.get(), "app://a", kSession, 2).at(u"s"), u"child");
  EXPECT_TRUE(Read(storage.get(), "app://a", kSession, 3).empty());
  storage->DeleteNamespace(2);
  EXPECT_TRUE(Read(storage.get(), "app://a", kSession, 2).empty());
  EXPECT_EQ(Read(storage.get(), "app://a", kSession, 1).at(u"s"), u"opener");
}

TEST_F(DOMStorageContextTest, ADamagedFileIsSetAsideAndTheStoreStartsAnew) {
  {
    std::ofstream out(File().value(), std::ios::binary);
    // These bytes are no valid database. The stream closes at the end of the block, so they are on
    // disk before the context opens the file.
    out << std::string(4096, 'z');
  }
  {
    auto storage = Make();
    EXPECT_TRUE(Read(storage.get(), "app://a").empty());
    Set(storage.get(), "app://a", u"k", u"new");
  }
  std::ifstream aside(File().value() + std::string(kDamagedStorageSuffix), std::ios::binary);
  // The damaged content is kept byte for byte under the suffixed name, while the fresh store takes
  // over the original path.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), std::string(4096, 'z'));
  auto storage = Make();
  EXPECT_EQ(Read(storage.get(), "app://a").at(u"k"), u"new");
}

TEST_F(DOMStorageContextTest, InMemoryWritesNoFile) {
  {
    // An empty path selects memory only. The braces matter: with parentheses this line would
    // declare a function.
    DOMStorageContext storage{base::FilePath()};
    Set(&storage, "app://a", u"k", u"v");
    EXPECT_EQ(Read(&storage, "app://a").at(u"k"), u"v");
    storage.Flush();
  }
  EXPECT_FALSE(std::filesystem::exists(File().value()));
}

}  // namespace
}  // namespace platform::content
