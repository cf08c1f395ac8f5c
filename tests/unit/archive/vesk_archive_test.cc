/*
 * Runs the reader and its cache against a small tree packed by the archive tool, and against
 * hand-made images that must be refused. SetUp builds the tree and packs it, leaving the result in
 * archive_path_, and the tests then look entries up by inner path, read or copy them out, or go
 * through the path-based cache functions. An archive has to pass Init before it answers lookups.
 * Expected contents repeat the literals given to WriteTree, so changing that tree means changing
 * the tests that name its entries.
 */
#include "common/archive/vesk_archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/archive/names.h"
#include "common/archive/vesk_cache.h"
#include "platform/base/file_util.h"
#include "tests/unit/archive/archive_test_util.h"

namespace brivanel {
namespace {

using platform::base::FilePath;

// Each test gets its own temporary folder and a freshly packed archive, so copies, links and
// folders made by one test are not seen by the next.
class VeskArchiveTest : public test::ArchiveTest {
 protected:
  // The base SetUp must run first, because it creates the temporary folder that Path() builds on.
  // The two links are relative to the folder that holds them: "a.js" inside lib stands for
  // lib/a.js, and "native/x64" at the top makes arch/real.node another name for
  // native/x64/real.node.
  void SetUp() override {
    ArchiveTest::SetUp();
    WriteTree("app", {{"package.json", R"({"main":"main.js"})"},
                      {"main.js", "require('./lib/a')"},
                      {"lib/a.js", "module.exports = 1"},
                      {"lib/empty", ""},
                      {"lib/addon.node", "ELF"},
                      {"native/x64/real.node", "native bytes"},
                      {"noext", "plain"}});
    ASSERT_TRUE(platform::base::CreateDirectory(Path("app/emptydir")));
    ASSERT_TRUE(platform::base::CreateSymbolicLink(FilePath("native/x64"), Path("app/arch")));
    ASSERT_TRUE(platform::base::CreateSymbolicLink(FilePath("a.js"), Path("app/lib/alias.js")));
    archive_path_ = Pack("app", "app.vesk", 4096, {"native/*"});
  }

  // Returns the archive even when Init fails, since a function with a result cannot use ASSERT.
  // The failure is recorded with the path, and the caller goes on.
  std::unique_ptr<VeskArchive> Open(const FilePath& path) {
    auto archive = std::make_unique<VeskArchive>(path);
    EXPECT_TRUE(archive->Init()) << path;
    return archive;
  }

  // Looks the entry up first, because the buffer handed to the archive must have the size the
  // header states. An empty entry gives an empty span, and that read must succeed as well.
  std::string ReadEntry(const VeskArchive& archive, std::string_view inner) {
    VeskFileInfo info;
    EXPECT_TRUE(archive.GetFileInfo(FilePath(inner), &info)) << inner;
    std::string bytes(info.size, '\0');
    EXPECT_TRUE(archive.ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(bytes.data()),
                                                   bytes.size())));
    return bytes;
  }

  FilePath archive_path_;
};

TEST_F(VeskArchiveTest, ReadsWhatTheToolPacked) {
  auto archive = Open(archive_path_);
  EXPECT_EQ(ReadEntry(*archive, "main.js"), "require('./lib/a')");
  EXPECT_EQ(ReadEntry(*archive, "lib/a.js"), "module.exports = 1");
  // One lookup covers two rules: a backslash separates components like a slash, and a link at the
  // end of the path is followed to its target's bytes.
  EXPECT_EQ(ReadEntry(*archive, "lib\\alias.js"), "module.exports = 1");
  EXPECT_EQ(ReadEntry(*archive, "lib/empty"), "");

  std::vector<FilePath> names;
  ASSERT_TRUE(archive->ReadDirectory(FilePath(""), &names));
  std::vector<std::string> texts;
  for (const FilePath& name : names) texts.push_back(name.value());
  // The listing holds direct children by bare name, in sorted order. Links and empty folders
  // appear under their own names.
  EXPECT_EQ(texts, (std::vector<std::string>{"arch", "emptydir", "lib", "main.js", "native",
                                             "noext", "package.json"}));
  VeskStat stat;
  ASSERT_TRUE(archive->Stat(FilePath("arch"), &stat));
  // Stat describes the link itself, not the directory it leads to, while GetFileInfo and
  // ReadDirectory follow links.
  EXPECT_EQ(stat.kind, VeskEntryKind::kLink);
  ASSERT_TRUE(archive->Stat(FilePath("emptydir"), &stat));
  EXPECT_EQ(stat.kind, VeskEntryKind::kDirectory);
  FilePath target;
  ASSERT_TRUE(archive->Realpath(FilePath("lib/alias.js"), &target));
  EXPECT_EQ(target.value(), "lib/a.js");

  VeskFileInfo info;
  // The path passes through the link arch in its middle. The entry it reaches is unpacked, so it
  // has no place in the data area and its offset is 0.
  ASSERT_TRUE(archive->GetFileInfo(FilePath("arch/real.node"), &info));
  EXPECT_TRUE(info.unpacked);
  EXPECT_EQ(info.offset, 0u);
  // The header was not checked (the fuse is off in this build), so entries
  // carry no integrity for the readers.
  EXPECT_FALSE(archive->header_validated());
  // Integrity is left out although the packed header may carry it, so a reader can take a present
  // value as a demand to check.
  EXPECT_FALSE(info.integrity);
}

// Without the flag, a program started by this process would inherit the open archive. The
// descriptor is tested for being valid first, because fcntl on a negative one returns -1, which
// has the flag's bit set.
TEST_F(VeskArchiveTest, DescriptorIsCloseOnExec) {
  auto archive = Open(archive_path_);
  ASSERT_GE(archive->GetFd(), 0);
  EXPECT_TRUE(fcntl(archive->GetFd(), F_GETFD) & FD_CLOEXEC);
}

TEST_F(VeskArchiveTest, InitRefusesMalformedFiles) {
  // The images hold NUL bytes, so each string is given its length; otherwise it would end at the
  // first NUL. This one stops after 4 bytes, before the second word of the size pickle.
  ASSERT_TRUE(platform::base::WriteFile(Path("short.vesk"), std::string("\x04\0\0\0", 4)));
  ASSERT_TRUE(platform::base::WriteFile(
      Path("badsize.vesk"), std::string("\x05\0\0\0\x08\0\0\0\x04\0\0\0\0\0\0\0", 16)));
  // S claims far more than the file holds: refused before any allocation.
  ASSERT_TRUE(platform::base::WriteFile(
      Path("huge.vesk"), std::string("\x04\0\0\0\xf0\xff\xff\xff\x04\0\0\0\0\0\0\0", 16)));
  // The sizes agree here (a header of 8 bytes with a payload of 4), but the text length says 255
  // and the payload has no bytes left for text.
  ASSERT_TRUE(platform::base::WriteFile(
      Path("pickle.vesk"), std::string("\x04\0\0\0\x08\0\0\0\x04\0\0\0\xff\0\0\0", 16)));
  // These three are framed correctly by WriteRaw, so the framing checks pass and the refusal has
  // to come from the JSON step.
  WriteRaw("empty.vesk", "");
  WriteRaw("array.vesk", "[]");
  WriteRaw("notjson.vesk", "{\"files\":");
  ASSERT_TRUE(platform::base::CreateDirectory(Path("dir.vesk")));

  // Each kept with its reason, for start-up to show.
  const std::pair<const char*, std::string_view> cases[] = {
      {"missing.vesk", vesk::kArchiveMissingReason},
      {"short.vesk", vesk::kArchiveTooShortReason},
      {"badsize.vesk", vesk::kArchiveBadSizeReason},
      {"huge.vesk", vesk::kArchiveHeaderTooLargeReason},
      {"pickle.vesk", vesk::kArchiveBadHeaderReason},
      {"empty.vesk", vesk::kArchiveHeaderNotJsonReason},
      {"array.vesk", vesk::kArchiveHeaderNotJsonReason},
      {"notjson.vesk", vesk::kArchiveHeaderNotJsonReason},
      {"dir.vesk", vesk::kArchiveNotAFileReason},
  };
  // A failed Init must leave the object usable: it keeps the reason, and later lookups answer
  // false instead of touching a header that was never loaded.
  for (const auto& [name, reason] : cases) {
    VeskArchive archive(Path(name));
    EXPECT_FALSE(archive.Init()) << name;
    EXPECT_EQ(archive.init_error(), reason) << name;
    VeskFileInfo info;
    EXPECT_FALSE(archive.GetFileInfo(FilePath(""), &info)) << name;
  }
  // Through the cache too.
  std::string error;
  // The cache hands back no archive but passes the same reason on through its second argument.
  EXPECT_FALSE(GetOrOpenVeskArchive(Path("huge.vesk"), &error));
  EXPECT_EQ(error, vesk::kArchiveHeaderTooLargeReason);
}

// The data area is 4 bytes long. "in" ends at 0 + 4 and just fits, "out" ends at 5, and "far"
// starts long after the end. The archive still opens, since bounds are judged per entry at lookup.
TEST_F(VeskArchiveTest, EntriesBeyondTheFileAreUnreadable) {
  const std::string header = std::string("{\"") + std::string(vesk::kChildrenKey) +
                             "\":{\"in\":{\"size\":4,\"offset\":\"0\"},"
                             "\"out\":{\"size\":5,\"offset\":\"0\"},"
                             "\"far\":{\"size\":1,\"offset\":\"4000000000\"}}}";
  auto archive = Open(WriteRaw("bounds.vesk", header, "data"));
  VeskFileInfo info;
  EXPECT_TRUE(archive->GetFileInfo(FilePath("in"), &info));
  EXPECT_FALSE(archive->GetFileInfo(FilePath("out"), &info));
  EXPECT_FALSE(archive->GetFileInfo(FilePath("far"), &info));
}

TEST_F(VeskArchiveTest, CopyFileOut) {
  auto archive = Open(archive_path_);
  FilePath first, second;
  ASSERT_TRUE(archive->CopyFileOut(FilePath("lib/addon.node"), &first));
  ASSERT_TRUE(archive->CopyFileOut(FilePath("lib/addon.node"), &second));
  // A second request for the same entry returns the first copy's path, so repeated loads of an
  // addon do not pile up files.
  EXPECT_EQ(first, second);
  // The copy keeps the entry's extension, and an entry without one gets none.
  EXPECT_EQ(first.FinalExtension(), ".node");
  std::string contents;
  ASSERT_TRUE(platform::base::ReadFileToString(first, &contents));
  EXPECT_EQ(contents, "ELF");

  FilePath plain, empty, via_link;
  ASSERT_TRUE(archive->CopyFileOut(FilePath("noext"), &plain));
  EXPECT_EQ(plain.FinalExtension(), "");
  ASSERT_TRUE(archive->CopyFileOut(FilePath("lib/empty"), &empty));
  EXPECT_EQ(platform::base::GetFileSize(empty), 0);
  // A link and its target are two requests, so two copies.
  FilePath direct;
  ASSERT_TRUE(archive->CopyFileOut(FilePath("lib/a.js"), &direct));
  ASSERT_TRUE(archive->CopyFileOut(FilePath("lib/alias.js"), &via_link));
  EXPECT_NE(direct, via_link);

  // Unpacked: the entry as the header resolves it, in the side folder.
  FilePath real;
  ASSERT_TRUE(archive->CopyFileOut(FilePath("arch/real.node"), &real));
  // No copy is made for an unpacked entry. The answer is the file already on disk, named by the
  // resolved path and not by the requested arch/real.node.
  EXPECT_EQ(real, archive->UnpackedDirectory().Append("native/x64/real.node"));
  ASSERT_TRUE(platform::base::ReadFileToString(real, &contents));
  EXPECT_EQ(contents, "native bytes");

  EXPECT_FALSE(archive->CopyFileOut(FilePath("lib"), &real));
  EXPECT_FALSE(archive->CopyFileOut(FilePath("missing"), &real));

  // Copies go with their archive.
  archive.reset();
  // The paths are plain strings and stay behind after the archive is gone, so a caller must keep
  // the archive for as long as it uses a copy.
  EXPECT_FALSE(platform::base::PathExists(first));
  EXPECT_FALSE(platform::base::PathExists(plain));
}

TEST_F(VeskArchiveTest, UnpackedNamesCannotLeaveTheSideFolder) {
  // A header may name "..": such an entry is absent, the rest still opens.
  const std::string header = std::string("{\"") + std::string(vesk::kChildrenKey) +
                             "\":{\"..\":{\"" + std::string(vesk::kChildrenKey) +
                             "\":{\"secret\":{\"size\":1,\"unpacked\":true}}},"
                             "\"ok\":{\"size\":1,\"unpacked\":true}}}";
  auto archive = Open(WriteRaw("escape.vesk", header));
  FilePath real;
  EXPECT_FALSE(archive->CopyFileOut(FilePath("../secret"), &real));
  ASSERT_TRUE(archive->CopyFileOut(FilePath("ok"), &real));
  EXPECT_EQ(real, archive->UnpackedDirectory().Append("ok"));
  // The side folder need not exist for the path to be answered.
  EXPECT_FALSE(platform::base::PathExists(real));
}

// "require(" takes up positions 0 to 7, so four bytes from 8 are "'./l". The entry is 18 bytes
// long; a read of 4 from 16 would end at 20 and is refused whole, not shortened.
TEST_F(VeskArchiveTest, RangesReadWithoutIntegrity) {
  auto archive = Open(archive_path_);
  VeskFileInfo info;
  ASSERT_TRUE(archive->GetFileInfo(FilePath("main.js"), &info));
  std::string part(4, '\0');
  ASSERT_TRUE(archive->ReadEntryRange(
      info, 8, std::span(reinterpret_cast<uint8_t*>(part.data()), part.size())));
  EXPECT_EQ(part, "'./l");
  EXPECT_FALSE(archive->ReadEntryRange(
      info, info.size - 2, std::span(reinterpret_cast<uint8_t*>(part.data()), part.size())));
}

// ---- The cache ---------------------------------------------------------------

TEST_F(VeskArchiveTest, CacheSharesOneArchivePerPath) {
  std::shared_ptr<VeskArchive> a = GetOrOpenVeskArchive(archive_path_);
  ASSERT_TRUE(a);
  // The comparison is of pointers: the second call must return the same object, not an equal one.
  EXPECT_EQ(GetOrOpenVeskArchive(archive_path_), a);
  // Another spelling is another archive object.
  FilePath dotted = temp_.GetPath().Append(".").Append("app.vesk");
  std::shared_ptr<VeskArchive> b = GetOrOpenVeskArchive(dotted);
  ASSERT_TRUE(b);
  // The cache goes by the path as written and does not normalise it, so "./app.vesk" opens the
  // same file a second time.
  EXPECT_NE(a, b);
}

// A failure is not remembered. The path is refused while the file is missing and opens once the
// file has been copied there.
TEST_F(VeskArchiveTest, CacheRetriesAFailedOpen) {
  FilePath later = Path("later.vesk");
  EXPECT_FALSE(GetOrOpenVeskArchive(later));
  ASSERT_TRUE(platform::base::CopyFile(archive_path_, later));
  EXPECT_TRUE(GetOrOpenVeskArchive(later));
}

TEST_F(VeskArchiveTest, SplitVeskPath) {
  ASSERT_TRUE(platform::base::CreateDirectory(Path("folder.vesk/sub")));
  const std::string root = temp_.GetPath().value();
  // With allow_root false, a path that ends at the archive itself does not split, which leaves the
  // archive to be treated as a plain file.
  struct Case {
    std::string full;
    bool allow_root;
    bool split;
    std::string archive;
    std::string inner;
  } cases[] = {
      {root + "/app.vesk/lib/a.js", false, true, root + "/app.vesk", "lib/a.js"},
      {root + "/app.vesk", true, true, root + "/app.vesk", ""},
      {root + "/app.vesk", false, false, "", ""},
      // The innermost archive component wins, existing or not.
      {root + "/a.vesk/b/c.vesk/d", false, true, root + "/a.vesk/b/c.vesk", "d"},
      {root + "/APP.VESK/x", false, true, root + "/APP.VESK", "x"},
      // A folder named like an archive is a folder.
      {root + "/folder.vesk/sub/x", false, false, "", ""},
      {root + "/plain/file.js", false, false, "", ""},
      {"relative.vesk/x", false, true, "relative.vesk", "x"},
  };
  for (const Case& c : cases) {
    FilePath archive, inner;
    ASSERT_EQ(SplitVeskPath(FilePath(c.full), &archive, &inner, c.allow_root), c.split) << c.full;
    // Rows that do not split leave archive and inner blank in the table, and what the call puts
    // there is not checked.
    if (!c.split) continue;
    EXPECT_EQ(archive.value(), c.archive) << c.full;
    EXPECT_EQ(inner.value(), c.inner) << c.full;
  }
}

// Only "is a folder" answers are kept: a name first seen missing, then made
// a folder, is a folder from then on (and the file system's to write into).
TEST_F(VeskArchiveTest, SplitVeskPathSeesFoldersCreatedLater) {
  const FilePath later = Path("made-later.vesk");
  FilePath archive, inner;
  // Nothing exists at this path yet, and it still splits: the name alone decides unless a folder
  // is found there.
  ASSERT_TRUE(SplitVeskPath(later.Append("a.txt"), &archive, &inner, false));
  EXPECT_EQ(archive, later);
  ASSERT_TRUE(platform::base::CreateDirectory(later));
  EXPECT_FALSE(SplitVeskPath(later.Append("a.txt"), &archive, &inner, false));
  // A folder answer stays.
  ASSERT_TRUE(platform::base::DeletePathRecursively(later));
  EXPECT_FALSE(SplitVeskPath(later.Append("a.txt"), &archive, &inner, false));
}

TEST_F(VeskArchiveTest, ReadFileMaybeFromVesk) {
  std::string contents;
  ASSERT_TRUE(ReadFileMaybeFromVesk(archive_path_.Append("lib/a.js"), &contents));
  EXPECT_EQ(contents, "module.exports = 1");
  // An unpacked entry is read from the side folder through the same call, here with a link on the
  // way.
  ASSERT_TRUE(ReadFileMaybeFromVesk(archive_path_.Append("arch/real.node"), &contents));
  EXPECT_EQ(contents, "native bytes");
  ASSERT_TRUE(ReadFileMaybeFromVesk(Path("app/main.js"), &contents));
  EXPECT_EQ(contents, "require('./lib/a')");
  // The archive itself is a plain file.
  ASSERT_TRUE(ReadFileMaybeFromVesk(archive_path_, &contents));
  std::string raw;
  ASSERT_TRUE(platform::base::ReadFileToString(archive_path_, &raw));
  // The bytes must equal the raw file, header included.
  EXPECT_EQ(contents, raw);
  EXPECT_FALSE(ReadFileMaybeFromVesk(archive_path_.Append("missing"), &contents));
  EXPECT_FALSE(ReadFileMaybeFromVesk(archive_path_.Append("lib"), &contents));
}

using VeskArchiveDeathTest = VeskArchiveTest;

TEST_F(VeskArchiveDeathTest, CopiesAreDeletedAtExit) {
  // The child must write where this process reads: it forks from here.
  GTEST_FLAG_SET(death_test_style, "fast");
  const FilePath record = Path("copied-to");
  // The child leaves through exit(0), which runs exit handlers but does not destroy locals, so the
  // copy has to be removed by exit-time work and not by the local pointer's destructor. Failures
  // use _exit with codes 3 and 4, which skips the handlers and shows which step failed.
  EXPECT_EXIT(
      {
        std::shared_ptr<VeskArchive> archive = GetOrOpenVeskArchive(archive_path_);
        FilePath copy;
        if (!archive || !archive->CopyFileOut(FilePath("lib/addon.node"), &copy)) _exit(3);
        if (!platform::base::WriteFile(record, copy.value())) _exit(4);
        exit(0);
      },
      testing::ExitedWithCode(0), "");
  std::string copy;
  ASSERT_TRUE(platform::base::ReadFileToString(record, &copy));
  // An empty record would make the last check pass without proving anything, as no file has an
  // empty path.
  ASSERT_FALSE(copy.empty());
  EXPECT_FALSE(platform::base::PathExists(FilePath(copy)));
}

// The first Init runs outside the death statement and must succeed, so the death can only come
// from the second call. "once" is matched against the child's error output.
TEST_F(VeskArchiveDeathTest, InitTwiceIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VeskArchive archive(archive_path_);
  ASSERT_TRUE(archive.Init());
  EXPECT_DEATH(archive.Init(), "once");
}

}  // namespace
}  // namespace brivanel
