#include "common/archive/vesk_integrity.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/archive/names.h"
#include "common/archive/vesk_archive.h"
#include "common/archive/vesk_block_reader.h"
#include "common/archive/vesk_block_validator.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/strings.h"
#include "tests/unit/archive/archive_test_util.h"

namespace brivanel {
namespace {

using test::IntegrityOf;

using platform::base::FilePath;

std::string Fatal(std::string_view reason) {
  return std::string(vesk::kIntegrityFailure) + std::string(reason);
}

std::span<const uint8_t> AsBytes(std::string_view text) {
  return std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::string TableElement(std::string_view file, std::string_view algorithm,
                         std::string_view value) {
  return "{\"" + std::string(vesk::kTableFileKey) + "\":\"" + std::string(file) + "\",\"" +
         std::string(vesk::kTableAlgorithmKey) + "\":\"" + std::string(algorithm) + "\",\"" +
         std::string(vesk::kTableValueKey) + "\":\"" + std::string(value) + "\"}";
}

TEST(VeskIntegrityTableTest, ParsesAndSkipsMalformedElements) {
  const std::string hash(64, 'a');
  const std::string text =
      "[" + TableElement("Resources/App.vesk", "SHA256", platform::base::ToUpperASCII(hash)) +
      "," + TableElement("b.vesk", "sha-256", hash) +  // skipped: unknown algorithm
      "," + TableElement("", "sha256", hash) +         // skipped: no file
      "," + TableElement("c.vesk", "sha256", "") +     // skipped: no value
      ", 7" +                                          // skipped: not an object
      "," + TableElement("d.vesk", "sha256", "1") + "," + TableElement("D.vesk", "sha256", "2") +
      "]";
  std::optional<VeskIntegrityTable> table = ParseIntegrityTable(text);
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 2u);
  const VeskIntegrity& app = table->at("resources/app.vesk");
  EXPECT_EQ(app.algorithm, VeskAlgorithm::kSha256);
  EXPECT_EQ(app.hash, hash);
  // The later of two elements for one archive wins.
  EXPECT_EQ(table->at("d.vesk").hash, "2");

  EXPECT_TRUE(ParseIntegrityTable("[]"));
  EXPECT_FALSE(ParseIntegrityTable("{}"));
  EXPECT_FALSE(ParseIntegrityTable("not json"));
}

TEST(VeskIntegrityDeathTest, WholeDataHash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  VeskIntegrity integrity = IntegrityOf("content", 1024);
  ValidateIntegrityOrDie(AsBytes("content"), integrity);
  EXPECT_DEATH(ValidateIntegrityOrDie(AsBytes("Content"), integrity), Fatal(vesk::kHashMismatch));
  // Hashes are compared as lower-case text.
  integrity.hash = platform::base::ToUpperASCII(integrity.hash);
  EXPECT_DEATH(ValidateIntegrityOrDie(AsBytes("content"), integrity), Fatal(vesk::kHashMismatch));
  integrity.algorithm = VeskAlgorithm::kNone;
  EXPECT_DEATH(ValidateIntegrityOrDie(AsBytes("content"), integrity),
               Fatal(vesk::kUnsupportedAlgorithm));
}

TEST(VeskIntegrityDeathTest, TheBuildHasNoTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EQ(ReadEmbeddedIntegrityTable(), "");
  EXPECT_DEATH(LoadIntegrityConfig(), Fatal(vesk::kTableMissing));
}

// The folder the integrity scope is decided against.
FilePath ExecutableFolder() {
  return platform::base::MakeAbsoluteFilePath(
             platform::base::PathService::CheckedGet(platform::base::FILE_EXE))
      .DirName();
}

// Which archives must be checked: decided on canonical paths.
TEST(VeskIntegrityScopeTest, CanonicalPathsDecide) {
  const FilePath exe_dir = ExecutableFolder();
  platform::base::ScopedTempDir below, outside;
  ASSERT_TRUE(below.CreateUniqueTempDirUnderPath(exe_dir));
  ASSERT_TRUE(outside.CreateUniqueTempDir());
  const FilePath archive = below.GetPath().Append("app.vesk");
  ASSERT_TRUE(platform::base::WriteFile(archive, "x"));
  const FilePath relative = FilePath(below.GetPath().BaseName()).Append("app.vesk");

  // Through a link from outside: still below the executable's folder.
  const FilePath link = outside.GetPath().Append("link.vesk");
  ASSERT_TRUE(platform::base::CreateSymbolicLink(archive, link));
  // With ".." on the way.
  const FilePath dotted = below.GetPath().Append("..").Append(below.GetPath().BaseName()).Append(
      "app.vesk");
  for (const FilePath& path : {archive, link, dotted}) {
    VeskIntegrityScope scope = GetVeskPathForIntegrity(path, -1);
    EXPECT_TRUE(scope.must_check) << path;
    ASSERT_TRUE(scope.relative_path) << path;
    EXPECT_EQ(*scope.relative_path, relative) << path;
  }
  // The open file decides, not the name it was opened by.
  const int fd = open(archive.value().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  VeskIntegrityScope scope = GetVeskPathForIntegrity(outside.GetPath().Append("other"), fd);
  close(fd);
  ASSERT_TRUE(scope.relative_path);
  EXPECT_EQ(*scope.relative_path, relative);

  // Outside, and a path that only looks as if it were below.
  const FilePath elsewhere = outside.GetPath().Append("app.vesk");
  ASSERT_TRUE(platform::base::WriteFile(elsewhere, "x"));
  EXPECT_FALSE(GetVeskPathForIntegrity(elsewhere, -1).must_check);
  EXPECT_FALSE(GetVeskPathForIntegrity(exe_dir, -1).must_check);
  // A path that cannot be made canonical must still be checked.
  VeskIntegrityScope missing = GetVeskPathForIntegrity(outside.GetPath().Append("gone.vesk"), -1);
  EXPECT_TRUE(missing.must_check);
  EXPECT_FALSE(missing.relative_path);
}

// Any form of the path below the executable's folder makes the check, and
// the key is the first such form: as written, resolved, resolved folder plus
// name.
TEST(VeskIntegrityScopeTest, AnyFormBelowTheFolderIsChecked) {
  const FilePath exe_dir = ExecutableFolder();
  platform::base::ScopedTempDir below, outside;
  ASSERT_TRUE(below.CreateUniqueTempDirUnderPath(exe_dir));
  ASSERT_TRUE(outside.CreateUniqueTempDir());
  const FilePath below_name(below.GetPath().BaseName());
  const FilePath real = outside.GetPath().Append("real.vesk");
  ASSERT_TRUE(platform::base::WriteFile(real, "x"));

  // resources/app.vesk a link to a file outside: the written form.
  const FilePath resources = below.GetPath().Append("resources");
  ASSERT_TRUE(platform::base::CreateDirectory(resources));
  ASSERT_TRUE(platform::base::CreateSymbolicLink(real, resources.Append("app.vesk")));
  // A linked folder below that leads outside: the written form again.
  ASSERT_TRUE(platform::base::CreateSymbolicLink(outside.GetPath(), below.GetPath().Append("out")));
  // Named from outside through a link to the folder below, whose entry is a
  // link out again: only the resolved folder plus the name lies below.
  const FilePath into = outside.GetPath().Append("into");
  ASSERT_TRUE(platform::base::CreateSymbolicLink(resources, into));

  const std::pair<FilePath, FilePath> cases[] = {
      {resources.Append("app.vesk"), below_name.Append("resources").Append("app.vesk")},
      {below.GetPath().Append("out").Append("real.vesk"), below_name.Append("out").Append("real.vesk")},
      {into.Append("app.vesk"), below_name.Append("resources").Append("app.vesk")},
  };
  for (const auto& [path, key] : cases) {
    const int fd = open(path.value().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    VeskIntegrityScope scope = GetVeskPathForIntegrity(path, fd);
    close(fd);
    EXPECT_TRUE(scope.must_check) << path;
    ASSERT_TRUE(scope.relative_path) << path;
    EXPECT_EQ(*scope.relative_path, key) << path;
  }
  // The same file named only from outside is not checked.
  EXPECT_FALSE(GetVeskPathForIntegrity(real, -1).must_check);
}

// ---- The block validator -----------------------------------------------------

class VeskBlockValidatorTest : public test::ArchiveTest {
 protected:
  static constexpr int32_t kBlock = 1024;

  void SetUp() override {
    ArchiveTest::SetUp();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }

  // A file holding `prefix` and then the entry; returns the entry's offset.
  uint64_t WriteEntry(const std::string& entry, size_t prefix = 100) {
    file_ = Path("entry.bin");
    EXPECT_TRUE(platform::base::WriteFile(file_, std::string(prefix, 'p') + entry));
    return prefix;
  }

  int OpenFile() { return open(file_.value().c_str(), O_RDONLY | O_CLOEXEC); }

  // Streams entry[start, end) through a validator the way a ranged reader
  // does.
  void Stream(const std::string& entry, const VeskIntegrity& integrity, uint64_t offset,
              size_t start, size_t end, size_t chunk = 300) {
    VeskBlockValidator validator(integrity, OpenFile());
    const size_t block = start / kBlock;
    validator.SetCurrentBlock(static_cast<int32_t>(block));
    const size_t catch_up = start - block * kBlock;
    validator.OnRead(AsBytes(std::string_view(entry).substr(block * kBlock, catch_up)));
    validator.SetRange(offset + start, catch_up, offset + entry.size());
    for (size_t at = start; at < end; at += chunk) {
      validator.OnRead(AsBytes(std::string_view(entry).substr(at, std::min(chunk, end - at))));
    }
    validator.OnDone();
  }

  static std::string Data(size_t size) {
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>('a' + (i * 7) % 26);
    return data;
  }

  FilePath file_;
};

TEST_F(VeskBlockValidatorTest, WholeEntriesAtBlockEdges) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{kBlock}, size_t{kBlock + 1},
                      size_t{3 * kBlock}}) {
    const std::string entry = Data(size);
    const uint64_t offset = WriteEntry(entry);
    Stream(entry, IntegrityOf(entry, kBlock), offset, 0, entry.size());
  }
}

TEST_F(VeskBlockValidatorTest, RangesCompleteTheirBlocksFromTheFile) {
  const std::string entry = Data(5 * kBlock + 17);
  const uint64_t offset = WriteEntry(entry);
  const VeskIntegrity integrity = IntegrityOf(entry, kBlock);
  // In the middle of one block; across blocks; ending at a block boundary;
  // reaching the entry's end.
  Stream(entry, integrity, offset, 2 * kBlock + 100, 2 * kBlock + 200);
  Stream(entry, integrity, offset, kBlock - 10, 3 * kBlock + 10);
  Stream(entry, integrity, offset, 0, 2 * kBlock);
  Stream(entry, integrity, offset, 4 * kBlock + 5, entry.size());
}

TEST_F(VeskBlockValidatorTest, MismatchesEndTheProcess) {
  const std::string entry = Data(2 * kBlock + 1);
  const uint64_t offset = WriteEntry(entry);
  const VeskIntegrity integrity = IntegrityOf(entry, kBlock);

  // A damaged block, found while streaming and found at the end.
  std::string damaged = entry;
  damaged[kBlock + 3] ^= 1;
  EXPECT_DEATH(Stream(damaged, integrity, offset, 0, damaged.size()),
               Fatal(vesk::kBlockMismatch) + ".*block 1");
  damaged = entry;
  damaged.back() ^= 1;
  EXPECT_DEATH(Stream(damaged, integrity, offset, 0, damaged.size()),
               Fatal(vesk::kBlockMismatch) + ".*block 2");
  // Damage in the file outside the range: the completed block still fails.
  damaged = entry;
  damaged[kBlock + 900] ^= 1;
  WriteEntry(damaged);
  EXPECT_DEATH(Stream(entry, integrity, offset, kBlock, kBlock + 100),
               Fatal(vesk::kBlockMismatch) + ".*block 1");
  WriteEntry(entry);

  // One hash fewer than blocks: the unlisted block's first byte is fatal.
  VeskIntegrity fewer = integrity;
  fewer.blocks.pop_back();
  EXPECT_DEATH(Stream(entry, fewer, offset, 0, entry.size()), Fatal(vesk::kDataPastLastBlock));
  // Upper-case hashes never match.
  VeskIntegrity upper = integrity;
  upper.blocks[0] = platform::base::ToUpperASCII(upper.blocks[0]);
  EXPECT_DEATH(Stream(entry, upper, offset, 0, entry.size()),
               Fatal(vesk::kBlockMismatch) + ".*block 0");
}

TEST_F(VeskBlockValidatorTest, ExtraHashAfterAWholeMultiple) {
  const std::string entry = Data(2 * kBlock);
  const uint64_t offset = WriteEntry(entry);
  VeskIntegrity integrity = IntegrityOf(entry, kBlock);
  // The end check compares the hash of no data with the extra hash.
  integrity.blocks.push_back(vesk::Sha256Hex(std::string_view()));
  Stream(entry, integrity, offset, 0, entry.size());
  integrity.blocks.back() = std::string(64, '0');
  EXPECT_DEATH(Stream(entry, integrity, offset, 0, entry.size()),
               Fatal(vesk::kBlockMismatch) + ".*block 2");
  // An empty entry: no hash passes, one hash must be that of no data.
  Stream("", IntegrityOf("", kBlock), offset, 0, 0);
  VeskIntegrity one = IntegrityOf("", kBlock);
  one.blocks.push_back(vesk::Sha256Hex(std::string_view()));
  Stream("", one, offset, 0, 0);
  one.blocks.back() = std::string(64, 'f');
  EXPECT_DEATH(Stream("", one, offset, 0, 0), Fatal(vesk::kBlockMismatch));
}

// A reader that goes through an entry in small pieces reads and hashes each
// block once; moving back to a block reads it once more.
TEST_F(VeskBlockValidatorTest, BlockReaderHashesEachByteOnce) {
  const std::string entry = Data(5 * kBlock + 17);
  const uint64_t offset = WriteEntry(entry);
  VeskBlockReader reader(OpenFile(), offset, entry.size(), IntegrityOf(entry, kBlock));
  std::string streamed;
  for (size_t at = 0; at < entry.size(); at += 300) {
    std::string chunk(std::min<size_t>(300, entry.size() - at), '\0');
    ASSERT_TRUE(reader.Read(at, std::span(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size())));
    streamed += chunk;
  }
  EXPECT_EQ(streamed, entry);
  EXPECT_EQ(reader.bytes_hashed(), entry.size());
  // Within the current block: from memory.
  std::string part(10, '\0');
  std::span<uint8_t> out(reinterpret_cast<uint8_t*>(part.data()), part.size());
  ASSERT_TRUE(reader.Read(5 * kBlock, out));
  EXPECT_EQ(reader.bytes_hashed(), entry.size());
  // Another block: that block once.
  ASSERT_TRUE(reader.Read(kBlock + 5, out));
  EXPECT_EQ(part, entry.substr(kBlock + 5, 10));
  EXPECT_EQ(reader.bytes_hashed(), entry.size() + kBlock);
  // A read across blocks hashes the blocks it touches.
  VeskBlockReader across(OpenFile(), offset, entry.size(), IntegrityOf(entry, kBlock));
  std::string wide(2 * kBlock, '\0');
  ASSERT_TRUE(across.Read(kBlock / 2, std::span(reinterpret_cast<uint8_t*>(wide.data()), wide.size())));
  EXPECT_EQ(wide, entry.substr(kBlock / 2, 2 * kBlock));
  EXPECT_EQ(across.bytes_hashed(), 3u * kBlock);
  // Past the entry: refused.
  EXPECT_FALSE(across.Read(entry.size() - 5, out));
  // Without integrity nothing is hashed.
  VeskBlockReader plain(OpenFile(), offset, entry.size(), std::nullopt);
  ASSERT_TRUE(plain.Read(3 * kBlock, out));
  EXPECT_EQ(part, entry.substr(3 * kBlock, 10));
  EXPECT_EQ(plain.bytes_hashed(), 0u);
}

// A damaged block ends the process before any of its bytes are handed on.
TEST_F(VeskBlockValidatorTest, BlockReaderChecksBeforeHandingOn) {
  const std::string entry = Data(2 * kBlock);
  const uint64_t offset = WriteEntry(entry);
  const VeskIntegrity integrity = IntegrityOf(entry, kBlock);
  std::string damaged = entry;
  damaged[kBlock + 700] ^= 1;
  WriteEntry(damaged);
  std::string part(10, '\0');
  std::span<uint8_t> out(reinterpret_cast<uint8_t*>(part.data()), part.size());
  VeskBlockReader reader(OpenFile(), offset, entry.size(), integrity);
  ASSERT_TRUE(reader.Read(0, out));
  EXPECT_DEATH(reader.Read(kBlock, out), Fatal(vesk::kBlockMismatch) + ".*block 1");
  // The entry's last block is held to the list: a hash too many fails.
  WriteEntry(entry);
  VeskIntegrity extra = integrity;
  extra.blocks.push_back(std::string(64, '0'));
  VeskBlockReader strict(OpenFile(), offset, entry.size(), extra);
  ASSERT_TRUE(strict.Read(0, out));
  EXPECT_DEATH(strict.Read(kBlock, out), Fatal(vesk::kBlockMismatch) + ".*block 2");
}

// Ranged reads of an archive entry go through the validator.
TEST_F(VeskBlockValidatorTest, ArchiveRangeReadsAreChecked) {
  const std::string entry = Data(3 * kBlock + 5);
  WriteTree("app", {{"big.bin", entry}});
  const FilePath path = Pack("app", "app.vesk", kBlock);
  VeskArchive archive(path);
  ASSERT_TRUE(archive.Init());
  VeskFileInfo info;
  ASSERT_TRUE(archive.GetFileInfo(FilePath("big.bin"), &info));
  info.integrity = IntegrityOf(entry, kBlock);

  std::string part(1500, '\0');
  std::span<uint8_t> out(reinterpret_cast<uint8_t*>(part.data()), part.size());
  ASSERT_TRUE(archive.ReadEntryRange(info, 1000, out));
  EXPECT_EQ(part, entry.substr(1000, 1500));

  info.integrity->blocks[1] = std::string(64, '0');
  EXPECT_DEATH(archive.ReadEntryRange(info, 1000, out), Fatal(vesk::kBlockMismatch));
  // Whole reads check the entry's hash.
  std::string whole(info.size, '\0');
  ASSERT_TRUE(
      archive.ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(whole.data()), whole.size())));
  EXPECT_EQ(whole, entry);
  info.integrity->hash = std::string(64, '0');
  EXPECT_DEATH(
      archive.ReadEntry(info, std::span(reinterpret_cast<uint8_t*>(whole.data()), whole.size())),
      Fatal(vesk::kHashMismatch));
}

}  // namespace
}  // namespace brivanel
