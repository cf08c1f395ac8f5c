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
#include "tests/unit/net/redirecting_factory.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace platform::net {
namespace {

using test::FakeFactory;
using test::RedirectTable;

// Answers the follower's factory lookups from the test's map and keeps the outcome for the checks.
// The map is borrowed, so it has to outlive the recorder.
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
  // Matches none of the expected codes, so a case can't pass on a result that was not set.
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
    // Shared by both factories, so it gives the order of starts across schemes.
    std::vector<std::string> started;
    FakeFactory a("a", &table, &started), b("b", &table, &started);
    std::map<std::string, ipc::Remote<URLLoaderFactory>> factories;
    factories["a"].Bind(a.Bind());
    factories["b"].Bind(b.Bind());
    Recorder recorder(&factories);
    RedirectFollower follower(&recorder);
    follower.set_restart_across_schemes(c.restart);
    base::RunLoop loop;
    // Has to be set before Start, or a completion could find no closure to run and loop.Run()
    // would not return.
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
      // The redirect over the limit is recorded but starts no loader, so redirects and loaders
      // both come to kRedirectLimit + 1.
      EXPECT_EQ(started.size(), size_t{kRedirectLimit} + 1);
    }
  }
}

}  // namespace
}  // namespace platform::net
