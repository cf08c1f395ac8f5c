// The service as a renderer's factory reaches it: what such a factory may
// not do, checked before anything leaves the machine.
#include "platform/net/service/network_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/run_loop.h"
#include "platform/net/net_errors.h"
#include "platform/net/test_url_loader_client.h"

namespace platform::net::service {
namespace {

class NetworkServiceTest : public ::testing::Test {
 protected:
  // Writing to a socket whose peer has closed raises SIGPIPE, which by default would end the whole
  // test process.
  void SetUp() override { signal(SIGPIPE, SIG_IGN); }
  void TearDown() override {
    // The context goes before the service it belongs to. The last step runs the tasks both leave
    // behind while the executor still exists.
    context_.reset();
    NetworkServiceHost::Shutdown();
    base::RunLoop().RunUntilIdle();
  }

  // A factory of a fresh context with the rights of `params`.
  ipc::Remote<URLLoaderFactory> Factory(URLLoaderFactoryParams params) {
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    // The service gets the receiving end and the test keeps the remote. Nothing waits for the
    // context to exist: the factory request below is simply sent on the pipe after it.
    NetworkServiceHost::Get()->CreateNetworkContext(std::move(receiver), NetworkContextParams());
    context_.Bind(std::move(remote));
    auto [factory, factory_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
    context_->CreateURLLoaderFactory(std::move(factory_receiver), std::move(params));
    return ipc::Remote<URLLoaderFactory>(std::move(factory));
  }

  // Runs one request to its end and returns its net error. The loader and the client are locals
  // that live until the wait is over.
  int Load(URLLoaderFactory* factory, ResourceRequest request) {
    TestURLLoaderClient client;
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(request),
                                  client.CreateRemote());
    EXPECT_TRUE(client.RunUntilComplete());
    // A load that never completes gives 1, which matches none of the errors the tests expect.
    return client.has_received_completion() ? client.completion_status().error_code : 1;
  }

  // Declared before the context's remote, so it is destroyed after it.
  base::SingleThreadTaskExecutor executor_;
  ipc::Remote<NetworkContext> context_;
};

TEST_F(NetworkServiceTest, RendererFactoriesAreHeldToTheirOriginAndNameNoFiles) {
  URLLoaderFactoryParams renderer;
  // The lock ties this factory to one origin. The browser's parameters below set trust instead and
  // name no lock.
  renderer.request_initiator_origin_lock = "http://page.test";
  URLLoaderFactoryParams browser;
  browser.is_trusted = true;
  // Port 1 on loopback: a request that passes the checks is refused there.
  const base::Url target("http://127.0.0.1:1/upload");
  auto request = [&](std::optional<std::string> initiator, bool file) {
    ResourceRequest r;
    r.method = "POST";
    r.url = target;
    if (initiator) r.request_initiator = base::Url(*initiator);
    r.request_body = ResourceRequestBody::CreateFromBytes("x");
    // The range follows the byte already in the body, so the file is one element of a mixed body.
    if (file) r.request_body->AppendFileRange(base::FilePath("/etc/hostname"), 0, 10, base::Time());
    return r;
  };
  // The error tells how far a request came. ERR_CONNECTION_REFUSED means it passed the checks and
  // reached the socket, while the other two mean it was stopped before that.
  struct Case {
    const char* name;
    bool trusted;
    std::optional<std::string> initiator;
    bool file;
    int error;
  } cases[] = {
      {"its own origin", false, "http://page.test", false, ERR_CONNECTION_REFUSED},
      {"no initiator: its own", false, std::nullopt, false, ERR_CONNECTION_REFUSED},
      {"another origin", false, "http://other.test", false, ERR_FAILED},
      {"a file in the body", false, "http://page.test", true, ERR_ACCESS_DENIED},
      {"the browser's file", true, std::nullopt, true, ERR_CONNECTION_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a context and factory of its own, so no case depends on the one before.
    ipc::Remote<URLLoaderFactory> factory = Factory(c.trusted ? browser : renderer);
    EXPECT_EQ(Load(factory.get(), request(c.initiator, c.file)), c.error);
  }
}

TEST_F(NetworkServiceTest, ARestartEndsTheLoadInFlightWithAborted) {
  // A server that takes connections (the kernel's backlog) and never answers.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  // The port stays zero, so the kernel picks a free one, and getsockname below reads it back for
  // the URL.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";

  URLLoaderFactoryParams browser;
  browser.is_trusted = true;
  ipc::Remote<URLLoaderFactory> factory = Factory(browser);
  TestURLLoaderClient client;
  auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
  ResourceRequest r;
  r.url = base::Url(url);
  factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(r), client.CreateRemote());
  // Until the service's socket reached the server: the load is in flight.
  pollfd ready{listener, POLLIN, 0};
  // The listener becomes readable once a connection waits in the backlog, so no accept is needed.
  // After 30 seconds poll returns 0 and the test fails instead of hanging.
  ASSERT_EQ(poll(&ready, 1, 30000), 1);
  const int before = NetworkServiceHost::Get()->generation();
  NetworkServiceHost::Get()->Restart();
  ASSERT_TRUE(client.RunUntilComplete());
  // The client belongs to the old service and must still hear an end to its load, not wait for an
  // answer that cannot come.
  EXPECT_EQ(client.completion_status().error_code, ERR_ABORTED);
  EXPECT_EQ(NetworkServiceHost::Get()->generation(), before + 1);
  // A context of the new service loads.
  ipc::Remote<URLLoaderFactory> again = Factory(browser);
  ResourceRequest refused;
  refused.url = base::Url("http://127.0.0.1:1/");
  // A refused connection is the good result here: the new service took the request as far as the
  // network.
  EXPECT_EQ(Load(again.get(), refused), ERR_CONNECTION_REFUSED);
  close(listener);
}

// A listener on loopback that answers every request on every connection
// with an empty 200 and counts them, on a thread of its own.
class CountingServer {
 public:
  // The socket is bound and the port known before the thread starts, so port() is valid as soon as
  // the constructor returns and Serve sees finished fields.
  CountingServer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    listen(listener_, 64);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~CountingServer() {
    // Wakes the poll in Serve with a hang-up on the listener, which ends its loop. Without it the
    // join could wait until poll times out.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  uint16_t port() const { return port_; }
  int requests() const { return requests_.load(); }

 private:
  void Serve() {
    // The entries of fds and heads go in pairs: heads[i] holds the unanswered bytes of connection
    // fds[i]. Index 0 is the listener, whose head stays empty.
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    std::vector<std::string> heads(1);
    for (;;) {
      if (poll(fds.data(), fds.size(), 30000) <= 0) return;
      if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) break;
      if (fds[0].revents & POLLIN) {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) break;
        // The new entry has no events yet, so the loop below passes over it until the next poll.
        fds.push_back({fd, POLLIN, 0});
        heads.emplace_back();
      }
      // Goes backwards so that erasing an entry does not shift those still to be visited. With
      // three entries it visits 2, then 1, and never the listener at 0.
      for (size_t i = fds.size(); i-- > 1;) {
        if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
        char buffer[4096];
        const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
        // Zero means the peer closed the connection. Both vectors lose the same index, which keeps
        // the pairs aligned.
        if (n <= 0) {
          close(fds[i].fd);
          fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
          heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(i));
          continue;
        }
        heads[i].append(buffer, static_cast<size_t>(n));
        // One read may bring part of a head or several heads. Each blank line counts as one
        // request and the rest stays for the next read. This suits requests without a body, whose
        // bytes would otherwise be taken for the next head.
        for (size_t end; (end = heads[i].find("\r\n\r\n")) != std::string::npos;) {
          heads[i].erase(0, end + 4);
          // Counted before the answer is written, so a client that has its response is already in
          // the count. The counter is atomic because the test reads it from another thread.
          ++requests_;
          static constexpr char kAnswer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
          (void)!write(fds[i].fd, kAnswer, sizeof(kAnswer) - 1);
        }
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) close(fds[i].fd);
  }

  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

// Settings sent on the context's pipe are in force for every load sent on
// a factory after them, however fast the two follow each other.
TEST_F(NetworkServiceTest, ALoadSentAfterSettingsUsesThem) {
  CountingServer origin;
  CountingServer proxy;
  URLLoaderFactoryParams browser;
  browser.is_trusted = true;
  ipc::Remote<URLLoaderFactory> factory = Factory(browser);
  ProxyConfig through;
  through.mode = ProxyConfig::Mode::kFixedServers;
  // The target is on loopback too, and its loads must still go through this proxy.
  through.proxy_rules = "127.0.0.1:" + std::to_string(proxy.port());
  ProxyConfig direct;
  constexpr int kRounds = 20;
  // Held by pointer, so each client keeps its address while the vector grows.
  std::vector<std::unique_ptr<TestURLLoaderClient>> clients;
  // Keeps the loaders' remotes beyond the lambda, since the loads finish only in the waits further
  // down.
  std::vector<ipc::Remote<URLLoader>> loaders;
  auto load = [&](int i) {
    clients.push_back(std::make_unique<TestURLLoaderClient>());
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    loaders.emplace_back(std::move(loader));
    ResourceRequest r;
    r.url = base::Url("http://127.0.0.1:" + std::to_string(origin.port()) + "/" + std::to_string(i));
    factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(r),
                                  clients.back()->CreateRemote());
  };
  // Back to back, nothing run between them: through the proxy, then direct.
  for (int i = 0; i < kRounds; ++i) {
    // The callback does nothing and is not waited for: the order of sending alone has to put the
    // settings before the load.
    context_->SetProxyConfig(through, base::BindOnce([] {}));
    load(i);
  }
  // The first place that runs the loop, so all 20 pairs of settings and load are already queued by
  // now.
  for (auto& client : clients) ASSERT_TRUE(client->RunUntilComplete());
  EXPECT_EQ(proxy.requests(), kRounds);
  // The proxy answers by itself and forwards nothing, so a request seen here would have gone
  // around it.
  EXPECT_EQ(origin.requests(), 0);
  // Leaves only the second batch for the next wait.
  clients.clear();
  for (int i = 0; i < kRounds; ++i) {
    context_->SetProxyConfig(direct, base::BindOnce([] {}));
    load(i);
  }
  for (auto& client : clients) ASSERT_TRUE(client->RunUntilComplete());
  // The proxy's count must stand still. One load using the old settings would make it 21 and leave
  // the origin at 19.
  EXPECT_EQ(proxy.requests(), kRounds);
  EXPECT_EQ(origin.requests(), kRounds);
}

// Hears where the request body got, as a client that asked for it.
class ProgressClient : public TestURLLoaderClient {
 public:
  // Sorts each report by whether the response has already come, then hands it and its ack on to
  // the base class.
  void OnUploadProgress(int64_t position, int64_t total, base::OnceClosure ack) override {
    if (has_received_response()) {
      late = true;
    } else {
      reports.emplace_back(position, total);
    }
    TestURLLoaderClient::OnUploadProgress(position, total, std::move(ack));
  }
  std::vector<std::pair<int64_t, int64_t>> reports;
  bool late = false;
};

TEST_F(NetworkServiceTest, UploadProgressRisesToTheWholeBodyBeforeTheAnswer) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // This is 5,242,880 bytes, at least 80 fills of the server's 65,536-byte buffer, so there is
  // room for reports before the last one.
  constexpr size_t kBody = 5 * 1024 * 1024;
  // Reads the head and the whole body, then answers.
  size_t received = 0;
  std::thread server([listener, &received] {
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::string head;
    char buffer[65536];
    size_t body = 0;
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n <= 0) break;
      // The second condition matters when a read ends exactly at the blank line: body is still 0,
      // but the next bytes belong to the body and not to the head.
      if (body == 0 && head.find("\r\n\r\n") == std::string::npos) {
        head.append(buffer, static_cast<size_t>(n));
        const size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos) continue;
        // Body bytes that came with the head count too. With 200 bytes read and the blank line at
        // 150, 200 - 150 - 4 leaves 46.
        body = head.size() - end - 4;
      } else {
        body += static_cast<size_t>(n);
      }
      if (body >= kBody) break;
    }
    // Set even when the connection ends early, so that a short body shows up in the comparison
    // below.
    received = body;
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)!write(fd, answer.data(), answer.size());
    close(fd);
  });

  URLLoaderFactoryParams browser;
  browser.is_trusted = true;
  ipc::Remote<URLLoaderFactory> factory = Factory(browser);
  ProgressClient client;
  auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
  ResourceRequest r;
  r.method = "POST";
  r.url = base::Url("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/upload");
  r.request_body = ResourceRequestBody::CreateFromBytes(std::string(kBody, 'u'));
  r.enable_upload_progress = true;
  factory->CreateLoaderAndStart(std::move(loader_receiver), 0, 0, std::move(r), client.CreateRemote());
  ASSERT_TRUE(client.RunUntilComplete());
  // The thread writes received without a lock, so it may be read only after this join.
  server.join();
  close(listener);
  EXPECT_EQ(client.completion_status().error_code, OK);
  EXPECT_EQ(received, kBody);
  // One report could be just the final total. Two or more show progress on the way.
  ASSERT_GE(client.reports.size(), 2u);
  for (size_t i = 0; i < client.reports.size(); ++i) {
    EXPECT_EQ(client.reports[i].second, static_cast<int64_t>(kBody));
    if (i > 0) {
      // Strictly greater, so a repeated position fails as well as one that goes back.
      EXPECT_GT(client.reports[i].first, client.reports[i - 1].first);
    }
  }
  // The last report has to reach the full size, not stop at the last step before it.
  EXPECT_EQ(client.reports.back().first, static_cast<int64_t>(kBody));
  EXPECT_FALSE(client.late);
}

}  // namespace
}  // namespace platform::net::service
