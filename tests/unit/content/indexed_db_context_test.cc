/*
 * Exercises a store of databases kept apart by origin and name. Batches of changes go in through
 * Commit and come back through Load as a whole, or through Refresh as what changed since a known
 * generation. The tests cover persistence, the quota for each origin, clearing by origin, the
 * bounded change log and recovery from a damaged file. Those that need no file pass an empty path,
 * which keeps the store in memory.
 */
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

// Each test has a temporary directory of its own. Make opens the same path every time, so calling
// it again after the first store is gone reads back what that one wrote.
class IndexedDBContextTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.CreateUniqueTempDir()); }
  base::FilePath File() const { return dir_.GetPath().Append(std::string(kIndexedDBFileName)); }
  std::unique_ptr<IndexedDBContext> Make() { return std::make_unique<IndexedDBContext>(File()); }
  // Stores, keys and values are parallel: index i of each describes one record, with the value "v"
  // followed by the key. With no keys the batch writes no record, which suits a commit that only
  // removes.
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
    // The scope ends this store's life before the next one opens the file, so what is loaded below
    // can only have come from disk.
    auto db = Make();
    ASSERT_TRUE(db->Commit("app://a", u"db", Puts(1, {u"1", u"2", u"3"})));
    IndexedDBContext::Changes next = Puts(2, {u"4"});
    // Removals are parallel too, a store beside each key. Records 1, 2, 3 with 2 removed and 4
    // added give the 1, 3, 4 expected below.
    next.removed_stores = {u"s"};
    next.removed_keys = {u"2"};
    ASSERT_TRUE(db->Commit("app://a", u"db", next));
    ASSERT_TRUE(db->Commit("app://b", u"db", Puts(1, {u"x"})));
    // A lone surrogate in a name is kept as it is.
    ASSERT_TRUE(db->Commit("app://a", std::u16string(1, u'\xd800'), Puts(1, {u"y"})));
  }
  struct stat st {};
  ASSERT_EQ(stat(File().value().c_str(), &st), 0);
  // Only the owner may read or write the file.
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
  // Clears the store and puts 8 in the same batch. If the put were applied first, the clearing
  // would take 8 away as well.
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
  // Counted in two-byte characters, so half the quota plus one is already more than the whole
  // quota in bytes.
  big.values[0].assign(IndexedDBContext::kQuotaBytes / 2 + 1, u'x');
  big.removed_stores = {u"s"};
  // Would remove the record that is there. Should a refused batch be applied in part, the missing
  // key 1 would show it.
  big.removed_keys = {u"1"};
  EXPECT_FALSE(db->Commit("app://a", u"db", big));
  IndexedDBContext::Changes uneven = Puts(2, {u"3"});
  // Leaves one store and one key without a value, so the arrays no longer match.
  uneven.values.clear();
  EXPECT_FALSE(db->Commit("app://a", u"db", uneven));
  // Neither touched the database: the version and the record stay.
  IndexedDBContext::Database kept = db->Load("app://a", u"db");
  EXPECT_EQ(kept.version, 1);
  EXPECT_EQ(kept.keys, std::vector<std::u16string>{u"1"});
}

TEST_F(IndexedDBContextTest, TheQuotaHoldsAcrossCommitsAndOverwritesDoNotCountTwice) {
  auto db = std::make_unique<IndexedDBContext>(base::FilePath());
  auto quarter = [](const std::u16string& key) {
    IndexedDBContext::Changes changes = Puts(1, {key});
    changes.values[0].assign(IndexedDBContext::kQuotaBytes / 2 / 4, u'x');  // a quarter, in bytes
    return changes;
  };
  // The same record written over many times holds a quarter of the quota.
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(db->Commit("app://a", u"db", quarter(u"same"))) << i;
  // Two more fit beside it; the fourth quarter with the records' overhead does not.
  EXPECT_TRUE(db->Commit("app://a", u"db", quarter(u"2")));
  EXPECT_TRUE(db->Commit("app://a", u"db", quarter(u"3")));
  // With "same", 2 and 3 stored, a fourth value would fill the quota exactly by itself; the keys
  // and other overhead push it over.
  EXPECT_FALSE(db->Commit("app://a", u"db", quarter(u"4")));
  // Another origin has its own quota; what is removed makes room again.
  EXPECT_TRUE(db->Commit("app://b", u"db", quarter(u"4")));
  IndexedDBContext::Changes removal = Puts(1, {});
  removal.removed_stores = {u"s"};
  removal.removed_keys = {u"same"};
  ASSERT_TRUE(db->Commit("app://a", u"db", removal));
  EXPECT_TRUE(db->Commit("app://a", u"db", quarter(u"4")));
  EXPECT_EQ(Keys(db.get(), "app://a").size(), 3u);
  // Deleting the database frees its whole share.
  ASSERT_TRUE(db->Delete("app://a", u"db"));
  // Three quarters fit again only if the deletion gave back the space of all three earlier
  // records.
  for (const char16_t* key : {u"5", u"6", u"7"}) EXPECT_TRUE(db->Commit("app://a", u"db", quarter(key)));
}

TEST_F(IndexedDBContextTest, ClearDataByKeyAllButSomeOrAll) {
  const struct {
    std::vector<std::string> keys;
    // Turns `keys` from the origins to clear into the origins to keep; with an empty list that
    // clears everything.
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

TEST_F(IndexedDBContextTest, ACopyGetsWhatChangedSinceItsGenerationOrTheDatabaseWhole) {
  IndexedDBContext db{base::FilePath()};
  // A database that was never committed still has a generation, and the first commit below reports
  // it as the one before.
  const IndexedDBContext::Refreshed none = db.Refresh("app://a", u"db", 0);
  EXPECT_TRUE(none.whole);
  EXPECT_FALSE(none.database.found);

  // A version change replaces the database: older copies are sent it whole.
  IndexedDBContext::Changes upgrade = Puts(1, {u"1", u"2"});
  upgrade.whole = true;
  int64_t before = 0, g1 = 0, g2 = 0, g3 = 0;
  // The two outputs are the generations before and after the commit. A copy whose generation
  // equals `before` has missed nothing up to this batch.
  ASSERT_TRUE(db.Commit("app://a", u"db", upgrade, &before, &g1));
  EXPECT_EQ(before, none.generation);
  EXPECT_GT(g1, before);
  IndexedDBContext::Refreshed r = db.Refresh("app://a", u"db", none.generation);
  EXPECT_TRUE(r.whole);
  EXPECT_EQ(r.generation, g1);
  EXPECT_EQ(r.database.keys, (std::vector<std::u16string>{u"1", u"2"}));

  IndexedDBContext::Changes second = Puts(1, {u"3"});
  second.cleared = {u"s"};
  second.removed_stores = {u"s"};
  second.removed_keys = {u"1"};
  ASSERT_TRUE(db.Commit("app://a", u"db", second, &before, &g2));
  EXPECT_EQ(before, g1);
  ASSERT_TRUE(db.Commit("app://a", u"db", Puts(1, {u"4"}), &before, &g3));
  EXPECT_EQ(before, g2);

  const struct {
    int64_t known;
    bool whole;
    // One letter for each change, in the order a copy must apply them, parallel to keys and
    // values. From g1, "cpdp" is clear, put 3, delete 1, then put 4 from the later commit. A clear
    // has no key, and neither it nor a delete has a value.
    std::u16string kinds;
    std::vector<std::u16string> keys, values;
  } cases[] = {
      {g1, false, u"cpdp", {u"", u"3", u"1", u"4"}, {u"", u"v3", u"", u"v4"}},
      {g2, false, u"p", {u"4"}, {u"v4"}},
      {g3, false, u"", {}, {}},
      {g3 + 1000, true, u"", {u"1", u"2"}, {}},  // a generation it never had
  };
  for (const auto& c : cases) {
    r = db.Refresh("app://a", u"db", c.known);
    EXPECT_EQ(r.generation, g3);
    EXPECT_EQ(r.whole, c.whole) << c.known;
    if (c.whole) {
      // The clear removed 1 and 2, so 3 and 4 are left.
      EXPECT_EQ(r.database.keys.size(), 2u);
      continue;
    }
    EXPECT_EQ(r.kinds, c.kinds) << c.known;
    EXPECT_EQ(r.keys, c.keys) << c.known;
    EXPECT_EQ(r.values, c.values) << c.known;
    if (!c.kinds.empty()) EXPECT_EQ(r.database.schema, u"{}");
  }
  // Another origin's database of the same name has generations of its own.
  EXPECT_TRUE(db.Refresh("app://b", u"db", g3).whole);

  // Changes beyond what is kept go oldest first: a copy from before them
  // is sent the database whole.
  const size_t half = IndexedDBContext::kChangeLogBytes / 2 / sizeof(char16_t);
  int64_t big[3] = {};
  for (int i = 0; i < 3; ++i) {
    IndexedDBContext::Changes large = Puts(1, {u"b" + std::u16string(1, u'0' + i)});
    large.values[0].assign(half, u'x');
    ASSERT_TRUE(db.Commit("app://a", u"db", large, &before, &big[i]));
  }
  EXPECT_TRUE(db.Refresh("app://a", u"db", g3).whole);
  // Only the third commit is missing here and it is still in the log, so b2 is sent alone. From g3
  // all three would be needed.
  r = db.Refresh("app://a", u"db", big[1]);
  EXPECT_FALSE(r.whole);
  EXPECT_EQ(r.keys, std::vector<std::u16string>{u"b2"});

  // Deleted, or cleared by the session: every copy is sent the news whole.
  ASSERT_TRUE(db.Delete("app://a", u"db"));
  r = db.Refresh("app://a", u"db", big[2]);
  EXPECT_TRUE(r.whole);
  EXPECT_FALSE(r.database.found);
  ASSERT_TRUE(db.Commit("app://a", u"db", upgrade, &before, &g1));
  db.ClearData({"app://a"}, false);
  EXPECT_TRUE(db.Refresh("app://a", u"db", g1).whole);
}

TEST_F(IndexedDBContextTest, ADamagedFileIsSetAsideAndTheStoreStartsAnew) {
  {
    // The stream closes with this scope, so the bytes are in the file before the store opens it.
    std::ofstream out(File().value(), std::ios::binary);
    out << "not a database at all, but long enough to look like a header..........";
  }
  auto db = Make();
  ASSERT_TRUE(db->Commit("app://a", u"db", Puts(1, {u"1"})));
  // The unreadable file is kept under its name plus the suffix, while the new store takes over the
  // original path.
  EXPECT_TRUE(std::filesystem::exists(File().value() + std::string(kDamagedStorageSuffix)));
  EXPECT_EQ(Keys(db.get(), "app://a"), std::vector<std::u16string>{u"1"});
}

}  // namespace
}  // namespace platform::content
