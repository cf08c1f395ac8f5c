// Loads through a real context keep Set-Cookie and send Cookie, except
// when the load options block cookies; the context's cookie manager sees
// (and tells its listener of) what the loads stored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/base/run_loop.h"
#include "tests/unit/net_service/head_server.h"
#include "platform/base/scoped_temp_dir.h"
#include "platform/net/cookies/canonical_cookie.h"
#include "platform/net/service/cookie_manager.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/network_service.h"
#include "platform/net/test_url_loader_client.h"

namespace platform::net::service {
namespace {

// Answers every request with 200, the Set-Cookie of its path's last
// segment ("/set/a=1" sets "a=1"), and records the Cookie it came with.
class CookieServer {
 public:
  // The answer function runs on the server's own thread. It captures nothing and works from the
  // head alone, so it needs no lock.
  CookieServer()
      : server_([](const std::string& head) {
          const size_t space = head.find(' ');
          // Takes the text between the first two spaces. In "GET /set/a=1 HTTP/1.1" the spaces are
          // at 3 and 12, so 8 characters from position 4 give "/set/a=1".
          const std::string path = head.substr(space + 1, head.find(' ', space + 1) - space - 1);
          std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n";
          // For "/set/" alone the header goes out with an empty value, and the test below expects
          // that to store nothing.
          if (path.rfind("/set/", 0) == 0) response += "Set-Cookie: " + path.substr(5) + "\r\n";
          return response + "\r\n";
        }) {}
  std::string Url(const std::string& path) const { return server_.Url(path); }
  // Gives one entry per recorded request, in order, with an empty string where no Cookie header
  // came. The positions therefore line up with the order of the loads.
  std::vector<std::string> cookies() {
    std::vector<std::string> cookies;
    for (const std::string& head : server_.heads()) {
      std::string cookie;
      // The 10 skips the line break and "Cookie: ". If Cookie is the last line, no line break
      // follows, because the server cuts the head at the blank line; the length is then huge and
      // substr stops at the end of the text.
      if (size_t at = head.find("\r\nCookie: "); at != std::string::npos)
        cookie = head.substr(at + 10, head.find("\r\n", at + 2) - at - 10);
      cookies.push_back(cookie);
    }
    return cookies;
  }

 private:
  test::HeadServer server_;
};

// Collects change reports in the order they arrive, for the test to read once the loop has run.
class Listener : public CookieChangeListener {
 public:
  void OnCookieChange(CookieChangeInfo change) override { changes.push_back(std::move(change)); }
  std::vector<CookieChangeInfo> changes;
};

class CookieLoadsTest : public ::testing::Test {
 protected:
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    // The test's ends of the pipes close before the service shuts down, and the loop then runs
    // once more so that tasks left by the closing can finish.
    factory_.reset();
    context_.reset();
    NetworkServiceHost::Shutdown();
    base::RunLoop().RunUntilIdle();
  }

  // Blocks until the load completes, so a cookie stored by one call is there for the next. Returns
  // the load's error code, or 1 if no completion came.
  int Load(const std::string& url, uint32_t options,
           CredentialsMode mode = CredentialsMode::kInclude, std::string cookie_header = "") {
    ResourceRequest request;
    request.url = base::Url(url);
    request.credentials_mode = mode;
    if (!cookie_header.empty()) request.headers.SetHeader("Cookie", cookie_header);
    TestURLLoaderClient client;
    // The loader end is held in this scope, so its pipe stays open while the client waits.
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    factory_->CreateLoaderAndStart(std::move(loader_receiver), 0, options, std::move(request),
                                   client.CreateRemote());
    EXPECT_TRUE(client.RunUntilComplete());
    return client.has_received_completion() ? client.completion_status().error_code : 1;
  }

  // Runs the loop until `done`, for at most a generous while.
  template <typename Pred>
  void RunUntil(Pred done) {
    // Running out of time isn't reported here; the caller has to check its own condition
    // afterwards.
    const base::TimeTicks start = base::TimeTicks::Now();
    while (!done() && base::TimeTicks::Now() - start < base::TimeDelta::FromSeconds(30)) {
      base::RunLoop().RunUntilIdle();
      usleep(1000);
    }
  }

  // Declared first and so destroyed last, after the remotes below it.
  base::SingleThreadTaskExecutor executor_;
  ipc::Remote<NetworkContext> context_;
  ipc::Remote<URLLoaderFactory> factory_;
};

TEST_F(CookieLoadsTest, LoadsKeepAndSendCookiesUnlessTheirOptionsBlockThem) {
  CookieServer server;
  auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
  NetworkServiceHost::Get()->CreateNetworkContext(std::move(receiver), NetworkContextParams());
  context_.Bind(std::move(remote));
  auto [factory, factory_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
  URLLoaderFactoryParams params;
  params.is_trusted = true;
  context_->CreateURLLoaderFactory(std::move(factory_receiver), params);
  factory_.Bind(std::move(factory));
  auto [manager_remote, manager_receiver] = ipc::CreateInterfacePipe<CookieManager>();
  context_->GetCookieManager(std::move(manager_receiver));
  ipc::Remote<CookieManager> manager(std::move(manager_remote));
  Listener listener;
  auto [listener_remote, listener_receiver] = ipc::CreateInterfacePipe<CookieChangeListener>();
  // Declared after the listener it points to, so it is destroyed first and can't deliver to a dead
  // object.
  ipc::Receiver<CookieChangeListener> listening(&listener);
  ASSERT_TRUE(listening.Bind(std::move(listener_receiver)));
  manager->AddGlobalChangeListener(std::move(listener_remote));
  // The listener is in place once a later call on the same pipe answered
  // (the loads come on another pipe).
  bool flushed = false;
  manager->FlushCookieStore(base::BindOnce([](bool* flushed, int32_t) { *flushed = true; }, &flushed));
  RunUntil([&] { return flushed; });

  // Cookie a=1 is stored here. The next two loads offer b=2 and c=3 but have cookies blocked or
  // omitted, and the fourth replaces a=1 with a=4.
  EXPECT_EQ(Load(server.Url("/set/a=1"), 0), OK);
  EXPECT_EQ(Load(server.Url("/set/b=2"), kURLLoadOptionBlockAllCookies), OK);
  EXPECT_EQ(Load(server.Url("/set/c=3"), 0, CredentialsMode::kOmit), OK);
  EXPECT_EQ(Load(server.Url("/set/a=4"), 0), OK);
  // Cookies set from /set/... have the default path /set.
  EXPECT_EQ(Load(server.Url("/set/"), 0), OK);
  // A header of the browser's own goes first; blocked, it goes alone.
  EXPECT_EQ(Load(server.Url("/set/"), 0, CredentialsMode::kInclude, "own=1"), OK);
  EXPECT_EQ(Load(server.Url("/set/"), kURLLoadOptionBlockAllCookies, CredentialsMode::kInclude,
                 "own=1"),
            OK);
  // The second and third entries are empty although a=1 was already stored, so blocking covers
  // sending as well as storing. The fourth load still sends a=1, since a=4 arrives with its
  // response.
  EXPECT_EQ(server.cookies(),
            (std::vector<std::string>{"", "", "", "a=1", "a=4", "own=1; a=4", "own=1"}));

  // The optional tells an answer with no cookies from no answer yet.
  std::optional<std::vector<CanonicalCookie>> all;
  manager->GetAllCookies(base::BindOnce(
      [](std::optional<std::vector<CanonicalCookie>>* all, int32_t,
         std::vector<CanonicalCookie> cookies) { *all = std::move(cookies); },
      &all));
  // The cookie list and the change reports come over different pipes, so the wait covers both.
  RunUntil([&] { return all && listener.changes.size() >= 3; });
  ASSERT_TRUE(all);
  ASSERT_EQ(all->size(), 1u);
  EXPECT_EQ((*all)[0].value, "4");
  ASSERT_EQ(listener.changes.size(), 3u);
  EXPECT_EQ(listener.changes[0].cause, CookieChangeCause::kInserted);
  // Replacing a cookie gives two reports: the old one leaving, with its old value "1", and then
  // the new one being inserted. Together with the first insertion that makes three, and the
  // blocked b and c add none.
  EXPECT_EQ(listener.changes[1].cause, CookieChangeCause::kOverwrite);
  EXPECT_EQ(listener.changes[1].cookie.value, "1");
  EXPECT_EQ(listener.changes[2].cause, CookieChangeCause::kInserted);
}

// A change is written a little while after it was made, without a flush
// and with the context still open.
TEST_F(CookieLoadsTest, ChangesReachTheFileOnATimer) {
  base::ScopedTempDir dir;
  ASSERT_TRUE(dir.CreateUniqueTempDir());
  NetworkContextParams params;
  NetworkContextFilePaths paths;
  // Directory and file name together say where the cookies are stored; the polling below opens
  // that same path.
  paths.data_directory = dir.GetPath();
  paths.cookie_database_name = "Cookies";
  params.file_paths = paths;
  auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
  NetworkServiceHost::Get()->CreateNetworkContext(std::move(receiver), std::move(params));
  context_.Bind(std::move(remote));
  auto [manager_remote, manager_receiver] = ipc::CreateInterfacePipe<CookieManager>();
  context_->GetCookieManager(std::move(manager_receiver));
  ipc::Remote<CookieManager> manager(std::move(manager_remote));
  CookieInclusionStatus status;
  const base::Url url("https://a.test/");
  // The expiry a day ahead makes this a persistent cookie, not a session cookie. The value is a
  // distinctive word so that it can be found among the raw bytes of the file.
  auto cookie = CanonicalCookie::CreateSanitizedCookie(
      url, "n", "timedwritevalue", "", "/", base::Time(),
      base::Time::Now() + base::TimeDelta::FromDays(1), base::Time(), false, false,
      CookieSameSite::kLax, kDefaultCookiePriority, &status);
  ASSERT_TRUE(cookie);
  bool set = false;
  // The flag turns true when the cookie was accepted, so a refused cookie can be told from one
  // that was not written.
  manager->SetCanonicalCookie(*cookie, url, CookieOptions::MakeAllInclusive(),
                              base::BindOnce([](bool* set, int32_t, CookieAccessResult r) {
                                *set = r.status.IsInclude();
                              }, &set));
  const base::TimeTicks start = base::TimeTicks::Now();
  // Reads the whole file afresh on each call. A file that doesn't exist yet reads as empty and
  // counts as not written.
  auto written = [&] {
    std::ifstream in(dir.GetPath().Append("Cookies").value(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str().find("timedwritevalue") != std::string::npos;
  };
  // The loop has to keep running here, because the reply to the call above arrives through it. The
  // limit of 60 seconds keeps a lost write from hanging the test.
  while (!written() && base::TimeTicks::Now() - start < base::TimeDelta::FromSeconds(60)) {
    base::RunLoop().RunUntilIdle();
    usleep(20000);
  }
  EXPECT_TRUE(set);
  EXPECT_TRUE(written());
  // The lower bound shows that the write waited for the timer; one made at once would end the loop
  // too early. One second of slack is allowed.
  EXPECT_GE(base::TimeTicks::Now() - start,
            base::TimeDelta::FromSeconds(CookieManagerImpl::kWriteDelay.count() - 1));
}

}  // namespace
}  // namespace platform::net::service
