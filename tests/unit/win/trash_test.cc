#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/scoped_temp_dir.h"
#include "platform/win/shell_exec.h"

namespace platform::win {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

// Items on another device than the home trash go to `.Trash-<uid>` at the
// top of their mount, recorded relative to it; with no usable trash there
// the item stays. /dev/shm stands in for a second mount.
TEST(TrashTest, ItemsOnAnotherMountUseItsTopDirectoryTrashOrStay) {
  struct stat shm, tmp;
  const std::string top = "/dev/shm";
  const std::string trash = top + "/.Trash-" + std::to_string(getuid());
  if (stat(top.c_str(), &shm) != 0 || stat("/tmp", &tmp) != 0 || shm.st_dev == tmp.st_dev ||
      access(top.c_str(), W_OK) != 0 || Exists(trash))
    GTEST_SKIP() << "no second writable mount without a trash of ours";
  base::ScopedTempDir home;
  ASSERT_TRUE(home.CreateUniqueTempDir());
  setenv("XDG_DATA_HOME", home.GetPath().value().c_str(), 1);
  char folder_template[] = "/dev/shm/brivanel-trash-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder_template));
  const std::string folder = folder_template;
  const std::string item = folder + "/a b.txt";
  std::ofstream(item) << "data";

  // Something that is not a trash folder in the way: refused, item kept.
  std::ofstream(trash) << "not a folder";
  EXPECT_EQ(MoveToTrash(item), TrashResult::kNoTrash);
  EXPECT_EQ(Read(item), "data");
  unlink(trash.c_str());

  EXPECT_EQ(MoveToTrash(item), TrashResult::kTrashed);
  EXPECT_FALSE(Exists(item));
  EXPECT_EQ(Read(trash + "/files/a b.txt"), "data");
  std::string info = Read(trash + "/info/a b.txt.trashinfo");
  EXPECT_NE(info.find("\nPath=" + folder.substr(top.size() + 1) + "/a%20b.txt\n"),
            std::string::npos)
      << info;
  EXPECT_TRUE(Exists(home.GetPath().value() + "/Trash")) << "home trash made on first use";

  unlink((trash + "/files/a b.txt").c_str());
  unlink((trash + "/info/a b.txt.trashinfo").c_str());
  rmdir((trash + "/files").c_str());
  rmdir((trash + "/info").c_str());
  rmdir(trash.c_str());
  rmdir(folder.c_str());
  unsetenv("XDG_DATA_HOME");
}

// A mount's shared `.Trash` is used only when it is a real folder with the
// sticky bit; then each user has a folder of their own in it. Otherwise,
// and when that folder is not the user's own, `.Trash-<uid>`.
TEST(TrashTest, TopDirectoryTrashIsTheStickySharedFolderOrTheUsersOwn) {
  const std::string uid = std::to_string(getuid());
  struct Case {
    const char* what;
    void (*prepare)(const std::string& top);
    const char* expected;  // under the top directory; empty: none
  } cases[] = {
      {"nothing there", [](const std::string&) {}, "/.Trash-"},
      {"a sticky shared folder",
       [](const std::string& top) {
         mkdir((top + "/.Trash").c_str(), 0700);
         chmod((top + "/.Trash").c_str(), 01777);
       },
       "/.Trash/"},
      {"a shared folder without the sticky bit",
       [](const std::string& top) { mkdir((top + "/.Trash").c_str(), 0777); }, "/.Trash-"},
      {"a link to a sticky folder",
       [](const std::string& top) {
         mkdir((top + "/elsewhere").c_str(), 0700);
         chmod((top + "/elsewhere").c_str(), 01777);
         symlink("elsewhere", (top + "/.Trash").c_str());
       },
       "/.Trash-"},
      {"a link in place of the user's folder",
       [](const std::string& top) {
         mkdir((top + "/.Trash").c_str(), 0700);
         chmod((top + "/.Trash").c_str(), 01777);
         mkdir((top + "/elsewhere").c_str(), 0700);
         symlink("../elsewhere", (top + "/.Trash/" + std::to_string(getuid())).c_str());
       },
       "/.Trash-"},
      {"a file in place of the user's folder",
       [](const std::string& top) {
         std::ofstream(top + "/.Trash-" + std::to_string(getuid())) << "x";
       },
       ""},
  };
  for (const Case& c : cases) {
    base::ScopedTempDir top;
    ASSERT_TRUE(top.CreateUniqueTempDir());
    const std::string root = top.GetPath().value();
    c.prepare(root);
    const std::string trash = GetTopDirectoryTrash(root);
    if (!*c.expected) {
      EXPECT_EQ(trash, "") << c.what;
      continue;
    }
    EXPECT_EQ(trash, root + c.expected + uid) << c.what;
    struct stat info;
    ASSERT_EQ(lstat(trash.c_str(), &info), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.what;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
  }
}

TEST(TrashTest, MissingOrUnnamedItemsAreNotTrashed) {
  for (const char* path : {"", "/nonexistent-brivanel/x", "/tmp/..", "."})
    EXPECT_EQ(MoveToTrash(path), TrashResult::kNoItem) << path;
}

}  // namespace
}  // namespace platform::win
