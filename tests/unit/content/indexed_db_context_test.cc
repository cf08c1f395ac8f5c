#include "platform/content/indexed_db_context.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/scoped_temp_dir.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

class IndexedDBContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  base::FilePath File() const { return dir_.GetPath().Append(std::string(kIndexedDBFileName)); }
  std::unique_ptr<IndexedDBContext> Make() { return std::make_unique<IndexedDBContext>(File()); }
  static IndexedDBContext::Changes Puts(int64_t version, std::vector<std::u16string> keys) {
    IndexedDBContext::Changes changes;
    changes.version = version;
    changes.schema = u"{}";
    for (const std::u16string& key : keys) {
      changes.stores.push_back(u"s");
      changes.keys.push_back(key);
      changes.values.push_back(u"v" + key);
    }
    return changes;
  }
  static std::vector<std::u16string> Keys(IndexedDBContext* db, const std::string& origin,
                                          const std::u16string& name = u"db") {
    return db->Load(origin, name).keys;
  }

  base::ScopedTempDir dir_;
};

TEST_F(IndexedDBContextTest, CommitsReachTheFileAndSurviveByOriginAndName) {
  {
    auto db = Make();
    ASSERT_TRUE(db->Commit("app://a", u"db", Puts(1, {u"1", u"2", u"3"})));
    IndexedDBContext::Changes next = Puts(2, {u"4"});
    next.removed_stores = {u"s"};
    next.removed_keys = {u"2"};
    ASSERT_TRUE(db->Commit("app://a", u"db", next));
    ASSERT_TRUE(db->Commit("app://b", u"db", Puts(1, {u"x"})));
    // A lone surrogate in a name is kept as it is.
    ASSERT_TRUE(db->Commit("app://a", std::u16string(1, u'\xd800'), Puts(1, {u"y"})));
  }
  struct stat st {};
  ASSERT_EQ(stat(File().value().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto db = Make();
  IndexedDBContext::Database a = db->Load("app://a", u"db");
  EXPECT_TRUE(a.found);
  EXPECT_EQ(a.version, 2);
  EXPECT_EQ(a.keys, (std::vector<std::u16string>{u"1", u"3", u"4"}));
  EXPECT_EQ(a.values, (std::vector<std::u16string>{u"v1", u"v3", u"v4"}));
  EXPECT_EQ(Keys(db.get(), "app://b"), std::vector<std::u16string>{u"x"});
  EXPECT_EQ(Keys(db.get(), "app://a", std::u16string(1, u'\xd800')), std::vector<std::u16string>{u"y"});
  EXPECT_FALSE(db->Load("app://c", u"db").found);

  // A whole commit replaces every record; a cleared store goes first.
  IndexedDBContext::Changes whole = Puts(3, {u"9"});
  whole.whole = true;
  ASSERT_TRUE(db->Commit("app://a", u"db", whole));
  EXPECT_EQ(Keys(db.get(), "app://a"), std::vector<std::u16string>{u"9"});
  IndexedDBContext::Changes cleared = Puts(3, {u"8"});
  cleared.cleared = {u"s"};
  ASSERT_TRUE(db->Commit("app://a", u"db", cleared));
  EXPECT_EQ(Keys(db.get(), "app://a"), std::vector<std::u16string>{u"8"});

  ASSERT_TRUE(db->Delete("app://a", u"db"));
  EXPECT_FALSE(db->Load("app://a", u"db").found);
  EXPECT_TRUE(db->Load("app://b", u"db").found);
}

TEST_F(IndexedDBContextTest, ACommitOverTheQuotaOrMalformedWritesNothing) {
  auto db = Make();
  ASSERT_TRUE(db->Commit("app://a", u"db", Puts(1, {u"1"})));
  IndexedDBContext::Changes big = Puts(2, {u"2"});
  big.values[0].assign(IndexedDBContext::kQuotaBytes / 2 + 1, u'x');
  big.removed_stores = {u"s"};
  big.removed_keys = {u"1"};
  EXPECT_FALSE(db->Commit("app://a", u"db", big));
  IndexedDBContext::Changes uneven = Puts(2, {u"3"});
  uneven.values.clear();
  EXPECT_FALSE(db->Commit("app://a", u"db", uneven));
  // Neither touched the database: the version and the record stay.
  IndexedDBContext::Database kept = db->Load("app://a", u"db");
  EXPECT_EQ(kept.version, 1);
  EXPECT_EQ(kept.keys, std::vector<std::u16string>{u"1"});
}

TEST_F(IndexedDBContextTest, ClearDataByKeyAllButSomeOrAll) {
  const struct {
    std::vector<std::string> keys;
    bool except;
    std::vector<bool> left;  // app://a, app://b, file://
  } cases[] = {
      {{"app://a"}, false, {false, true, true}},
      {{"app://a"}, true, {true, false, false}},
      {{}, true, {false, false, false}},
  };
  for (const auto& c : cases) {
    auto db = std::make_unique<IndexedDBContext>(base::FilePath());  // in memory
    const std::string origins[] = {"app://a", "app://b", std::string(kFileStorageKey)};
    for (const std::string& origin : origins) ASSERT_TRUE(db->Commit(origin, u"db", Puts(1, {u"k"})));
    db->ClearData(c.keys, c.except);
    for (size_t i = 0; i < std::size(origins); ++i)
      EXPECT_EQ(db->Load(origins[i], u"db").found, c.left[i]) << origins[i] << " except " << c.except;
  }
}

TEST_F(IndexedDBContextTest, ADamagedFileIsSetAsideAndTheStoreStartsAnew) {
  {
    std::ofstream out(File().value(), std::ios::binary);
    out << "not a database at all, but long enough to look like a header..........";
  }
  auto db = Make();
  ASSERT_TRUE(db->Commit("app://a", u"db", Puts(1, {u"1"})));
  EXPECT_TRUE(std::filesystem::exists(File().value() + std::string(kDamagedStorageSuffix)));
  EXPECT_EQ(Keys(db.get(), "app://a"), std::vector<std::u16string>{u"1"});
}

}  // namespace
}  // namespace platform::content
