// A WebSocket through the service's context, against a Beast server on a
// thread of its own: the handshake's headers, messages both ways through
// the pipes, closing from either side, and the handshake's failures.
#include <poll.h>
#include <signal.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/base/run_loop.h"
#include "platform/base/strings.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/network_service.h"
#include "platform/net/websocket_interfaces.h"

namespace platform::net::service {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;

// Echoes every message; "origin?" answers the handshake's Origin,
// "agent?" its User-Agent and "cookie?" its Cookie, "close" closes with
// 4001 "server". A request for /401 is answered 401; the 101 of /cookie
// sets two cookies, one HttpOnly. The first requested subprotocol is chosen.
class Server {
 public:
  Server() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~Server() {
    stopping_ = true;
    // A blocking accept wakes for a connection, not for a close.
    asio::io_context io;
    tcp::socket wake(io);
    beast::error_code ignored;
    wake.connect(acceptor_.local_endpoint(), ignored);
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "ws://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }

 private:
  void Run() {
    while (!stopping_) {
      tcp::socket socket(io_);
      beast::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      Serve(std::move(socket));
    }
  }
  void Serve(tcp::socket socket) {
    beast::error_code error;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(socket, buffer, request, error);
    if (error) return;
    if (request.target() == "/401") {
      http::response<http::string_body> answer(http::status::unauthorized, 11);
      answer.set(http::field::www_authenticate, "Basic realm=\"x\"");
      answer.prepare_payload();
      http::write(socket, answer, error);
      return;
    }
    websocket::stream<tcp::socket> ws(std::move(socket));
    std::string protocols(request[http::field::sec_websocket_protocol]);
    const std::string chosen = protocols.substr(0, protocols.find(','));
    const bool sets_cookies = request.target() == "/cookie";
    ws.set_option(websocket::stream_base::decorator([chosen, sets_cookies](websocket::response_type& answer) {
      if (!chosen.empty()) answer.set(http::field::sec_websocket_protocol, chosen);
      if (sets_cookies) {
        answer.insert(http::field::set_cookie, "plain=1; Path=/");
        answer.insert(http::field::set_cookie, "secret=2; Path=/; HttpOnly");
      }
    }));
    ws.read_message_max(8 * 1024 * 1024);
    ws.accept(request, error);
    if (error) return;
    if (request.target() == "/deaf") {
      // Reads whatever comes and never answers, not even a close frame,
      // until the client lets go of the connection.
      char bytes[256];
      while (!error) ws.next_layer().read_some(asio::buffer(bytes), error);
      return;
    }
    while (true) {
      beast::flat_buffer message;
      ws.read(message, error);
      if (error == websocket::error::closed) {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_with_ = std::to_string(ws.reason().code) + " " + std::string(ws.reason().reason.c_str());
      }
      if (error) return;
      std::string text = beast::buffers_to_string(message.data());
      if (ws.got_text() && text == "origin?") text = std::string(request[http::field::origin]);
      else if (ws.got_text() && text == "agent?") text = std::string(request[http::field::user_agent]);
      else if (ws.got_text() && text == "cookie?") text = std::string(request[http::field::cookie]);
      else if (ws.got_text() && text == "close") {
        ws.close(websocket::close_reason(static_cast<websocket::close_code>(4001), "server"), error);
        // Until the client's answering frame.
        ws.read(message, error);
        return;
      }
      ws.text(ws.got_text());
      ws.write(asio::buffer(text), error);
      if (error) return;
    }
  }

  std::mutex mutex_;
  std::string closed_with_;

 public:
  std::string closed_with() {
    std::lock_guard<std::mutex> lock(mutex_);
    return closed_with_;
  }

 private:
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

// The page's side: hears the handshake, sends and reads through the pipes.
class Client : public WebSocketHandshakeClient, public WebSocketClient {
 public:
  ipc::PendingRemote<WebSocketHandshakeClient> Remote() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<WebSocketHandshakeClient>();
    handshake_.Bind(std::move(receiver));
    return std::move(remote);
  }
  void OnConnectionEstablished(ipc::PendingRemote<WebSocket> socket,
                               ipc::PendingReceiver<WebSocketClient> client,
                               WebSocketHandshakeResponse response,
                               ipc::DataPipeConsumerHandle readable,
                               ipc::DataPipeProducerHandle writable) override {
    socket_.Bind(std::move(socket));
    client_.Bind(std::move(client));
    response_ = std::move(response);
    readable_ = std::move(readable);
    writable_ = std::move(writable);
    socket_->StartReceiving();
    Wake();
  }
  void OnFailure(std::string message, int32_t net_error, int32_t response_code) override {
    failure_ = net_error;
    failure_code_ = response_code;
    Wake();
  }
  void OnMessage(WebSocketMessageKind kind, uint64_t size) override {
    std::string payload;
    while (payload.size() < size) {
      std::string chunk(size - payload.size(), '\0');
      size_t read = 0;
      auto result = readable_.ReadData(
          std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()), &read);
      if (result == ipc::DataPipeResult::kShouldWait) {
        pollfd ready{readable_.fd(), POLLIN, 0};
        poll(&ready, 1, 1000);
        continue;
      }
      ASSERT_EQ(result, ipc::DataPipeResult::kOk);
      payload.append(chunk.data(), read);
    }
    messages_.emplace_back(kind, std::move(payload));
    Wake();
  }
  void OnClosingHandshake() override { closing_notices_.push_back(dropped_.has_value()); }
  void OnDropChannel(bool was_clean, uint16_t code, std::string reason) override {
    dropped_ = std::make_tuple(was_clean, code, reason);
    Wake();
  }

  // Writes the payload as the pipe drains, a pipe's worth at a time.
  void Send(WebSocketMessageKind kind, const std::string& payload) {
    socket_->SendMessage(kind, payload.size());
    size_t offset = 0;
    while (offset < payload.size()) {
      size_t written = 0;
      auto result = writable_.WriteData(std::string_view(payload).substr(offset), &written);
      if (result == ipc::DataPipeResult::kShouldWait) {
        base::RunLoop().RunUntilIdle();
        pollfd ready{writable_.fd(), POLLOUT, 0};
        poll(&ready, 1, 10);
        continue;
      }
      ASSERT_EQ(result, ipc::DataPipeResult::kOk);
      offset += written;
    }
  }

  bool WaitFor(std::function<bool()> condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) {
      base::RunLoop loop;
      quit_ = loop.QuitClosure();
      base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(loop.QuitClosure(),
                                                                        base::TimeDelta::FromMilliseconds(10));
      loop.Run();
    }
    return condition();
  }

  ipc::Remote<WebSocket> socket_;
  WebSocketHandshakeResponse response_;
  std::vector<std::pair<WebSocketMessageKind, std::string>> messages_;
  std::optional<std::tuple<bool, uint16_t, std::string>> dropped_;
  std::optional<int> failure_;
  int failure_code_ = 0;
  // One entry per closing-handshake notice: whether the end came first.
  std::vector<bool> closing_notices_;

 private:
  void Wake() {
    if (quit_) std::move(quit_).Run();
  }
  ipc::Receiver<WebSocketHandshakeClient> handshake_{this};
  ipc::Receiver<WebSocketClient> client_{this};
  ipc::DataPipeConsumerHandle readable_;
  ipc::DataPipeProducerHandle writable_;
  base::OnceClosure quit_;
};

class WebSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);
    auto [remote, receiver] = ipc::CreateInterfacePipe<NetworkContext>();
    NetworkServiceHost::Get()->CreateNetworkContext(std::move(receiver), NetworkContextParams());
    context_.Bind(std::move(remote));
  }
  void TearDown() override {
    context_.reset();
    NetworkServiceHost::Shutdown();
    base::RunLoop().RunUntilIdle();
  }
  void Open(Client* client, const std::string& url, std::vector<std::string> protocols = {}) {
    context_->CreateWebSocket(base::Url(url), std::move(protocols), "http://page.test",
                              {{"User-Agent", "Agent/1"}}, client->Remote());
  }

  base::SingleThreadTaskExecutor executor_;
  ipc::Remote<NetworkContext> context_;
};

TEST_F(WebSocketTest, MessagesBothWaysAndTheHandshakesHeaders) {
  Server server;
  Client client;
  Open(&client, server.Url("/echo"), {"chat", "superchat"});
  ASSERT_TRUE(client.WaitFor([&] { return client.socket_.is_bound() || client.failure_; }));
  ASSERT_TRUE(client.socket_.is_bound());
  EXPECT_EQ(client.response_.status_code, 101);
  EXPECT_EQ(client.response_.selected_protocol, "chat");
  const std::string big(1024 * 1024 + 7, 'b');
  client.Send(WebSocketMessageKind::kText, "origin?");
  client.Send(WebSocketMessageKind::kText, "agent?");
  client.Send(WebSocketMessageKind::kBinary, std::string("\0\1\2", 3));
  client.Send(WebSocketMessageKind::kBinary, big);
  client.Send(WebSocketMessageKind::kText, "");
  ASSERT_TRUE(client.WaitFor([&] { return client.messages_.size() == 5; }));
  EXPECT_EQ(client.messages_[0], std::make_pair(WebSocketMessageKind::kText, std::string("http://page.test")));
  EXPECT_EQ(client.messages_[1], std::make_pair(WebSocketMessageKind::kText, std::string("Agent/1")));
  EXPECT_EQ(client.messages_[2], std::make_pair(WebSocketMessageKind::kBinary, std::string("\0\1\2", 3)));
  EXPECT_EQ(client.messages_[3].first, WebSocketMessageKind::kBinary);
  EXPECT_TRUE(client.messages_[3].second == big);
  EXPECT_EQ(client.messages_[4], std::make_pair(WebSocketMessageKind::kText, std::string()));
  // Closing after what was sent: the server hears our code and reason and
  // answers with the code (Beast sends no reason back).
  // (What arrives once our close went is dropped, as a page's socket in
  // the closing state drops it.)
  client.Send(WebSocketMessageKind::kText, "last");
  client.socket_->StartClosingHandshake(4000, "done here");
  ASSERT_TRUE(client.WaitFor([&] { return client.dropped_.has_value(); }));
  EXPECT_EQ(*client.dropped_, std::make_tuple(true, uint16_t{4000}, std::string()));
  // We began the closing handshake: nobody is told it began.
  EXPECT_TRUE(client.closing_notices_.empty());
  // The server notes it once its answering frame went.
  EXPECT_TRUE(client.WaitFor([&] { return !server.closed_with().empty(); }));
  EXPECT_EQ(server.closed_with(), "4000 done here");
}

TEST_F(WebSocketTest, TheServerCloses) {
  Server server;
  Client client;
  Open(&client, server.Url("/"));
  ASSERT_TRUE(client.WaitFor([&] { return client.socket_.is_bound() || client.failure_; }));
  ASSERT_TRUE(client.socket_.is_bound());
  EXPECT_EQ(client.response_.selected_protocol, "");
  client.Send(WebSocketMessageKind::kText, "close");
  ASSERT_TRUE(client.WaitFor([&] { return client.dropped_.has_value(); }));
  EXPECT_EQ(*client.dropped_, std::make_tuple(true, uint16_t{4001}, std::string("server")));
  // The server's close frame was told once, before the end.
  EXPECT_EQ(client.closing_notices_, std::vector<bool>{false});
}

// A server that never answers our close frame: the connection ends as
// abnormally closed once the closing handshake's time is up.
TEST_F(WebSocketTest, AServerThatNeverAnswersTheCloseIsLeft) {
  Server server;
  Client client;
  Open(&client, server.Url("/deaf"));
  ASSERT_TRUE(client.WaitFor([&] { return client.socket_.is_bound() || client.failure_; }));
  ASSERT_TRUE(client.socket_.is_bound());
  const auto start = std::chrono::steady_clock::now();
  client.socket_->StartClosingHandshake(1000, "bye");
  ASSERT_TRUE(client.WaitFor([&] { return client.dropped_.has_value(); }));
  EXPECT_FALSE(std::get<0>(*client.dropped_));
  EXPECT_EQ(std::get<1>(*client.dropped_), 1006);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

// The 101's cookies go into the context's store, not to the client (a
// renderer would read HttpOnly ones there); the next handshake sends them.
TEST_F(WebSocketTest, TheHandshakeKeepsAndSendsCookies) {
  Server server;
  const std::string same_site = "http://127.0.0.1:1";
  auto connect = [&](Client* client, const std::string& path, const std::string& origin) {
    context_->CreateWebSocket(base::Url(server.Url(path)), {}, origin, {}, client->Remote());
    return client->WaitFor([&] { return client->socket_.is_bound() || client->failure_; }) &&
           client->socket_.is_bound();
  };
  // What the server answers to "cookie?"; the server serves one
  // connection at a time, so each ends before the next.
  auto cookies_sent = [&](const std::string& origin) {
    Client client;
    if (!connect(&client, "/", origin)) return std::string("no connection");
    client.Send(WebSocketMessageKind::kText, "cookie?");
    if (!client.WaitFor([&] { return !client.messages_.empty(); })) return std::string("no answer");
    client.socket_->StartClosingHandshake(1000, "");
    client.WaitFor([&] { return client.dropped_.has_value(); });
    return client.messages_[0].second;
  };
  Client first;
  ASSERT_TRUE(connect(&first, "/cookie", same_site));
  for (const auto& [name, value] : first.response_.headers) EXPECT_NE(base::ToLowerASCII(name), "set-cookie");
  first.socket_->StartClosingHandshake(1000, "");
  ASSERT_TRUE(first.WaitFor([&] { return first.dropped_.has_value(); }));
  EXPECT_EQ(cookies_sent(same_site), "plain=1; secret=2");
  // A page of another site gets none of these (SameSite is Lax unless a
  // cookie says otherwise).
  EXPECT_EQ(cookies_sent("http://other.test"), "");
}

// The header client sees the headers as they will go (the store's cookies,
// Origin, the subprotocols) and what it answers is what goes; an error
// answer fails the handshake before anything is sent.
TEST_F(WebSocketTest, TheHeaderClientSeesAndReplacesTheHeaders) {
  struct HeaderClient : WebSocketHeaderClient {
    void OnBeforeSendHeaders(Headers given, HeadersCallback callback) override {
      seen = std::move(given);
      std::move(callback).Run(error, replacement);
    }
    int error = OK;
    std::optional<Headers> replacement;
    Headers seen;
  };
  Server server;
  const std::string origin = "http://127.0.0.1:1";
  // A cookie for the next handshakes.
  {
    Client client;
    context_->CreateWebSocket(base::Url(server.Url("/cookie")), {}, origin, {}, client.Remote());
    ASSERT_TRUE(client.WaitFor([&] { return client.socket_.is_bound() || client.failure_; }));
    client.socket_->StartClosingHandshake(1000, "");
    ASSERT_TRUE(client.WaitFor([&] { return client.dropped_.has_value(); }));
  }
  struct Case {
    const char* name;
    int error;
    std::optional<WebSocketHeaderClient::Headers> replacement;
    const char* agent;  // what the server heard ("" for not connected)
  } cases[] = {
      {"unchanged", OK, std::nullopt, "Agent/1"},
      // The framing lines in an answer are the service's own.
      {"replaced", OK, WebSocketHeaderClient::Headers{{"User-Agent", "Other/2"}, {"Host", "x.test"}}, "Other/2"},
      {"refused", ERR_BLOCKED_BY_CLIENT, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeaderClient headers;
    headers.error = c.error;
    headers.replacement = c.replacement;
    ipc::Receiver<WebSocketHeaderClient> receiver(&headers);
    auto [remote, pending] = ipc::CreateInterfacePipe<WebSocketHeaderClient>();
    receiver.Bind(std::move(pending));
    auto [auth, auth_pending] = ipc::CreateInterfacePipe<WebSocketAuthHandler>();
    Client client;
    context_->CreateWebSocketWithHandlers(base::Url(server.Url("/")), {"chat"}, origin,
                                          {{"User-Agent", "Agent/1"}}, client.Remote(), std::move(auth),
                                          std::move(remote));
    ASSERT_TRUE(client.WaitFor([&] { return client.socket_.is_bound() || client.failure_; }));
    const WebSocketHeaderClient::Headers expected_seen = {
        {"User-Agent", "Agent/1"}, {"Cookie", "plain=1; secret=2"}, {"Origin", origin},
        {"Sec-WebSocket-Protocol", "chat"}};
    EXPECT_EQ(headers.seen, expected_seen);
    if (c.error != OK) {
      EXPECT_EQ(client.failure_, c.error);
      continue;
    }
    ASSERT_TRUE(client.socket_.is_bound());
    client.Send(WebSocketMessageKind::kText, "agent?");
    client.Send(WebSocketMessageKind::kText, "cookie?");
    client.Send(WebSocketMessageKind::kText, "origin?");
    ASSERT_TRUE(client.WaitFor([&] { return client.messages_.size() == 3; }));
    EXPECT_EQ(client.messages_[0].second, c.agent);
    // A replacement without the Cookie line sends none.
    EXPECT_EQ(client.messages_[1].second, c.replacement ? "" : "plain=1; secret=2");
    EXPECT_EQ(client.messages_[2].second, origin);
    client.socket_->StartClosingHandshake(1000, "");
    ASSERT_TRUE(client.WaitFor([&] { return client.dropped_.has_value(); }));
  }
}

// A challenge waits for the handler: the handshake fails only once it has
// answered, or once its pipe closed unanswered.
TEST_F(WebSocketTest, AChallengeIsToldToTheAuthHandlerFirst) {
  struct Handler : WebSocketAuthHandler {
    void OnAuthRequired(bool is_proxy, WebSocketHandshakeResponse response, DoneCallback done) override {
      heard = response;
      this->done = std::move(done);
    }
    std::optional<WebSocketHandshakeResponse> heard;
    DoneCallback done;
  };
  Server server;
  for (const bool answers : {true, false}) {
    SCOPED_TRACE(answers ? "answered" : "pipe closed");
    Handler handler;
    ipc::Receiver<WebSocketAuthHandler> receiver(&handler);
    auto [remote, pending] = ipc::CreateInterfacePipe<WebSocketAuthHandler>();
    receiver.Bind(std::move(pending));
    Client client;
    context_->CreateWebSocketWithHandlers(base::Url(server.Url("/401")), {}, "http://page.test", {},
                                          client.Remote(), std::move(remote), {});
    ASSERT_TRUE(client.WaitFor([&] { return handler.heard.has_value() || client.failure_; }));
    ASSERT_TRUE(handler.heard.has_value());
    EXPECT_EQ(handler.heard->status_code, 401);
    bool challenge = false;
    for (const auto& [name, value] : handler.heard->headers)
      challenge = challenge || base::ToLowerASCII(name) == "www-authenticate";
    EXPECT_TRUE(challenge);
    // Nothing fails while the handler has not answered.
    base::RunLoop().RunUntilIdle();
    EXPECT_FALSE(client.failure_.has_value());
    if (answers) std::move(handler.done).Run();
    else receiver.reset();
    ASSERT_TRUE(client.WaitFor([&] { return client.failure_.has_value(); }));
    EXPECT_EQ(*client.failure_, ERR_INVALID_RESPONSE);
    EXPECT_EQ(client.failure_code_, 401);
  }
}

TEST_F(WebSocketTest, HandshakeFailures) {
  Server server;
  struct Case {
    const char* name;
    std::string url;
    int error;
    int code;
  } cases[] = {
      {"refused", "ws://127.0.0.1:1/", ERR_CONNECTION_REFUSED, 0},
      {"401", server.Url("/401"), ERR_INVALID_RESPONSE, 401},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Client client;
    Open(&client, c.url);
    ASSERT_TRUE(client.WaitFor([&] { return client.failure_.has_value(); }));
    EXPECT_EQ(*client.failure_, c.error);
    EXPECT_EQ(client.failure_code_, c.code);
  }
  // The handshake's own headers are the service's.
  Client client;
  context_->CreateWebSocket(base::Url(server.Url("/")), {}, "http://page.test",
                            {{"Sec-WebSocket-Key", "forged"}}, client.Remote());
  ASSERT_TRUE(client.WaitFor([&] { return client.failure_.has_value(); }));
  EXPECT_EQ(*client.failure_, ERR_FAILED);
}

}  // namespace
}  // namespace platform::net::service
