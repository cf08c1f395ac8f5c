/*
 * Runs the file functions against real files, folders and links, then checks the result on disk
 * through other functions of the same library or plain system calls. Fixture tests work in a
 * temporary folder of their own, which goes away with the fixture object, and the enumerator
 * fixture first fills that folder with a fixed tree. The ScopedTempDir tests use no fixture,
 * because the owner's lifetime is what they examine. Some tests change the umask, TMPDIR or the
 * working folder, which belong to the whole process, so tests must not share a process in
 * parallel.
 */
#include "platform/base/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/base/environment.h"
#include "platform/base/scoped_temp_dir.h"

namespace platform::base {
namespace {

// The helpers resolve names inside temp_, so tests can reuse short names such as "f" without
// meeting each other's files.
class FileUtilTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so no test goes on without
  // its folder.
  void SetUp() override { ASSERT_TRUE(temp_.CreateUniqueTempDir()); }

  // The name must be relative, since Append ends the process on an absolute one.
  FilePath Path(std::string_view name) const { return temp_.GetPath().Append(name); }

  // ASSERT macros need a function returning void, so a failed read is recorded with EXPECT and the
  // caller still gets a string to compare.
  std::string Read(const FilePath& path) {
    std::string contents;
    EXPECT_TRUE(ReadFileToString(path, &contents)) << path;
    return contents;
  }

  // Lists one level only. Names starting with a dot are included, so comparing the whole set also
  // exposes a forgotten temporary file; the set makes listing order irrelevant.
  std::set<std::string> Names(const FilePath& dir) {
    std::set<std::string> names;
    FileEnumerator e(dir, false, FileEnumerator::FILES | FileEnumerator::DIRECTORIES);
    for (FilePath p = e.Next(); !p.empty(); p = e.Next()) names.insert(p.BaseName().value());
    return names;
  }

  // The mask drops the file type and keeps the permissions with the set-id and sticky bits. stat
  // follows links, so for a link this is the target's mode.
  static mode_t Mode(const FilePath& path) {
    struct stat st;
    EXPECT_EQ(stat(path.value().c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  }

  ScopedTempDir temp_;
};

TEST_F(FileUtilTest, WritesAndReadsBinaryData) {
  // The explicit length keeps the bytes after the NUL; otherwise the string would be just "a".
  const std::string data("a\0b\xff\n", 5);
  FilePath file = Path("data");
  ASSERT_TRUE(WriteFile(file, data));
  EXPECT_EQ(Read(file), data);
  EXPECT_EQ(GetFileSize(file), 5);
  EXPECT_EQ(ReadFileToBytes(file), std::vector<uint8_t>(data.begin(), data.end()));

  // Writing again truncates.
  ASSERT_TRUE(WriteFile(file, std::string_view("xy")));
  EXPECT_EQ(Read(file), "xy");

  ASSERT_TRUE(AppendToFile(file, std::string_view("z")));
  // Appending creates the file when it does not exist.
  ASSERT_TRUE(AppendToFile(Path("new"), std::string_view("n")));
  EXPECT_EQ(Read(file), "xyz");
  EXPECT_EQ(Read(Path("new")), "n");

  char small[2];
  // The span's size caps the read and the result is the number of bytes delivered: 2 of the 3 for
  // the small buffer, and 3 for the large one, whose remaining bytes must not be used.
  EXPECT_EQ(ReadFile(file, std::span<char>(small)), 2u);
  EXPECT_EQ(std::string(small, 2), "xy");
  char large[16];
  EXPECT_EQ(ReadFile(file, std::span<char>(large)), 3u);
}

TEST_F(FileUtilTest, ReadsLargeFilesAndFilesOfUnknownSize) {
  // 307207 bytes, which is not a multiple of 4096, so the last piece is a short one. The letters
  // set at every 4096th byte ('a' at 0, 'o' at 4096, 'c' at 8192) make a lost or swapped block
  // visible in the comparison.
  std::string big(300 * 1024 + 7, 'x');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(WriteFile(Path("big"), big));
  EXPECT_EQ(Read(Path("big")), big);
  // /proc files report size 0 but have content.
  std::string status = Read(FilePath("/proc/self/status"));
  EXPECT_NE(status.find("Pid:"), std::string::npos);
}

TEST_F(FileUtilTest, ReadLimitsSize) {
  ASSERT_TRUE(WriteFile(Path("f"), std::string_view("12345")));
  std::string contents;
  // The limit is inclusive: five bytes pass with 5. With 4 the call fails but still hands over the
  // first four bytes, so a false result does not mean an empty string.
  EXPECT_TRUE(ReadFileToStringWithMaxSize(Path("f"), &contents, 5));
  EXPECT_EQ(contents, "12345");
  EXPECT_FALSE(ReadFileToStringWithMaxSize(Path("f"), &contents, 4));
  EXPECT_EQ(contents, "1234");
  // With a null output the call only tells whether the file can be read within the limit.
  EXPECT_FALSE(ReadFileToStringWithMaxSize(Path("f"), nullptr, 0));
  EXPECT_TRUE(ReadFileToStringWithMaxSize(Path("f"), nullptr, 100));
}

TEST_F(FileUtilTest, ReportsReadAndWriteErrors) {
  // The old text shows that a failed read clears the output and does not leave earlier data in it.
  std::string contents = "stale";
  EXPECT_FALSE(ReadFileToString(Path("missing"), &contents));
  EXPECT_EQ(GetLastFileError(), ENOENT);
  EXPECT_EQ(contents, "");
  EXPECT_FALSE(ReadFileToString(temp_.GetPath(), &contents));
  // On Linux a folder can be opened for reading and it is read() that reports EISDIR, so an error
  // after a successful open has to reach the caller as well.
  EXPECT_EQ(GetLastFileError(), EISDIR);
  EXPECT_FALSE(WriteFile(Path("no/such/dir/f"), std::string_view("x")));
  EXPECT_EQ(GetLastFileError(), ENOENT);
  EXPECT_FALSE(GetFileSize(Path("missing")).has_value());
  char buffer[4];
  EXPECT_FALSE(ReadFile(Path("missing"), std::span<char>(buffer)).has_value());
}

TEST_F(FileUtilTest, AtomicWriteReplacesContentAndKeepsMode) {
  FilePath file = Path("settings.json");
  ASSERT_TRUE(WriteFileAtomically(file, std::string_view("first")));
  EXPECT_EQ(Read(file), "first");
  // The replacement is a new file renamed over the old one, so the mode has to be carried over
  // explicitly or 0640 would be lost.
  ASSERT_EQ(chmod(file.value().c_str(), 0640), 0);
  ASSERT_TRUE(WriteFileAtomically(file, std::string_view("second")));
  EXPECT_EQ(Read(file), "second");
  EXPECT_EQ(Mode(file), 0640u);
  // Nothing else is left in the folder: the temporary file became the target.
  EXPECT_EQ(Names(temp_.GetPath()), std::set<std::string>{"settings.json"});
}

// What is created gets the mode asked for (less the umask); what exists
// keeps its own.
TEST_F(FileUtilTest, CreatesWithTheModeAskedForAndLeavesExistingModes) {
  // Fixed here so that the modes expected below do not depend on the umask of the shell that
  // started the tests.
  const mode_t saved = umask(022);
  FilePath existing = Path("existing");
  ASSERT_TRUE(CreateDirectory(existing));
  EXPECT_EQ(Mode(existing), 0755u);
  FilePath deep = existing.Append("a/b");
  // The private mode applies to each folder this call makes, "a" as well as "b", and not to the
  // parent that was there before.
  ASSERT_TRUE(CreateDirectory(deep, kPrivateDirectoryMode));
  EXPECT_EQ(Mode(existing), 0755u);
  EXPECT_EQ(Mode(existing.Append("a")), 0700u);
  EXPECT_EQ(Mode(deep), 0700u);

  FilePath file = deep.Append("state");
  ASSERT_TRUE(WriteFileAtomically(file, std::string_view("one"), kPrivateFileMode));
  EXPECT_EQ(Mode(file), 0600u);
  ASSERT_EQ(chmod(file.value().c_str(), 0644), 0);
  // The private mode is passed again, but the file exists by now, so its 0644 wins.
  ASSERT_TRUE(WriteFileAtomically(file, std::string_view("two"), kPrivateFileMode));
  EXPECT_EQ(Mode(file), 0644u);
  EXPECT_EQ(Read(file), "two");
  umask(saved);
}

TEST_F(FileUtilTest, FailedAtomicWriteLeavesOldStateAndNoTemporary) {
  // The target is a non-empty folder: the final rename fails after the data
  // has been written, which is the path that must clean up after itself.
  FilePath target = Path("target");
  ASSERT_TRUE(CreateDirectory(target));
  ASSERT_TRUE(WriteFile(target.Append("keep"), std::string_view("old")));
  EXPECT_FALSE(WriteFileAtomically(target, std::string_view("new")));
  // Cleaning up takes further system calls after the failed rename; the caller must still find an
  // error recorded.
  EXPECT_NE(GetLastFileError(), 0);
  EXPECT_TRUE(DirectoryExists(target));
  EXPECT_EQ(Read(target.Append("keep")), "old");
  EXPECT_EQ(Names(temp_.GetPath()), std::set<std::string>{"target"});

  // The folder is missing: nothing can be created.
  EXPECT_FALSE(WriteFileAtomically(Path("missing/f"), std::string_view("new")));
  EXPECT_FALSE(PathExists(Path("missing")));
  // The root is a folder, so it cannot be replaced by a file either.
  EXPECT_FALSE(WriteFileAtomically(FilePath("/"), std::string_view("x")));
}

TEST_F(FileUtilTest, CreatesAndDeletesFolders) {
  FilePath deep = Path("a/b/c");
  ASSERT_TRUE(CreateDirectory(deep));
  EXPECT_TRUE(DirectoryExists(deep));
  // An existing folder counts as success, whereas an existing file in the same place is a failure
  // with ENOTDIR.
  EXPECT_TRUE(CreateDirectory(deep));  // existing is fine
  EXPECT_TRUE(IsDirectoryEmpty(deep));

  ASSERT_TRUE(WriteFile(Path("file"), std::string_view("x")));
  EXPECT_FALSE(CreateDirectory(Path("file")));
  EXPECT_EQ(GetLastFileError(), ENOTDIR);
  EXPECT_FALSE(CreateDirectory(Path("file/sub")));
  EXPECT_FALSE(DirectoryExists(Path("file")));
  EXPECT_TRUE(PathExists(Path("file")));

  // DeleteFile also removes folders, but only empty ones. A missing path counts as deleted, so
  // repeating the call succeeds.
  EXPECT_FALSE(DeleteFile(Path("a")));  // not empty
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(DeleteFile(deep));
  EXPECT_FALSE(PathExists(deep));
  EXPECT_TRUE(DeleteFile(deep));  // already gone
  EXPECT_TRUE(DeleteFile(Path("file")));
  EXPECT_FALSE(PathExists(Path("file")));
}

TEST_F(FileUtilTest, RecursiveDeleteDoesNotFollowLinks) {
  FilePath outside = Path("outside");
  ASSERT_TRUE(CreateDirectory(outside));
  ASSERT_TRUE(WriteFile(outside.Append("precious"), std::string_view("x")));
  FilePath tree = Path("tree");
  ASSERT_TRUE(CreateDirectory(tree.Append("sub/deeper")));
  ASSERT_TRUE(WriteFile(tree.Append("sub/deeper/f"), std::string_view("x")));
  // Following this link would empty a folder outside the tree, so the link itself must be removed.
  ASSERT_TRUE(CreateSymbolicLink(outside, tree.Append("sub/link")));
  // A check that follows links would take this entry for missing and skip it, and then its parent
  // could not be removed.
  ASSERT_TRUE(CreateSymbolicLink(Path("nowhere"), tree.Append("dangling")));

  EXPECT_TRUE(DeletePathRecursively(tree));
  EXPECT_FALSE(PathExists(tree));
  EXPECT_TRUE(PathExists(outside.Append("precious")));
  EXPECT_TRUE(DeletePathRecursively(tree));  // already gone

  // A link to a folder is removed as a link.
  ASSERT_TRUE(CreateSymbolicLink(outside, Path("link")));
  EXPECT_TRUE(DeletePathRecursively(Path("link")));
  // Asks about the link itself, since its target is meant to survive.
  EXPECT_FALSE(IsLink(Path("link")));
  EXPECT_TRUE(PathExists(outside.Append("precious")));
}

TEST_F(FileUtilTest, CopiesFilesWithoutDestroyingTheSource) {
  FilePath from = Path("from");
  ASSERT_TRUE(WriteFile(from, std::string_view("content")));
  // The copy must take over the mode too; 0700 has the execute bit, which newly written files
  // normally lack.
  ASSERT_EQ(chmod(from.value().c_str(), 0700), 0);
  ASSERT_TRUE(CopyFile(from, Path("to")));
  EXPECT_EQ(Read(Path("to")), "content");
  EXPECT_EQ(Mode(Path("to")), 0700u);

  ASSERT_TRUE(WriteFile(Path("longer"), std::string_view("much longer content")));
  // The old content has to be cut off first. Writing 7 bytes over these 19 without truncation
  // would leave "contentnger content".
  ASSERT_TRUE(CopyFile(from, Path("longer")));
  EXPECT_EQ(Read(Path("longer")), "content");

  // Onto itself, also through a link: refused, and the data survives.
  EXPECT_FALSE(CopyFile(from, from));
  ASSERT_TRUE(CreateSymbolicLink(from, Path("alias")));
  // The two paths differ as text but name the same file. Opening the alias with truncation would
  // empty the source before it was read, so comparing path strings is not enough.
  EXPECT_FALSE(CopyFile(from, Path("alias")));
  EXPECT_EQ(Read(from), "content");

  EXPECT_FALSE(CopyFile(Path("missing"), Path("x")));
  // A missing source must not leave an empty target behind.
  EXPECT_FALSE(PathExists(Path("x")));
  EXPECT_FALSE(CopyFile(temp_.GetPath(), Path("x")));
}

TEST_F(FileUtilTest, CopiesFolders) {
  FilePath from = Path("from");
  ASSERT_TRUE(CreateDirectory(from.Append("sub")));
  ASSERT_TRUE(WriteFile(from.Append("top"), std::string_view("1")));
  ASSERT_TRUE(WriteFile(from.Append("sub/inner"), std::string_view("2")));
  // The target is relative to the link's own folder. Copied as a link with its text unchanged, it
  // therefore points to the "top" next to it in the copy.
  ASSERT_TRUE(CreateSymbolicLink(FilePath("top"), from.Append("link")));

  ASSERT_TRUE(CopyDirectory(from, Path("deep"), true));
  EXPECT_EQ(Read(Path("deep/top")), "1");
  EXPECT_EQ(Read(Path("deep/sub/inner")), "2");
  FilePath target;
  ASSERT_TRUE(ReadSymbolicLink(Path("deep/link"), &target));
  EXPECT_EQ(target.value(), "top");

  // Without recursion the files at the top are copied and subfolders are left out altogether.
  ASSERT_TRUE(CopyDirectory(from, Path("shallow"), false));
  EXPECT_EQ(Read(Path("shallow/top")), "1");
  EXPECT_FALSE(PathExists(Path("shallow/sub")));

  // Into itself would never end.
  EXPECT_FALSE(CopyDirectory(from, from.Append("sub/copy"), true));
  // A refused copy leaves no partly made folder inside the source.
  EXPECT_FALSE(PathExists(from.Append("sub/copy")));
  EXPECT_FALSE(CopyDirectory(from, from, true));
}

TEST_F(FileUtilTest, MovesFilesAndFolders) {
  ASSERT_TRUE(WriteFile(Path("a"), std::string_view("A")));
  ASSERT_TRUE(WriteFile(Path("b"), std::string_view("B")));
  // An existing target file is replaced without an error, as rename() does.
  ASSERT_TRUE(Move(Path("a"), Path("b")));
  EXPECT_FALSE(PathExists(Path("a")));
  EXPECT_EQ(Read(Path("b")), "A");

  ASSERT_TRUE(CreateDirectory(Path("dir/sub")));
  ASSERT_TRUE(Move(Path("dir"), Path("moved")));
  EXPECT_TRUE(DirectoryExists(Path("moved/sub")));
  EXPECT_FALSE(Move(Path("missing"), Path("x")));
  EXPECT_EQ(GetLastFileError(), ENOENT);
}

TEST_F(FileUtilTest, MovesAcrossFileSystems) {
  FilePath shm("/dev/shm");
  struct stat a, b;
  // Differing device numbers mean that rename() cannot do the move and fails with EXDEV, so Move
  // has to copy and then delete. On a single device that path would not be reached, hence the
  // skip.
  if (stat(shm.value().c_str(), &a) != 0 || stat(temp_.GetPath().value().c_str(), &b) != 0 ||
      a.st_dev == b.st_dev) {
    GTEST_SKIP() << "no second file system to move to";
  }
  // The second folder has an owner too, so it is removed even when an ASSERT leaves the test
  // early.
  ScopedTempDir other;
  ASSERT_TRUE(other.CreateUniqueTempDirUnderPath(shm));

  ASSERT_TRUE(WriteFile(Path("f"), std::string_view("data")));
  // An unusual mode, so that a default mode on the new file cannot match by chance.
  ASSERT_EQ(chmod(Path("f").value().c_str(), 0604), 0);
  ASSERT_TRUE(WriteFile(other.GetPath().Append("f"), std::string_view("old")));
  ASSERT_TRUE(Move(Path("f"), other.GetPath().Append("f")));
  EXPECT_FALSE(PathExists(Path("f")));
  EXPECT_EQ(Read(other.GetPath().Append("f")), "data");
  EXPECT_EQ(Mode(other.GetPath().Append("f")), 0604u);

  ASSERT_TRUE(CreateDirectory(Path("d/sub")));
  ASSERT_TRUE(WriteFile(Path("d/sub/g"), std::string_view("x")));
  ASSERT_TRUE(Move(Path("d"), other.GetPath().Append("d")));
  EXPECT_FALSE(PathExists(Path("d")));
  EXPECT_EQ(Read(other.GetPath().Append("d/sub/g")), "x");
  // Just the two moved entries, so the copying left no temporary names at the destination.
  EXPECT_EQ(Names(other.GetPath()), (std::set<std::string>{"d", "f"}));
}

TEST_F(FileUtilTest, ReportsFileInfo) {
  ASSERT_TRUE(WriteFile(Path("f"), std::string_view("12345")));
  // The 250 microseconds show that times are set and read back with more than whole-second
  // precision.
  auto when = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)) +
              std::chrono::microseconds(250);
  ASSERT_TRUE(TouchFile(Path("f"), when, when));
  ASSERT_TRUE(CreateSymbolicLink(Path("f"), Path("link")));

  FileInfo info;
  // Size, type and time come from the file the link points to, while is_symbolic_link describes
  // the path that was passed in.
  ASSERT_TRUE(GetFileInfo(Path("link"), &info));
  EXPECT_EQ(info.size, 5);
  EXPECT_FALSE(info.is_directory);
  EXPECT_TRUE(info.is_symbolic_link);
  EXPECT_EQ(info.last_modified, when);
  ASSERT_TRUE(GetFileInfo(temp_.GetPath(), &info));
  EXPECT_TRUE(info.is_directory);
  EXPECT_FALSE(info.is_symbolic_link);
  EXPECT_FALSE(GetFileInfo(Path("missing"), &info));
}

TEST_F(FileUtilTest, ResolvesAbsolutePaths) {
  ASSERT_TRUE(CreateDirectory(Path("a/b")));
  ASSERT_TRUE(CreateSymbolicLink(Path("a/b"), Path("l")));
  // Dots, ".." and links are all resolved. The comparison relies on the temporary folder's own
  // path containing no link, as that would be resolved too.
  EXPECT_EQ(MakeAbsoluteFilePath(Path("a/b/../b/./")), Path("a/b"));
  EXPECT_EQ(MakeAbsoluteFilePath(Path("l")), Path("a/b"));
  EXPECT_TRUE(MakeAbsoluteFilePath(Path("missing")).empty());
  // An empty path stays empty and is not taken as the current folder.
  EXPECT_TRUE(MakeAbsoluteFilePath(FilePath()).empty());
}

TEST_F(FileUtilTest, CreatesUniqueTemporaries) {
  FilePath a, b;
  ASSERT_TRUE(CreateTemporaryFileInDir(temp_.GetPath(), &a));
  ASSERT_TRUE(CreateTemporaryFileInDir(temp_.GetPath(), &b));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.DirName(), temp_.GetPath());
  // The file exists already, with no content, which is what reserves the name.
  EXPECT_EQ(GetFileSize(a), 0);

  FilePath c;
  // The caller owns the descriptor and has to close it; -1 reports failure.
  int fd = CreateAndOpenTemporaryFileInDir(temp_.GetPath(), &c);
  ASSERT_GE(fd, 0);
  // No descriptor may leak into the child processes the runtime starts.
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  EXPECT_EQ(write(fd, "xyz", 3), 3);
  close(fd);
  EXPECT_EQ(Read(c), "xyz");

  FilePath d1, d2;
  // The same prefix is used twice, so the names can differ only in the part the function adds.
  ASSERT_TRUE(CreateTemporaryDirInDir(temp_.GetPath(), "pre.", &d1));
  ASSERT_TRUE(CreateTemporaryDirInDir(temp_.GetPath(), "pre.", &d2));
  EXPECT_NE(d1, d2);
  EXPECT_TRUE(d1.BaseName().value().starts_with("pre."));
  EXPECT_TRUE(DirectoryExists(d1));
  EXPECT_EQ(Mode(d1), 0700u);

  EXPECT_FALSE(CreateTemporaryFileInDir(Path("missing"), &a));
  EXPECT_EQ(CreateAndOpenTemporaryFileInDir(Path("missing"), &a), -1);
}

TEST_F(FileUtilTest, TempDirFollowsTMPDIR) {
  FilePath dir;
  {
    // The added separator must be stripped again: paths compare byte by byte, so "x/" would not
    // equal "x".
    ScopedEnvVarOverride tmpdir("TMPDIR", temp_.GetPath().value() + "/");
    ASSERT_TRUE(GetTempDir(&dir));
    EXPECT_EQ(dir, temp_.GetPath());
    FilePath file, sub;
    ASSERT_TRUE(CreateTemporaryFile(&file));
    EXPECT_EQ(file.DirName(), temp_.GetPath());
    ASSERT_TRUE(CreateNewTempDirectory("", &sub));
    EXPECT_EQ(sub.DirName(), temp_.GetPath());
  }
  // An empty TMPDIR is treated like an unset one; used as it stands, it would yield an empty path.
  for (std::optional<std::string_view> value : {std::optional<std::string_view>(""),
                                                std::optional<std::string_view>()}) {
    ScopedEnvVarOverride tmpdir("TMPDIR", value);
    ASSERT_TRUE(GetTempDir(&dir));
    EXPECT_EQ(dir.value(), "/tmp");
  }
}

TEST_F(FileUtilTest, ChangesTheWorkingFolder) {
  // The working folder is shared by the whole process. After the switch only EXPECT is used until
  // the original is restored, so a failed check cannot return early and leave later tests in a
  // folder that gets deleted.
  FilePath original;
  ASSERT_TRUE(GetCurrentDirectory(&original));
  ASSERT_TRUE(SetCurrentDirectory(temp_.GetPath()));
  FilePath now;
  EXPECT_TRUE(GetCurrentDirectory(&now));
  EXPECT_TRUE(WriteFile(FilePath("relative"), std::string_view("r")));
  ASSERT_TRUE(SetCurrentDirectory(original));
  EXPECT_EQ(now, temp_.GetPath());
  EXPECT_EQ(Read(Path("relative")), "r");
  EXPECT_FALSE(SetCurrentDirectory(Path("missing")));
}

TEST(FileUtilProcessTest, KnowsTheExecutable) {
  FilePath exe = ExecutablePath();
  EXPECT_TRUE(exe.IsAbsolute());
  // Tied to the name of the test program: renaming the build target breaks this check.
  EXPECT_EQ(exe.BaseName().value(), "base_unittests");
}

// ---- FileEnumerator ---------------------------------------------------------

class FileEnumeratorTest : public FileUtilTest {
 protected:
  // The base must run first because Path needs temp_, and folders come before the files placed in
  // them.
  void SetUp() override {
    FileUtilTest::SetUp();
    for (const char* dir : {"d1/d11", "d2"}) ASSERT_TRUE(CreateDirectory(Path(dir)));
    for (const char* file : {"b.txt", "a.log", ".hidden", "d1/x.txt", "d1/d11/y.txt"}) {
      ASSERT_TRUE(WriteFile(Path(file), std::string_view("12")));
    }
    // A link back up must not make recursion loop.
    ASSERT_TRUE(CreateSymbolicLink(temp_.GetPath(), Path("d2/up")));
  }

  // Gives paths relative to the temporary folder in the order they were found, which the tests
  // compare exactly. It also checks that GetInfo describes the entry Next has just returned.
  std::vector<std::string> List(bool recursive, int types, std::string_view pattern = "") {
    std::vector<std::string> found;
    FileEnumerator e(temp_.GetPath(), recursive, types, pattern);
    for (FilePath p = e.Next(); !p.empty(); p = e.Next()) {
      FilePath relative;
      EXPECT_TRUE(temp_.GetPath().AppendRelativePath(p, &relative)) << p;
      EXPECT_EQ(e.GetInfo().path(), p);
      found.push_back(relative.value());
    }
    return found;
  }
};

TEST_F(FileEnumeratorTest, ListsByTypeDepthAndPattern) {
  using List_ = std::vector<std::string>;
  const int kAll = FileEnumerator::FILES | FileEnumerator::DIRECTORIES;
  // Entries of one folder come sorted by name.
  EXPECT_EQ(List(false, kAll), (List_{".hidden", "a.log", "b.txt", "d1", "d2"}));
  EXPECT_EQ(List(false, FileEnumerator::FILES), (List_{".hidden", "a.log", "b.txt"}));
  // Folders are visited breadth first, so "d2/up" comes before anything inside "d1/d11". A link to
  // a folder is listed as a folder but not entered.
  EXPECT_EQ(List(true, FileEnumerator::DIRECTORIES), (List_{"d1", "d2", "d1/d11", "d2/up"}));
  EXPECT_EQ(List(true, kAll),
            (List_{".hidden", "a.log", "b.txt", "d1", "d2", "d1/d11", "d1/x.txt", "d2/up",
                   "d1/d11/y.txt"}));
  // The pattern filters results only; recursion still enters "d1".
  EXPECT_EQ(List(true, FileEnumerator::FILES, "*.txt"),
            (List_{"b.txt", "d1/x.txt", "d1/d11/y.txt"}));
}

TEST_F(FileEnumeratorTest, ReportsEntryInfoAndErrors) {
  // The pattern lets "a.log", "d1" and "d2" through, so the first two results are one file and one
  // folder.
  FileEnumerator e(temp_.GetPath(), false, FileEnumerator::FILES | FileEnumerator::DIRECTORIES,
                   "[ad]*");
  ASSERT_EQ(e.Next().BaseName().value(), "a.log");
  EXPECT_EQ(e.GetInfo().GetName().value(), "a.log");
  EXPECT_EQ(e.GetInfo().GetSize(), 2);
  EXPECT_FALSE(e.GetInfo().IsDirectory());
  ASSERT_EQ(e.Next().BaseName().value(), "d1");
  EXPECT_TRUE(e.GetInfo().IsDirectory());
  EXPECT_EQ(e.GetError(), 0);

  FileEnumerator missing(Path("missing"), true, FileEnumerator::FILES);
  // An empty path also marks the normal end of a listing, so only GetError tells a missing folder
  // from an empty one.
  EXPECT_TRUE(missing.Next().empty());
  EXPECT_EQ(missing.GetError(), ENOENT);
}

// ---- ScopedTempDir ----------------------------------------------------------

TEST(ScopedTempDirTest, RemovesItsFolderWithContent) {
  FilePath path;
  {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.CreateUniqueTempDir());
    // Copied out because the check after the block needs the path once its owner is gone.
    path = dir.GetPath();
    EXPECT_TRUE(path.IsAbsolute());
    ASSERT_TRUE(CreateDirectory(path.Append("sub")));
    ASSERT_TRUE(WriteFile(path.Append("sub/f"), std::string_view("x")));
    EXPECT_FALSE(dir.CreateUniqueTempDir());  // owns one already
    EXPECT_EQ(dir.GetPath(), path);
  }
  EXPECT_FALSE(PathExists(path));
}

TEST(ScopedTempDirTest, TakeDeleteSetAndMove) {
  ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  // Take hands the folder over to the caller: dir is empty afterwards and will not delete it. The
  // folder stays on disk until moved_from adopts it below.
  FilePath kept = dir.Take();
  EXPECT_FALSE(dir.IsValid());
  EXPECT_TRUE(DirectoryExists(kept));

  // Set adopts (and creates) a folder; Delete removes it at once.
  ASSERT_TRUE(dir.Set(kept.Append("adopted")));
  EXPECT_TRUE(DirectoryExists(kept.Append("adopted")));
  EXPECT_TRUE(dir.Delete());
  EXPECT_FALSE(PathExists(kept.Append("adopted")));
  // Nothing is owned any more, so a second Delete reports failure, unlike deleting a missing path.
  EXPECT_FALSE(dir.Delete());

  ScopedTempDir moved_from;
  ASSERT_TRUE(moved_from.Set(kept));
  {
    // Ownership moves along with the path, leaving one owner. The folder goes when moved_to ends,
    // while moved_from is still alive but holds nothing to delete.
    ScopedTempDir moved_to(std::move(moved_from));
    EXPECT_FALSE(moved_from.IsValid());
    EXPECT_EQ(moved_to.GetPath(), kept);
  }
  EXPECT_FALSE(PathExists(kept));
}

}  // namespace
}  // namespace platform::base
