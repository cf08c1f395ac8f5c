// File-system access: what the block list closes (paths resolved before
// they are compared), which grants a user action gives, and which picker
// folders are forgotten first.
#include "browser/page/file_system_access_permissions.h"

#include <gtest/gtest.h>

#include "browser/page/file_system_access_names.h"
#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/test_task_runner.h"

namespace brivanel {
namespace {

using platform::base::FilePath;
using platform::content::FileSystemAccess;
using platform::content::FileSystemGrantStatus;
using platform::content::FileSystemHandleKind;
using platform::content::FileSystemPathKind;
using platform::content::FileSystemUserAction;

constexpr FileSystemHandleKind kFile = FileSystemHandleKind::kFile;
constexpr FileSystemHandleKind kDir = FileSystemHandleKind::kDirectory;

class BlockListTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    root_ = temp_.GetPath();
    for (const char* dir : {"whole/sub", "below/sub", "entry/sub", "mixed/open/deep", "real",
                            "outside"})
      ASSERT_TRUE(platform::base::CreateDirectory(root_.Append(dir)));
    ASSERT_TRUE(platform::base::CreateSymbolicLink(root_.Append("whole"),
                                                   root_.Append("outside/into-whole")));
    ASSERT_TRUE(platform::base::CreateSymbolicLink(root_.Append("real"), root_.Append("row-link")));
    ASSERT_TRUE(platform::base::CreateSymbolicLink(root_.Append("loop-b"), root_.Append("loop-a")));
    ASSERT_TRUE(platform::base::CreateSymbolicLink(root_.Append("loop-a"), root_.Append("loop-b")));
  }

  std::string P(const char* relative) const {
    return relative[0] == '/' ? relative : root_.Append(relative).value();
  }

  std::vector<BlockRow> Rows() const {
    const std::string whole = P("whole"), below = P("below"), entry = P("entry"),
                      mixed = P("mixed"), open = P("mixed/open"), link = P("row-link");
    const BlockListEntry table[] = {
        {kNoBasePathKey, whole.c_str(), BlockKind::kWholeTree},
        {kNoBasePathKey, below.c_str(), BlockKind::kDirectoriesBelow},
        {kNoBasePathKey, entry.c_str(), BlockKind::kEntryOnly},
        {kNoBasePathKey, mixed.c_str(), BlockKind::kWholeTree},
        {kNoBasePathKey, open.c_str(), BlockKind::kEntryOnly},
        // A row that is itself a link closes what it leads to.
        {kNoBasePathKey, link.c_str(), BlockKind::kWholeTree},
        // A folder the path service cannot name: left out.
        {987654, "anything", BlockKind::kWholeTree},
    };
    return BuildBlockRows({}, table);
  }

  platform::base::ScopedTempDir temp_;
  FilePath root_;
};

TEST_F(BlockListTest, KindsNearestRowAndResolution) {
  struct Case {
    const char* path;
    FileSystemHandleKind kind;
    bool blocked;
  } cases[] = {
      // Equal to a row, or a parent of one.
      {"whole", kDir, true},
      {"", kDir, true},
      {"/", kDir, true},
      // Below a whole tree: everything.
      {"whole/a.txt", kFile, true},
      {"whole/sub", kDir, true},
      // Below "directories below": files at any depth, no folders.
      {"below/a.txt", kFile, false},
      {"below/sub/a.txt", kFile, false},
      {"below/sub", kDir, true},
      // Below an entry-only row: free.
      {"entry/a.txt", kFile, false},
      {"entry/sub", kDir, false},
      // The nearer row decides: an entry-only row inside a whole tree.
      {"mixed/open/a.txt", kFile, false},
      {"mixed/open/deep", kDir, false},
      {"mixed/other.txt", kFile, true},
      // Components, not texts: "wholesale" is not below "whole".
      {"wholesale/a.txt", kFile, false},
      // Through a link, "..", a missing name, or a row that is a link.
      {"outside/into-whole/a.txt", kFile, true},
      {"outside/into-whole", kDir, true},
      {"outside/../whole/x", kFile, true},
      {"outside/missing/../../whole/new.txt", kFile, true},
      {"outside/missing/deeper/new.txt", kFile, false},
      {"outside/./a.txt", kFile, false},
      {"real/a.txt", kFile, true},
      // Unresolvable: blocked.
      {"loop-a/x", kFile, true},
      {"relative/a.txt", kFile, true},
  };
  const std::vector<BlockRow> rows = Rows();
  for (const Case& c : cases) {
    FilePath path(c.path[0] == '/' || std::string_view(c.path).starts_with("relative")
                      ? std::string(c.path)
                      : P(c.path));
    if (c.path[0] == '\0') path = root_;
    EXPECT_EQ(ShouldBlockPath(path, c.kind, rows), c.blocked) << c.path;
  }
}

TEST_F(BlockListTest, ExtraRowsComeFirstAndEqualPathsTakeTheFirst) {
  const std::string entry = P("entry");
  const BlockListEntry table[] = {{kNoBasePathKey, entry.c_str(), BlockKind::kEntryOnly}};
  // The session folder's parent, as the extra row, closes the whole tree.
  std::vector<BlockRow> rows = BuildBlockRows({{root_.Append("entry"), BlockKind::kWholeTree}},
                                              table);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(ShouldBlockPath(root_.Append("entry/a.txt"), kFile, rows));
  rows = BuildBlockRows({}, table);
  EXPECT_FALSE(ShouldBlockPath(root_.Append("entry/a.txt"), kFile, rows));
}

TEST(FileSystemBlockListTableTest, RowsOfThisSystem) {
  // Every row of the table names a folder on this machine.
  std::vector<BlockRow> rows = BuildBlockRows({}, kFileSystemBlockList);
  EXPECT_EQ(rows.size(), kFileSystemBlockList.size());
  const std::vector<BlockRow> all = rows;
  struct Case {
    const char* path;
    FileSystemHandleKind kind;
    bool blocked;
  } cases[] = {
      {"/etc/passwd", kFile, true},
      {"/proc/self/mem", kFile, true},
      {"/sys", kDir, true},
      {"/dev/sda", kFile, true},
      {"/usr/share", kDir, true},
      {"/usr/share/common-licenses/GPL-3", kFile, false},
      {"/", kDir, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShouldBlockPath(FilePath(c.path), c.kind, all), c.blocked) << c.path;
}

TEST(FileSystemAccessPermissionsTest, GrantsByUserAction) {
  platform::base::ManualClock clock;
  FileSystemAccessPermissions permissions(nullptr, &clock);
  const std::string origin = "https://a.test";
  using A = FileSystemUserAction;
  struct Case {
    FileSystemAccess access;
    FileSystemHandleKind kind;
    A action;
    FileSystemGrantStatus status;
  } cases[] = {
      {FileSystemAccess::kRead, kFile, A::kOpen, FileSystemGrantStatus::kGranted},
      {FileSystemAccess::kRead, kFile, A::kSave, FileSystemGrantStatus::kGranted},
      {FileSystemAccess::kRead, kDir, A::kOpen, FileSystemGrantStatus::kAsk},
      {FileSystemAccess::kRead, kDir, A::kDragAndDrop, FileSystemGrantStatus::kGranted},
      {FileSystemAccess::kRead, kFile, A::kLoadFromStorage, FileSystemGrantStatus::kAsk},
      {FileSystemAccess::kRead, kFile, A::kNone, FileSystemGrantStatus::kAsk},
      {FileSystemAccess::kWrite, kFile, A::kSave, FileSystemGrantStatus::kGranted},
      {FileSystemAccess::kWrite, kFile, A::kOpen, FileSystemGrantStatus::kAsk},
      {FileSystemAccess::kWrite, kDir, A::kDragAndDrop, FileSystemGrantStatus::kAsk},
  };
  int n = 0;
  for (const Case& c : cases) {
    FilePath path("/data/case" + std::to_string(n++));
    auto grant = c.access == FileSystemAccess::kRead
                     ? permissions.GetReadPermissionGrant(origin, path, c.kind, c.action)
                     : permissions.GetWritePermissionGrant(origin, path, c.kind, c.action);
    EXPECT_EQ(grant->GetStatus(), c.status) << n;
  }
}

TEST(FileSystemAccessPermissionsTest, GrantsLiveWithTheirHoldersOnly) {
  platform::base::ManualClock clock;
  auto permissions = std::make_unique<FileSystemAccessPermissions>(nullptr, &clock);
  const std::string origin = "https://a.test";
  const FilePath folder("/data/folder");
  auto held = permissions->GetReadPermissionGrant(origin, folder, kDir, FileSystemUserAction::kDragAndDrop);
  // The same grant while held; a granted folder grants what is below it,
  // but not to another origin, and the root never counts.
  EXPECT_EQ(permissions->GetReadPermissionGrant(origin, folder, kDir, FileSystemUserAction::kNone),
            held);
  EXPECT_TRUE(permissions->AncestorHasGrantedAccess(origin, folder.Append("x/y"), FileSystemAccess::kRead));
  EXPECT_FALSE(permissions->AncestorHasGrantedAccess(origin, folder, FileSystemAccess::kRead));
  EXPECT_FALSE(permissions->AncestorHasGrantedAccess("https://b.test", folder.Append("x"),
                                                     FileSystemAccess::kRead));
  EXPECT_FALSE(permissions->AncestorHasGrantedAccess(origin, folder.Append("x"), FileSystemAccess::kWrite));
  // Released: forgotten; asked again it starts over.
  held.reset();
  EXPECT_EQ(permissions->GetReadPermissionGrant(origin, folder, kDir, FileSystemUserAction::kNone)
                ->GetStatus(),
            FileSystemGrantStatus::kAsk);
  // A grant outliving its context: nothing to ask, nothing touched.
  auto outliving = permissions->GetReadPermissionGrant(origin, folder, kDir, FileSystemUserAction::kNone);
  permissions.reset();
  platform::content::FileSystemRequestOutcome outcome{};
  outliving->RequestPermission({1, 1}, platform::content::UserActivationRequirement::kNotRequired,
                               platform::base::BindOnce(
                                   [](platform::content::FileSystemRequestOutcome* out,
                                      platform::content::FileSystemRequestOutcome o) { *out = o; },
                                   &outcome));
  EXPECT_EQ(outcome, platform::content::FileSystemRequestOutcome::kNoRequestMade);
}

TEST(FileSystemAccessPermissionsTest, PickerFoldersOldestFirstThenByKey) {
  platform::base::ManualClock clock;
  FileSystemAccessPermissions permissions(nullptr, &clock);
  const std::string origin = "https://a.test";
  permissions.SetLastPickedDirectory(origin, "", FilePath("/default"), FileSystemPathKind::kLocal);
  // Equal times: the key decides.
  for (int i = 0; i < 32; ++i) {
    const std::string id = "k" + std::string(i < 10 ? "0" : "") + std::to_string(i);
    permissions.SetLastPickedDirectory(origin, id, FilePath("/" + id), FileSystemPathKind::kLocal);
  }
  clock.Advance(platform::base::Seconds(1));
  // Stored again later: no longer among the oldest.
  permissions.SetLastPickedDirectory(origin, "k00", FilePath("/again"), FileSystemPathKind::kExternal);
  permissions.SetLastPickedDirectory(origin, "new", FilePath("/new"), FileSystemPathKind::kLocal);
  EXPECT_EQ(permissions.GetLastPickedDirectory(origin, "k01").path, FilePath());
  EXPECT_EQ(permissions.GetLastPickedDirectory(origin, "k00").path, FilePath("/again"));
  EXPECT_EQ(permissions.GetLastPickedDirectory(origin, "k00").kind, FileSystemPathKind::kExternal);
  EXPECT_EQ(permissions.GetLastPickedDirectory(origin, "k02").path, FilePath("/k02"));
  EXPECT_EQ(permissions.GetLastPickedDirectory(origin, "").path, FilePath("/default"));
  EXPECT_EQ(permissions.GetLastPickedDirectory(origin, "new").path, FilePath("/new"));
  EXPECT_EQ(LastPickedDirectoryKey(""), kDefaultPickerIdKey);
  // An id that spells the default key is still a picker id of its own.
  EXPECT_NE(LastPickedDirectoryKey(std::string(kDefaultPickerIdKey)), kDefaultPickerIdKey);
}

}  // namespace
}  // namespace brivanel
