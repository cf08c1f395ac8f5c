/*
 * Loads file URLs that point into an archive, beside it or at the archive itself, and compares the
 * bytes, status and headers a client receives. The fixture packs a 10000-byte pattern and a few
 * small entries, and Base supplies the request and client plumbing. Load goes through
 * StartVeskFileLoader, while LoadChecked assembles the same body with a block checker whose hashes
 * the test chooses. A failed check ends the process, so damage is tested with death tests.
 */
#include "common/archive/vesk_file_loader.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/archive/names.h"
#include "common/archive/vesk_archive.h"
#include "common/archive/vesk_cache.h"
#include "platform/base/file_util.h"
#include "platform/base/url.h"
#include "platform/net/http_byte_range.h"
#include "platform/net/net_errors.h"
#include "tests/unit/archive/archive_test_util.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace brivanel {
namespace {

using test::IntegrityOf;

namespace net = platform::net;
using net::test::LoadResult;
using net::test::Pattern;
using platform::base::FilePath;

class VeskFileLoaderTest : public test::ArchiveTest {
 protected:
  // Lets the loader fixture be held as a member, since the outer class already derives from
  // another test fixture. The empty TestBody makes it possible to create one, and the using lines
  // make the inherited members callable from outside.
  class Base : public net::test::LoaderTestBase {
   public:
    void TestBody() override {}
    using LoaderTestBase::SetUp;
    using LoaderTestBase::TearDown;
    using LoaderTestBase::RequestFor;
    using LoaderTestBase::Run;
  };

  // The test framework calls SetUp and TearDown on the outer fixture alone, so base_ has to be
  // driven by hand from here and from TearDown.
  void SetUp() override {
    ArchiveTest::SetUp();
    base_.SetUp();
    // With the packed block size of 4096 this gives two full blocks and one of 1808 bytes, so the
    // entry's length is no multiple of the block size.
    data_ = Pattern(10000);
    WriteTree("app", {{"data.bin", data_},
                      {"index.html", "<!doctype html><p>x</p>"},
                      {"empty.txt", ""},
                      {"side/u.txt", "unpacked bytes"}});
    archive_ = Pack("app", "app.vesk", 4096, {"side/*"});
    ASSERT_TRUE(platform::base::WriteFile(Path("outside.txt"), "outside"));
  }
  void TearDown() override { base_.TearDown(); }

  platform::base::Url UrlOf(const FilePath& path) { return platform::base::FilePathToFileUrl(path); }
  // The URL runs straight through the archive's file name as if it were a folder. The loader has
  // to find the split by itself.
  platform::base::Url Inner(std::string_view inner) { return UrlOf(archive_.Append(inner)); }

  // Without a range the request carries none, and the reply is a plain 200. With one, the string
  // is sent as given, so malformed or multiple ranges can be tried.
  LoadResult Load(const platform::base::Url& url, std::optional<std::string> range = std::nullopt) {
    return base_.Run(base_.RequestFor(url, range), [](net::ResourceRequest request, auto loader,
                                                      auto client) {
      StartVeskFileLoader(std::move(request), std::move(loader), std::move(client), nullptr);
    });
  }

  // As a checked archive serves it: the entry's bytes through a validator
  // of `block_size` blocks made from `expected`.
  LoadResult LoadChecked(std::string_view inner, std::string_view expected, int32_t block_size,
                         std::optional<std::string> range) {
    // The hashes come from `expected`, not from the archive. Passing the entry's true bytes makes
    // the checks pass; passing altered bytes makes the matching block fail while the archive on
    // disk stays intact.
    VeskIntegrity integrity = IntegrityOf(expected, block_size);
    return base_.Run(base_.RequestFor(Inner(inner), range), [&](net::ResourceRequest request,
                                                                auto loader, auto client) {
      net::StartFileBodyLoader(
          std::move(request), std::move(loader), std::move(client), nullptr,
          platform::base::BindOnce(
              [](VeskIntegrity integrity, const FilePath& path, net::FileBody* body) {
                int error = ResolveVeskFileBody(path, body);
                // Returns before the descriptor is used, since a body that could not be resolved
                // may have no open file.
                if (error != net::OK) return error;
                // The checker gets a duplicate descriptor, so it and the body can each close their
                // own. The duplicate is close-on-exec too.
                body->checker = CreateVeskBlockChecker(
                    std::move(integrity), fcntl(body->file.get(), F_DUPFD_CLOEXEC, 0));
                return error;
              },
              std::move(integrity)));
    });
  }

  Base base_;
  std::string data_;
  FilePath archive_;
};

TEST_F(VeskFileLoaderTest, WhereTheBytesComeFrom) {
  LoadResult packed = Load(Inner("data.bin"));
  EXPECT_EQ(packed.error, net::OK);
  EXPECT_EQ(packed.body, data_);
  EXPECT_EQ(packed.status, 200);

  LoadResult page = Load(Inner("index.html"));
  EXPECT_EQ(page.mime_type, "text/html");
  EXPECT_EQ(page.content_type, "text/html");

  LoadResult unpacked = Load(Inner("side/u.txt"));
  EXPECT_EQ(unpacked.error, net::OK);
  EXPECT_EQ(unpacked.body, "unpacked bytes");

  EXPECT_EQ(Load(UrlOf(Path("outside.txt"))).body, "outside");
  std::string archive_bytes;
  ASSERT_TRUE(platform::base::ReadFileToString(archive_, &archive_bytes));
  // The archive's own URL has no inner path and serves the raw file.
  EXPECT_EQ(Load(UrlOf(archive_)).body, archive_bytes);

  // A missing entry, a directory and an archive that does not exist give the same error, so a page
  // cannot tell them apart by it.
  EXPECT_EQ(Load(Inner("missing.txt")).error, net::ERR_FILE_NOT_FOUND);
  EXPECT_EQ(Load(Inner("side")).error, net::ERR_FILE_NOT_FOUND);
  EXPECT_EQ(Load(UrlOf(Path("gone.vesk").Append("a.txt"))).error, net::ERR_FILE_NOT_FOUND);
  LoadResult empty = Load(Inner("empty.txt"));
  EXPECT_EQ(empty.error, net::OK);
  EXPECT_EQ(empty.body, "");
}

TEST_F(VeskFileLoaderTest, Ranges) {
  // `first` and `length` are the slice expected after the range is fitted to the entry. A suffix
  // of 20000 is longer than the 10000 bytes and yields the whole entry, still as a 206. Two ranges
  // in one request are refused.
  struct Case {
    const char* range;
    int error;
    size_t first, length;
  } cases[] = {
      {"bytes=100-199", net::OK, 100, 100},
      {"bytes=5000-", net::OK, 5000, 5000},
      {"bytes=-20000", net::OK, 0, 10000},
      {"bytes=0-1,3-4", net::ERR_REQUEST_RANGE_NOT_SATISFIABLE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    LoadResult result = Load(Inner("data.bin"), std::string(c.range));
    EXPECT_EQ(result.error, c.error);
    if (c.error != net::OK) continue;
    EXPECT_EQ(result.status, 206);
    EXPECT_EQ(result.body, data_.substr(c.first, c.length));
    // The header names the last byte, not the one after it: first 100 and length 100 give "bytes
    // 100-199/10000".
    EXPECT_EQ(result.content_range, "bytes " + std::to_string(c.first) + "-" +
                                        std::to_string(c.first + c.length - 1) + "/10000");
  }
  // An empty entry has no byte to start from, so even the open range "bytes=0-" fails, though a
  // request without a range succeeds.
  for (const char* range : {"bytes=0-", "bytes=-1", "bytes=0-0"}) {
    EXPECT_EQ(Load(Inner("empty.txt"), std::string(range)).error,
              net::ERR_REQUEST_RANGE_NOT_SATISFIABLE)
        << range;
  }
}

// Checked entries: every range of every block size comes out whole, the
// validator catching up on the blocks before it -- also for blocks smaller
// than the sniffed first kilobyte, which the archive tool does not make.
TEST_F(VeskFileLoaderTest, CheckedRangesForEveryBlockSize) {
  const char* ranges[] = {"bytes=0-",     "bytes=100-199",  "bytes=600-700", "bytes=1024-",
                          "bytes=1100-1199", "bytes=5000-", "bytes=-20000",  "bytes=4096-8191",
                          "bytes=9999-"};
  // At 512 the entry has 20 blocks, the last one 272 bytes; at 16384 it is a single short block.
  // "bytes=600-700" at 512 starts 88 bytes into block 1, so those bytes must be hashed without
  // being sent.
  for (int32_t block : {512, 768, 1024, 4096, 16384}) {
    for (const char* range : ranges) {
      SCOPED_TRACE(std::to_string(block) + " " + range);
      LoadResult result = LoadChecked("data.bin", data_, block, std::string(range));
      ASSERT_EQ(result.error, net::OK);
      std::vector<net::HttpByteRange> parsed;
      ASSERT_TRUE(net::ParseRangeHeader(range, &parsed));
      // Open and suffix ranges get real positions only here, so this must come before the
      // positions are read. "bytes=-20000" becomes first byte 0 and length 10000.
      ASSERT_TRUE(parsed[0].ComputeBounds(10000));
      EXPECT_EQ(result.body, data_.substr(parsed[0].first_byte_position(), parsed[0].length()));
    }
  }
}

using VeskFileLoaderDeathTest = VeskFileLoaderTest;

// A damaged block (block 5 of 512 bytes: 2560-3071) ends the process,
// whether the range streams it, catches up on it, or ends where it starts
// (the next block is read to the end and checked as well).
TEST_F(VeskFileLoaderDeathTest, ADamagedBlockEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string damaged = data_;
  // One flipped bit is enough: 3000 / 512 puts it in block 5. "bytes=3050-3060" starts after that
  // byte and still fails, because the hash covers the whole block.
  damaged[3000] ^= 1;
  for (const char* range : {"bytes=0-", "bytes=2900-3100", "bytes=3050-3060", "bytes=2000-2559"}) {
    EXPECT_DEATH(LoadChecked("data.bin", damaged, 512, std::string(range)),
                 std::string(vesk::kIntegrityFailure))
        << range;
  }
  // The damage is in a block the range never touches.
  EXPECT_EQ(LoadChecked("data.bin", damaged, 512, std::string("bytes=5000-5100")).error,
            net::OK);
}

}  // namespace
}  // namespace brivanel
