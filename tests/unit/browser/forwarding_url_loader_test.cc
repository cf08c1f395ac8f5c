// The loader that serves a page from a request a protocol handler asked
// for: redirects followed out of the page's sight, the upload record's
// body (with or without its type), and a page that leaves first.
#include "browser/net/forwarding_url_loader.h"

#include <gtest/gtest.h>

#include <csignal>

#include "browser/net/network_context_names.h"
#include "platform/base/run_loop.h"
#include "platform/base/thread_pool.h"
#include "platform/net/test_url_loader_client.h"
#include "tests/unit/net/redirecting_factory.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

// Runs the loader against a fake factory that redirects /1 to /2 and /2 to /3, with client_
// standing in for the page.
class ForwardingUrlLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writing to a pipe whose reader has gone raises SIGPIPE, which by default would end the whole
    // test process.
    signal(SIGPIPE, SIG_IGN);
    base::ThreadPool::StartDefault(2);
  }
  void TearDown() override {
    // Work still queued on this thread runs while the pool is there to serve it.
    base::RunLoop().RunUntilIdle();
    base::ThreadPool::ShutdownDefault();
  }

  // Starts a forwarded request for `url` with `upload` and the page's ends.
  void Forward(const std::string& url, base::Value::Dict upload,
               ipc::PendingReceiver<net::URLLoader> loader) {
    net::ResourceRequest request;
    request.url = base::Url(url);
    ForwardingUrlLoader::Create(factory_.Bind(), std::move(request), std::move(loader),
                                client_.CreateRemote(), std::move(upload));
  }

  // First member, so it is made before the pipe ends below and destroyed after them.
  base::SingleThreadTaskExecutor executor_;
  net::test::RedirectTable table_{{"http://a.test/1", "http://a.test/2"},
                                  {"http://a.test/2", "http://a.test/3"}};
  // The factory holds pointers to this and to table_, so both are declared before it.
  std::vector<std::string> started_;
  net::test::FakeFactory factory_{"http", &table_, &started_};
  net::TestURLLoaderClient client_;
};

TEST_F(ForwardingUrlLoaderTest, ThePageSeesOnlyTheFinalResponse) {
  // `loader` is the page's end and has to stay open until completion; closing it early is what the
  // last test is about.
  auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
  Forward("http://a.test/1", {}, std::move(receiver));
  ASSERT_TRUE(client_.RunUntilComplete());
  EXPECT_FALSE(client_.has_received_redirect());
  EXPECT_EQ(client_.completion_status().error_code, net::OK);
  // The expected body is the URL at the end of the table, which shows that both redirects were
  // followed.
  EXPECT_EQ(client_.body(), "http://a.test/3");
}

TEST_F(ForwardingUrlLoaderTest, TheUploadGoesWithItsTypeOrWithoutOne) {
  for (bool typed : {true, false}) {
    base::Value::Dict upload;
    upload.Set(kForwardedUploadDataKey, "a=1");
    if (typed) upload.Set(kForwardedUploadContentTypeKey, "application/x-www-form-urlencoded");
    // A client for each round, so the first round's completion cannot pass for the second's.
    net::TestURLLoaderClient client;
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    net::ResourceRequest request;
    request.url = base::Url("http://a.test/form");
    ForwardingUrlLoader::Create(factory_.Bind(), std::move(request), std::move(receiver),
                                client.CreateRemote(), std::move(upload));
    ASSERT_TRUE(client.RunUntilComplete());
    // The factory is shared by both rounds; the last entry is this round's request.
    const net::ResourceRequest& sent = factory_.requests.back();
    ASSERT_TRUE(sent.request_body) << typed;
    ASSERT_EQ(sent.request_body->elements().size(), 1u);
    const std::vector<uint8_t>& bytes = sent.request_body->elements()[0].bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "a=1");
    // Without a type in the record the header is absent, not filled with a default.
    EXPECT_EQ(sent.headers.GetHeader("Content-Type").has_value(), typed);
  }
}

TEST_F(ForwardingUrlLoaderTest, APageThatLeavesBeforeTheStartGetsFailedAndNothingIsAsked) {
  {
    auto [loader, receiver] = ipc::CreateInterfacePipe<net::URLLoader>();
    Forward("http://a.test/1", {}, std::move(receiver));
  }  // the page's end of its loader closes here
  // No loop has run between the request and the closing of the page's end, so the loader learns of
  // it before it starts.
  ASSERT_TRUE(client_.RunUntilComplete());
  EXPECT_EQ(client_.completion_status().error_code, net::ERR_FAILED);
  // Lets a start that was merely late show itself before the list is checked.
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(started_.empty());
}

}  // namespace
}  // namespace brivanel
