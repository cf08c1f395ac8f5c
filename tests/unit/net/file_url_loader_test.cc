/*
 * Runs CreateFileURLLoader against real files in a temporary directory and checks what a client
 * receives: error, status, headers and body. The fixture writes the files anew for each test, and
 * its Load overloads turn a name or a URL, with an optional range, into a LoadResult through the
 * base class's Run. Two tests take another route: one loads through a cloned factory, and one
 * wires up the pipes by hand so that the client can go away before the body is read. The last test
 * covers the map of factories by scheme and loads nothing.
 */
#include "platform/net/file_url_loader.h"

#include <gtest/gtest.h>

#include "platform/base/file_util.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/base/url.h"
#include "platform/net/net_errors.h"
#include "platform/net/test_url_loader_client.h"
#include "platform/net/url_loader_factories.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace platform::net {
namespace {

using test::LoadResult;
using test::Pattern;

class FileURLLoaderTest : public test::LoaderTestBase {
 protected:
  void SetUp() override {
    LoaderTestBase::SetUp();
    // ASSERT ends the set-up here on failure, since the paths below are built from this directory.
    ASSERT_TRUE(temp_.CreateUniqueTempDir());
    // The length matters to the tests: the ranges are cut from these 10000 bytes, and the expected
    // Content-Range values end in that total.
    data_ = Pattern(10000);
    ASSERT_TRUE(base::WriteFile(Path("data.bin"), data_));
    ASSERT_TRUE(base::WriteFile(Path("page.html"), "<p>hi</p>"));
    ASSERT_TRUE(base::WriteFile(Path("empty.txt"), ""));
    ASSERT_TRUE(base::WriteFile(Path("noext"), "plain words"));
    ASSERT_TRUE(base::CreateDirectory(Path("folder")));
  }
  base::FilePath Path(std::string_view name) const { return temp_.GetPath().Append(name); }

  LoadResult Load(const base::Url& url, std::optional<std::string> range = std::nullopt,
                  std::shared_ptr<HttpResponseHeaders> headers = nullptr) {
    // The lambda captures headers by reference, so it must not be kept beyond this call.
    return Run(RequestFor(url, range), [&](ResourceRequest request, auto loader, auto client) {
      CreateFileURLLoader(std::move(request), std::move(loader), std::move(client), headers);
    });
  }
  // Takes a name relative to the temporary directory. To load anything else, such as an https URL,
  // call the overload above with the URL itself.
  LoadResult Load(std::string_view name, std::optional<std::string> range = std::nullopt) {
    return Load(base::FilePathToFileUrl(Path(name)), range);
  }

  base::ScopedTempDir temp_;
  // The contents of data.bin, kept so that bodies and slices can be compared with them.
  std::string data_;
};

TEST_F(FileURLLoaderTest, WholeFilesAndTheirTypes) {
  LoadResult whole = Load("data.bin");
  EXPECT_EQ(whole.error, OK);
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, data_);
  EXPECT_EQ(whole.content_length, 10000);
  EXPECT_EQ(whole.decoded_length, 10000);
  // Content-Range belongs to a 206, so a load without a range must leave it unset.
  EXPECT_FALSE(whole.content_range);

  LoadResult page = Load("page.html");
  EXPECT_EQ(page.mime_type, "text/html");
  EXPECT_EQ(page.content_type, "text/html");
  // No extension: sniffed, but never as a page that could run script.
  LoadResult sniffed = Load("noext");
  EXPECT_EQ(sniffed.mime_type, "text/plain");

  // An empty file is a success with a stated length of 0. Ask the same file for a range and it
  // fails, as the Ranges rows show, because it has no byte to give.
  LoadResult empty = Load("empty.txt");
  EXPECT_EQ(empty.error, OK);
  EXPECT_EQ(empty.body, "");
  EXPECT_EQ(empty.content_length, 0);
}

// A single range is a 206 with its Content-Range; several, or one that
// the file cannot satisfy, -328.
TEST_F(FileURLLoaderTest, Ranges) {
  struct Case {
    const char* name;
    const char* range;
    int error;
    // Where the expected slice of data_ starts and how long it is. Error rows set both to 0 and
    // never read them.
    size_t first, length;
  } cases[] = {
      {"data.bin", "bytes=100-199", OK, 100, 100},
      {"data.bin", "bytes=5000-", OK, 5000, 5000},
      {"data.bin", "bytes=-20000", OK, 0, 10000},  // a suffix past the start
      {"data.bin", "bytes=9990-20000", OK, 9990, 10},
      {"data.bin", "bytes=0-0", OK, 0, 1},
      {"data.bin", "bytes=0-1,5-6", ERR_REQUEST_RANGE_NOT_SATISFIABLE, 0, 0},
      {"data.bin", "bytes=10000-", ERR_REQUEST_RANGE_NOT_SATISFIABLE, 0, 0},
      {"data.bin", "lines=1-2", ERR_REQUEST_RANGE_NOT_SATISFIABLE, 0, 0},
      {"empty.txt", "bytes=0-", ERR_REQUEST_RANGE_NOT_SATISFIABLE, 0, 0},
      {"empty.txt", "bytes=-5", ERR_REQUEST_RANGE_NOT_SATISFIABLE, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.range);
    LoadResult result = Load(c.name, std::string(c.range));
    EXPECT_EQ(result.error, c.error);
    // A refused range delivers no bytes at all, not a shortened body, and the error rows check
    // nothing further.
    if (c.error != OK) {
      EXPECT_EQ(result.body, "");
      continue;
    }
    EXPECT_EQ(result.status, 206);
    // The rows that succeed all read data.bin, which is why data_ and the fixed total of 10000 fit
    // them; a successful row for another file would need its own contents and total.
    EXPECT_EQ(result.body, data_.substr(c.first, c.length));
    EXPECT_EQ(result.content_length, static_cast<int64_t>(c.length));
    // Content-Range names the last byte itself, hence the minus one. For bytes=9990-20000 the end
    // is clipped to the file: first is 9990, length is 10, and the header reads "bytes
    // 9990-9999/10000".
    EXPECT_EQ(result.content_range, "bytes " + std::to_string(c.first) + "-" +
                                        std::to_string(c.first + c.length - 1) + "/10000");
  }
}

TEST_F(FileURLLoaderTest, Failures) {
  EXPECT_EQ(Load("missing.txt").error, ERR_FILE_NOT_FOUND);
  // A directory counts as not found; it gives neither an empty body nor a listing.
  EXPECT_EQ(Load("folder").error, ERR_FILE_NOT_FOUND);
  EXPECT_EQ(Load(base::Url("https://example.com/a.txt")).error, ERR_FAILED);
  // An escaped slash would name another file than the URL shows.
  EXPECT_EQ(Load(base::Url(base::FilePathToFileUrl(Path("data.bin")).spec() + "%2Fx")).error,
            ERR_FAILED);
}

// The creator's header object: its type and status stay; only a 200 turns
// into a 206 for a range.
TEST_F(FileURLLoaderTest, TheCreatorsHeadersWin) {
  auto headers = HttpResponseHeaders::Create("HTTP/1.1 404 Not Found");
  headers->AddHeader("content-type", "application/x-mine");
  // The range still trims the body to its first two bytes, but since the status stays 404 there is
  // no Content-Range to go with it.
  LoadResult result = Load(base::FilePathToFileUrl(Path("page.html")), "bytes=0-1", headers);
  EXPECT_EQ(result.status, 404);
  EXPECT_EQ(result.content_type, "application/x-mine");
  EXPECT_FALSE(result.content_range);
  EXPECT_EQ(result.body, "<p");
  // EnumerateHeader moves iter on at each match, so the loop counts the content-type lines in the
  // object that was handed to the loader. A second line would mean that the type found for
  // page.html was added beside the creator's.
  size_t iter = 0;
  std::string value;
  int types = 0;
  while (headers->EnumerateHeader(&iter, names::kContentType, &value)) ++types;
  EXPECT_EQ(types, 1);
}

TEST_F(FileURLLoaderTest, TheFactoryServesAndClones) {
  ipc::Remote<URLLoaderFactory> factory(FileURLLoaderFactory::Create());
  auto [clone, clone_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  // This request goes out on the first pipe before reset() closes it, and the load below depends
  // on its still being delivered.
  factory->Clone(std::move(clone_receiver));
  factory.reset();  // the clone keeps the factory alive
  ipc::Remote<URLLoaderFactory> cloned(std::move(clone));
  LoadResult result = Run(RequestFor(base::FilePathToFileUrl(Path("data.bin")), "bytes=1-3"),
                          [&](ResourceRequest request, auto loader, auto client) {
                            cloned->CreateLoaderAndStart(std::move(loader), 1, 0,
                                                         std::move(request), std::move(client));
                          });
  EXPECT_EQ(result.error, OK);
  // Both ends of a range are included, so bytes=1-3 is three bytes.
  EXPECT_EQ(result.body, data_.substr(1, 3));
}

// A navigation hands the body on and drops its client when the document
// commits: a body larger than the pipe is still written whole.
TEST_F(FileURLLoaderTest, TheBodyOutlivesItsClient) {
  // 1048576 bytes, which takes at least 64 reads with the 16384-byte chunk below.
  const std::string big = Pattern(1 << 20);
  ASSERT_TRUE(base::WriteFile(Path("big.bin"), big));
  ipc::DataPipeConsumerHandle body;
  {
    TestURLLoaderClient client;
    // The client must leave the body alone, because the test takes the pipe from it and reads it
    // once the client is gone.
    client.set_read_body(false);
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    CreateFileURLLoader(RequestFor(base::FilePathToFileUrl(Path("big.bin")), std::nullopt),
                        std::move(loader_receiver), client.CreateRemote(), nullptr);
    ASSERT_TRUE(client.RunUntilResponseReceived());
    // Moved out before the block ends, which destroys both the client and the loader's remote end.
    // The body pipe alone has to live on.
    body = std::move(client.body_pipe());
  }
  // The loader hears that its client is gone before the reader drains.
  base::RunLoop().RunUntilIdle();
  std::string got;
  base::RunLoop loop;
  ipc::HandleWatcher watcher;
  // Takes all that is in the pipe, then waits for more. kShouldWait with the watcher armed again
  // leaves the run loop going until the next signal; the result that follows the last byte, once
  // the writer has closed, breaks out and quits it.
  auto read = [&](ipc::DataPipeResult, ipc::HandleSignalsState) {
    for (;;) {
      uint8_t chunk[16384];
      size_t count = 0;
      const ipc::DataPipeResult result = body.ReadData(chunk, &count);
      if (result == ipc::DataPipeResult::kOk) {
        got.append(reinterpret_cast<const char*>(chunk), count);
        continue;
      }
      if (result == ipc::DataPipeResult::kShouldWait && watcher.Arm()) return;
      break;
    }
    loop.Quit();
  };
  // The closed peer has to be watched as well as the data: after the last bytes no more data is
  // signalled, and the writer going away is what ends the read.
  watcher.Watch(body, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                base::BindRepeating(read));
  ASSERT_TRUE(watcher.Arm());
  loop.Run();
  watcher.Cancel();
  EXPECT_EQ(got.size(), big.size());
  // Compared through EXPECT_TRUE so that a mismatch does not print a megabyte of text twice.
  EXPECT_TRUE(got == big);
}

TEST(NonNetworkURLLoaderFactoryMapTest, SchemesAreLowerCase) {
  // This is a plain TEST without the loader fixture, so it brings its own executor.
  base::SingleThreadTaskExecutor executor;
  NonNetworkURLLoaderFactoryMap map;
  auto [a, a_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  auto [b, b_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  // Stored as FILE but found as file, and the entry also blocks File in SetIfAbsent: the case is
  // folded both when storing and when looking up.
  map.Set("FILE", std::move(a));
  EXPECT_TRUE(map.Contains("file"));
  EXPECT_FALSE(map.SetIfAbsent("File", std::move(b)));
  // Take removes the entry and hands over its remote, so a second Take has just an invalid one to
  // return.
  EXPECT_TRUE(map.Take("file").is_valid());
  EXPECT_FALSE(map.Contains("file"));
  EXPECT_FALSE(map.Take("file").is_valid());
}

}  // namespace
}  // namespace platform::net
