// A factory the browser made with a header client: its loads that ask for
// it show the exact head before it goes and the raw answer before the
// service acts on it (redirects too), and take the answers; preflights are
// reported with a header client of their own; a load whose factory has no
// header client (a renderer's) is never shown to one, whatever it asks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "platform/base/run_loop.h"
#include "tests/unit/net_service/head_server.h"
#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/network_service.h"
#include "platform/net/test_url_loader_client.h"

namespace platform::net::service {
namespace {

using test::HeadServer;


// The lines after the request line, as "Name: value".
std::vector<std::string> LinesOf(const std::string& head) {
  std::vector<std::string> lines;
  size_t at = head.find("\r\n");
  while (at != std::string::npos && at + 2 < head.size()) {
    const size_t end = head.find("\r\n", at + 2);
    lines.push_back(head.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2));
    at = end;
  }
  return lines;
}

std::vector<std::string> LinesOf(const HttpRequestHeaders& headers) {
  std::vector<std::string> lines;
  for (const auto& line : headers.GetHeaderVector()) lines.push_back(line.key + ": " + line.value);
  return lines;
}

// One load's header client, answering by its table (absent: go on as is).
class ScriptedLoaderClient : public TrustedHeaderClient {
 public:
  void OnBeforeSendHeaders(HttpRequestHeaders headers, BeforeSendHeadersCallback callback) override {
    sent.push_back(headers);
    if (hold) {
      held_send = std::move(callback);
      return;
    }
    std::move(callback).Run(send_error, send_answer);
  }
  void OnHeadersReceived(std::string raw, IPEndPoint remote,
                         HeadersReceivedCallback callback) override {
    received.push_back(raw);
    endpoints.push_back(remote);
    std::move(callback).Run(OK, head_answer, redirect_answer);
  }

  ipc::Receiver<TrustedHeaderClient> receiver{this};
  std::vector<HttpRequestHeaders> sent;
  std::vector<std::string> received;
  std::vector<IPEndPoint> endpoints;
  int send_error = OK;
  std::optional<HttpRequestHeaders> send_answer;
  std::optional<std::string> head_answer;
  std::optional<base::Url> redirect_answer;
  bool hold = false;
  BeforeSendHeadersCallback held_send;
};

// The factory's header client: binds each load's pipe to the next of its
// scripted clients, recording the ids and preflights it was told of.
class ScriptedFactoryClient : public TrustedURLLoaderHeaderClient {
 public:
  void OnLoaderCreated(int32_t request_id,
                       PendingReceiver<TrustedHeaderClient> header_client) override {
    ids.push_back(request_id);
    loads.push_back(std::make_unique<ScriptedLoaderClient>());
    Setup(*loads.back());
    loads.back()->receiver.Bind(std::move(header_client));
  }
  void OnLoaderForCorsPreflightCreated(ResourceRequest request,
                                       PendingReceiver<TrustedHeaderClient> header_client) override {
    preflights.push_back(request);
    preflight_clients.push_back(std::make_unique<ScriptedLoaderClient>());
    preflight_clients.back()->receiver.Bind(std::move(header_client));
  }

  std::function<void(ScriptedLoaderClient&)> Setup = [](ScriptedLoaderClient&) {};
  ipc::Receiver<TrustedURLLoaderHeaderClient> receiver{this};
  std::vector<int32_t> ids;
  std::vector<std::unique_ptr<ScriptedLoaderClient>> loads;
  std::vector<ResourceRequest> preflights;
  std::vector<std::unique_ptr<ScriptedLoaderClient>> preflight_clients;
};

class HeaderClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    NetworkServiceHost::Get()->CreateNetworkContext(std::move(receiver), NetworkContextParams());
    context_.Bind(std::move(remote));
  }
  void TearDown() override {
    factory_.reset();
    context_.reset();
    NetworkServiceHost::Shutdown();
    base::RunLoop().RunUntilIdle();
  }

  // A factory with `params`, with the scripted header client or none.
  void MakeFactory(URLLoaderFactoryParams params, bool header_client) {
    auto [factory, factory_receiver] = ipc::CreateInterfacePipe<URLLoaderFactory>();
    if (header_client) {
      auto [client_remote, client_receiver] =
          ipc::CreateInterfacePipe<TrustedURLLoaderHeaderClient>();
      ASSERT_TRUE(factory_client_.receiver.Bind(std::move(client_receiver)));
      context_->CreateURLLoaderFactoryWithHeaderClient(std::move(factory_receiver), params,
                                                       std::move(client_remote));
    } else {
      context_->CreateURLLoaderFactory(std::move(factory_receiver), params);
    }
    factory_.Bind(std::move(factory));
  }
  void MakeTrustedFactory(bool header_client) {
    URLLoaderFactoryParams params;
    params.is_trusted = true;
    MakeFactory(params, header_client);
  }

  void Start(TestURLLoaderClient* client, ResourceRequest request, uint32_t options,
             int32_t request_id = 7) {
    auto [loader, loader_receiver] = ipc::CreateInterfacePipe<URLLoader>();
    loader_.Bind(std::move(loader));
    factory_->CreateLoaderAndStart(std::move(loader_receiver), request_id, options,
                                   std::move(request), client->CreateRemote());
  }
  static ResourceRequest Get(const std::string& url) {
    ResourceRequest request;
    request.url = base::Url(url);
    return request;
  }

  base::SingleThreadTaskExecutor executor_;
  ipc::Remote<NetworkContext> context_;
  ipc::Remote<URLLoaderFactory> factory_;
  ipc::Remote<URLLoader> loader_;
  ScriptedFactoryClient factory_client_;
};

const char kPlainAnswer[] =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nSet-Cookie: s=1\r\nX-Twice: a\r\n"
    "X-Twice: b\r\nContent-Length: 2\r\n\r\nok";

TEST_F(HeaderClientTest, TheClientSeesTheExactHeadAndTheRawAnswerAndItsAnswersAreActedOn) {
  HeadServer server([](const std::string&) { return std::string(kPlainAnswer); });
  MakeTrustedFactory(true);
  factory_client_.Setup = [](ScriptedLoaderClient& load) {
    HttpRequestHeaders answer;
    answer.SetHeader("X-Added", "yes");
    // The service's own lines stay the service's.
    answer.SetHeader("Host", "elsewhere.test");
    answer.SetHeader("Content-Length", "99");
    load.send_answer = answer;
    load.head_answer = std::string("HTTP/1.1 201 Made\r\nContent-Type: text/plain\r\nX-B: 2\r\n\r\n");
  };
  ResourceRequest request = Get(server.Url("/a"));
  request.headers.SetHeader("X-Page", "1");
  TestURLLoaderClient client;
  Start(&client, request, kURLLoadOptionUseHeaderClient, 42);
  ASSERT_TRUE(client.RunUntilComplete());
  EXPECT_EQ(client.completion_status().error_code, OK);
  ASSERT_EQ(factory_client_.ids, std::vector<int32_t>{42});
  ScriptedLoaderClient& load = *factory_client_.loads[0];
  ASSERT_EQ(load.sent.size(), 1u);
  // What the client was shown is what the service was about to write: the
  // page's line and the service's own (Host, Accept-Encoding, ...).
  const std::vector<std::string> shown = LinesOf(load.sent[0]);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "X-Page: 1"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Host: 127.0.0.1:" + std::to_string(server.port())),
            shown.end());
  ASSERT_EQ(server.heads().size(), 1u);
  // What went out is the answer with the service's lines kept: the
  // page's line the answer left out is gone.
  std::vector<std::string> expected;
  for (const std::string& line : shown) {
    if (IsServiceOwnedRequestHeader(line.substr(0, line.find(':')))) expected.push_back(line);
  }
  expected.push_back("X-Added: yes");
  EXPECT_EQ(LinesOf(server.heads()[0]), expected);
  // The raw answer as it came (Set-Cookie and a repeated line too), from
  // the server's endpoint.
  ASSERT_EQ(load.received.size(), 1u);
  EXPECT_EQ(load.received[0] + "\r\nok", kPlainAnswer);
  EXPECT_EQ(load.endpoints[0].ToString(), "127.0.0.1:" + std::to_string(server.port()));
  // The replaced head is the one the client gets; the body is the server's.
  EXPECT_EQ(client.response_head().headers->response_code(), 201);
  EXPECT_EQ(client.response_head().headers->GetNormalizedHeader("X-B"), "2");
  EXPECT_FALSE(client.response_head().headers->HasHeader("X-Twice"));
  EXPECT_EQ(client.body(), "ok");
}

TEST_F(HeaderClientTest, RedirectsAreShownAndAnAnswerMayRedirectOrStopTheLoad) {
  HeadServer server([](const std::string& head) {
    if (base::StartsWith(head, "GET /from "))
      return std::string("HTTP/1.1 302 Found\r\nLocation: /to\r\nContent-Length: 0\r\n\r\n");
    return std::string(kPlainAnswer);
  });
  MakeTrustedFactory(true);
  {
    TestURLLoaderClient client;
    Start(&client, Get(server.Url("/from")), kURLLoadOptionUseHeaderClient);
    ASSERT_TRUE(client.RunUntilRedirectReceived());
    loader_->FollowRedirect({}, {}, {}, std::nullopt);
    ASSERT_TRUE(client.RunUntilComplete());
    EXPECT_EQ(client.completion_status().error_code, OK);
    // One header client for the load; both heads of each side through it.
    ASSERT_EQ(factory_client_.loads.size(), 1u);
    ScriptedLoaderClient& load = *factory_client_.loads[0];
    ASSERT_EQ(load.received.size(), 2u);
    EXPECT_TRUE(base::StartsWith(load.received[0], "HTTP/1.1 302 Found"));
    // Two sent heads, or three when a kept-alive connection the server had
    // closed made the loader send one again.
    EXPECT_GE(load.sent.size(), 2u);
    EXPECT_LE(load.sent.size(), 3u);
  }
  {
    // A redirect in the headers-received answer: a 307 to its URL.
    factory_client_.Setup = [&](ScriptedLoaderClient& load) {
      load.redirect_answer = base::Url(server.Url("/elsewhere?x"));
    };
    TestURLLoaderClient client;
    Start(&client, Get(server.Url("/a")), kURLLoadOptionUseHeaderClient);
    ASSERT_TRUE(client.RunUntilRedirectReceived());
    EXPECT_EQ(client.redirect_info().status_code, 307);
    EXPECT_EQ(client.redirect_info().new_url.spec(), server.Url("/elsewhere?x"));
  }
  {
    // An error answer before sending: nothing goes out.
    const size_t heads = server.heads().size();
    factory_client_.Setup = [](ScriptedLoaderClient& load) { load.send_error = ERR_BLOCKED_BY_CLIENT; };
    TestURLLoaderClient client;
    Start(&client, Get(server.Url("/a")), kURLLoadOptionUseHeaderClient);
    ASSERT_TRUE(client.RunUntilComplete());
    EXPECT_EQ(client.completion_status().error_code, ERR_BLOCKED_BY_CLIENT);
    EXPECT_EQ(server.heads().size(), heads);
  }
  {
    // The client's pipe closes while the service waits: the load ends.
    factory_client_.Setup = [](ScriptedLoaderClient& load) { load.hold = true; };
    TestURLLoaderClient client;
    Start(&client, Get(server.Url("/a")), kURLLoadOptionUseHeaderClient);
    const base::TimeTicks start = base::TimeTicks::Now();
    while (!(factory_client_.loads.size() == 4 && factory_client_.loads[3]->held_send) &&
           base::TimeTicks::Now() - start < base::TimeDelta::FromSeconds(30)) {
      base::RunLoop().RunUntilIdle();
      usleep(1000);
    }
    ASSERT_EQ(factory_client_.loads.size(), 4u);
    factory_client_.loads[3]->receiver.reset();
    factory_client_.loads[3]->held_send = {};
    ASSERT_TRUE(client.RunUntilComplete());
    EXPECT_EQ(client.completion_status().error_code, ERR_ABORTED);
  }
}

// From the renderer's side: the option on a factory without a header
// client (every renderer's) is not honoured, and the browser's factory
// with one shows only the loads that ask for it.
TEST_F(HeaderClientTest, TheOptionIsHonouredOnlyOnAFactoryWithAHeaderClient) {
  HeadServer server([](const std::string&) { return std::string(kPlainAnswer); });
  {
    URLLoaderFactoryParams params;
    params.process_id = 5;
    params.request_initiator_origin_lock = "http://127.0.0.1:" + std::to_string(server.port());
    MakeFactory(params, false);
    TestURLLoaderClient client;
    Start(&client, Get(server.Url("/a")), kURLLoadOptionUseHeaderClient);
    ASSERT_TRUE(client.RunUntilComplete());
    EXPECT_EQ(client.completion_status().error_code, OK);
    // Nor does a renderer's copy of the head carry what only the browser sees.
    EXPECT_FALSE(client.response_head().headers->HasHeader("Set-Cookie"));
    factory_.reset();
  }
  MakeTrustedFactory(true);
  TestURLLoaderClient client;
  Start(&client, Get(server.Url("/a")), 0);
  ASSERT_TRUE(client.RunUntilComplete());
  EXPECT_EQ(client.completion_status().error_code, OK);
  base::RunLoop().RunUntilIdle();
  EXPECT_TRUE(factory_client_.ids.empty());
}

TEST_F(HeaderClientTest, APreflightIsReportedWithItsOwnHeaderClient) {
  HeadServer server([](const std::string& head) {
    if (base::StartsWith(head, "OPTIONS "))
      return std::string(
          "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: http://page.test\r\n"
          "Access-Control-Allow-Headers: x-custom\r\nContent-Length: 0\r\n\r\n");
    return std::string(
        "HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: http://page.test\r\nContent-Length: 2\r\n\r\nok");
  });
  URLLoaderFactoryParams params;
  params.process_id = 5;
  params.request_initiator_origin_lock = "http://page.test";
  MakeFactory(params, true);
  ResourceRequest request = Get(server.Url("/data"));
  request.mode = RequestMode::kCors;
  request.credentials_mode = CredentialsMode::kOmit;
  request.request_initiator = base::Url("http://page.test/");
  request.headers.SetHeader("X-Custom", "1");
  TestURLLoaderClient client;
  Start(&client, request, kURLLoadOptionUseHeaderClient);
  ASSERT_TRUE(client.RunUntilComplete());
  EXPECT_EQ(client.completion_status().error_code, OK) << client.completion_status().cors_error_reason;
  ASSERT_EQ(factory_client_.preflights.size(), 1u);
  EXPECT_EQ(factory_client_.preflights[0].method, "OPTIONS");
  EXPECT_EQ(factory_client_.preflights[0].url.spec(), server.Url("/data"));
  ScriptedLoaderClient& preflight = *factory_client_.preflight_clients[0];
  ASSERT_EQ(preflight.sent.size(), 1u);
  EXPECT_TRUE(preflight.sent[0].HasHeader("Access-Control-Request-Headers"));
  ASSERT_EQ(preflight.received.size(), 1u);
  EXPECT_TRUE(base::StartsWith(preflight.received[0], "HTTP/1.1 204"));
  // The request itself has its own.
  ASSERT_EQ(factory_client_.loads.size(), 1u);
  EXPECT_EQ(factory_client_.loads[0]->sent.size(), 1u);
  const std::vector<std::string> heads = server.heads();
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_TRUE(base::StartsWith(heads[0], "OPTIONS /data "));
}

}  // namespace
}  // namespace platform::net::service
