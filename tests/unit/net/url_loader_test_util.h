// Running one load to its end through a TestURLLoaderClient.
#pragma once

#include <signal.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread_pool.h"
#include "platform/net/names.h"
#include "platform/net/test_url_loader_client.h"
#include "platform/net/url_loader_interfaces.h"

namespace platform::net::test {

// Runs one URL load to its end inside a test and flattens what the client saw into a plain value
// to assert on. The fixture supplies the executor and thread pool; a test builds a request and
// hands Run a callable that starts the loader. Run then waits for completion and copies status,
// body and selected headers into a LoadResult. Pattern makes predictable body bytes to compare
// against.
struct LoadResult {
  int error = 1;
  int status = 0;
  std::string body;
  std::optional<std::string> content_type;
  std::optional<std::string> content_range;
  std::string mime_type;
  int64_t content_length = -1;
  int64_t decoded_length = -1;
};

// A thread with a loop and a pool; data pipes need SIGPIPE ignored.
class LoaderTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    base::ThreadPool::StartDefault(2);
  }
  void TearDown() override {
    base::RunLoop().RunUntilIdle();
    base::ThreadPool::ShutdownDefault();
  }

  static ResourceRequest RequestFor(const base::Url& url, std::optional<std::string> range) {
    ResourceRequest request;
    request.url = url;
    if (range) request.headers.SetHeader(names::kRange, *range);
    return request;
  }

  // `start` gets the request, the loader's receiving end and the client.
  template <typename Start>
  static LoadResult Run(ResourceRequest request, Start start) {
    TestURLLoaderClient client;
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    start(std::move(request), std::move(loader_receiver), client.CreateRemote());
    EXPECT_TRUE(client.RunUntilComplete());
    LoadResult result;
    // Without a completion the defaults stand, so error stays 1 and status stays 0.
    if (!client.has_received_completion()) return result;
    result.error = client.completion_status().error_code;
    result.decoded_length = client.completion_status().decoded_body_length;
    result.body = client.body();
    if (client.has_received_response()) {
      const URLResponseHead& head = client.response_head();
      result.mime_type = head.mime_type;
      result.content_length = head.content_length;
      // A response head may hold no headers object; status then stays 0 and both header fields
      // stay unset.
      if (head.headers) {
        result.status = head.headers->response_code();
        result.content_type = head.headers->GetNormalizedHeader(names::kContentType);
        result.content_range = head.headers->GetNormalizedHeader(names::kContentRange);
      }
    }
    return result;
  }

  base::SingleThreadTaskExecutor executor_;
};

// 0, 1, 2, ... as bytes: every range of it is different.
inline std::string Pattern(size_t size) {
  std::string data(size, '\0');
  // The bytes start 0, 7, 14. The i / 251 term breaks the repeat every 256 bytes: byte 256 is 1793
  // & 0xff = 1, while byte 0 is 0.
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return data;
}

}  // namespace platform::net::test
