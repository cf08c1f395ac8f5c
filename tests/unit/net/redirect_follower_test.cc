// Redirects across loaders: within a scheme on the same loader, to another
// scheme by a new loader from that scheme's factory, all of them counted.
#include "platform/net/redirect_follower.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/run_loop.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace platform::net {
namespace {

// Where each URL redirects to; a URL not in the table answers 200 with its
// own text as the body.
using RedirectTable = std::map<std::string, std::string>;

// A loader that, like a protocol handler's, follows redirects within its
// own scheme only and completes with ERR_UNSAFE_REDIRECT for any other.
class FakeLoader : public URLLoader {
 public:
  FakeLoader(std::string scheme, const RedirectTable* table, PendingReceiver<URLLoader> loader,
             PendingRemote<URLLoaderClient> client)
      : scheme_(std::move(scheme)), table_(table) {
    receiver_.Bind(std::move(loader));
    client_.Bind(std::move(client));
  }
  void Go(const base::Url& url) {
    auto it = table_->find(url.spec());
    if (it == table_->end()) {
      auto pipe = ipc::CreateDataPipe();
      size_t written = 0;
      pipe->producer.WriteData(url.spec(), &written);
      pipe->producer.reset();
      URLResponseHead head;
      head.headers = std::make_shared<HttpResponseHeaders>("HTTP/1.1 200 OK");
      client_->OnReceiveResponse(std::move(head), std::move(pipe->consumer));
      client_->OnComplete(URLLoaderCompletionStatus(OK));
      return;
    }
    RedirectInfo info;
    info.status_code = 302;
    info.new_method = "GET";
    info.new_url = base::Url(it->second);
    next_ = info.new_url;
    client_->OnReceiveRedirect(std::move(info), URLResponseHead());
  }
  void FollowRedirect(std::vector<std::string>, HttpRequestHeaders, HttpRequestHeaders,
                      std::optional<base::Url>) override {
    if (next_.scheme() != scheme_) {
      client_->OnComplete(URLLoaderCompletionStatus(ERR_UNSAFE_REDIRECT));
      return;
    }
    Go(next_);
  }

 private:
  std::string scheme_;
  const RedirectTable* table_;
  base::Url next_;
  ipc::Receiver<URLLoader> receiver_{this};
  ipc::Remote<URLLoaderClient> client_;
};

class FakeFactory : public URLLoaderFactory {
 public:
  FakeFactory(std::string scheme, const RedirectTable* table, std::vector<std::string>* started)
      : scheme_(std::move(scheme)), table_(table), started_(started) {}
  PendingRemote<URLLoaderFactory> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
    receiver_.Bind(std::move(receiver));
    return std::move(remote);
  }
  void CreateLoaderAndStart(PendingReceiver<URLLoader> loader, int32_t, uint32_t,
                            ResourceRequest request,
                            PendingRemote<URLLoaderClient> client) override {
    started_->push_back(request.url.spec());
    loaders_.push_back(std::make_unique<FakeLoader>(scheme_, table_, std::move(loader),
                                                    std::move(client)));
    loaders_.back()->Go(request.url);
  }
  void Clone(PendingReceiver<URLLoaderFactory>) override {}

 private:
  std::string scheme_;
  const RedirectTable* table_;
  std::vector<std::string>* started_;
  std::vector<std::unique_ptr<FakeLoader>> loaders_;
  ipc::Receiver<URLLoaderFactory> receiver_{this};
};

class Recorder : public RedirectFollower::Delegate {
 public:
  explicit Recorder(std::map<std::string, ipc::Remote<URLLoaderFactory>>* factories)
      : factories_(factories) {}
  ipc::Remote<URLLoaderFactory>* FactoryFor(const std::string& scheme) override {
    auto it = factories_->find(scheme);
    return it == factories_->end() ? nullptr : &it->second;
  }
  void OnResponse(URLResponseHead, ipc::DataPipeConsumerHandle) override { responded = true; }
  void OnComplete(const URLLoaderCompletionStatus& status) override {
    error = status.error_code;
    if (quit) quit.Run();
  }
  bool responded = false;
  int error = 1;
  base::RepeatingClosure quit;

 private:
  std::map<std::string, ipc::Remote<URLLoaderFactory>>* factories_;
};

class RedirectFollowerTest : public test::LoaderTestBase {};

TEST_F(RedirectFollowerTest, CrossSchemeRedirectsStartANewLoaderAndAllCount) {
  RedirectTable table = {
      {"a://h/1", "a://h/2"},   {"a://h/2", "b://h/3"},  // within, then across
      {"a://h/to-c", "c://h/"},                          // a scheme with no factory
      {"a://h/ping", "b://h/pong"}, {"b://h/pong", "a://h/ping"},  // endless, across
  };
  struct Case {
    const char* url;
    bool restart;
    int error;
    size_t redirects;
    std::vector<std::string> started;  // the loaders made, by their first URL
  } cases[] = {
      {"a://h/1", true, OK, 2, {"a://h/1", "b://h/3"}},
      {"a://h/1", false, ERR_UNSAFE_REDIRECT, 2, {"a://h/1"}},
      {"a://h/to-c", true, ERR_UNKNOWN_URL_SCHEME, 1, {"a://h/to-c"}},
      {"a://h/ping", true, ERR_TOO_MANY_REDIRECTS, kRedirectLimit + 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<std::string> started;
    FakeFactory a("a", &table, &started), b("b", &table, &started);
    std::map<std::string, ipc::Remote<URLLoaderFactory>> factories;
    factories["a"].Bind(a.Bind());
    factories["b"].Bind(b.Bind());
    Recorder recorder(&factories);
    RedirectFollower follower(&recorder);
    follower.set_restart_across_schemes(c.restart);
    base::RunLoop loop;
    recorder.quit = loop.QuitClosure();
    ResourceRequest request;
    request.url = base::Url(c.url);
    follower.Start(std::move(request));
    loop.Run();
    EXPECT_EQ(recorder.error, c.error);
    EXPECT_EQ(recorder.responded, c.error == OK);
    EXPECT_EQ(follower.redirects().size(), c.redirects);
    if (!c.started.empty()) {
      EXPECT_EQ(started, c.started);
    }
    // The endless case alternates loaders: one per redirect and the first.
    if (c.error == ERR_TOO_MANY_REDIRECTS) {
      EXPECT_EQ(started.size(), size_t{kRedirectLimit} + 1);
    }
  }
}

}  // namespace
}  // namespace platform::net
