// The intercepted WebSocket handshake with scripted hooks and a scripted
// service: each way a handshake ends (connected, the service's failure, a
// cancel, a challenge, the page or the service going while a stage
// waits) tells the stages once, tells the page once and leaves no proxy.
#include "browser/net/intercepted_web_socket.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/net/request_stage_hooks.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/net_errors.h"
#include "tests/unit/net/url_loader_test_util.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

// Cannot be mistaken for a real result, since net::OK is 0 and the errors used here are negative.
constexpr int kNever = 1;

// Logs the stages; a waiting stage answers by the table (0 when missing,
// in a later task as the real hooks do; kNever: not at all).
class Hooks : public RequestStageHooks {
 public:
  // Says that someone is listening, so that the stages have a reason to be asked.
  bool HasListener() const override { return true; }
  int AskBeforeRequest(const net::WebRequestInfo& info, const net::ResourceRequest&,
                       HookResultCallback completion, base::Url* redirect) override {
    // A redirect answer is written and must change nothing.
    *redirect = base::Url("ws://elsewhere.test/");
    return Ask("before", info, std::move(completion));
  }
  // The header is written through the pointer straight away, while the answer comes later. The
  // small adapter turns the three-argument completion into the one-argument form that Ask handles,
  // passing empty values for the first two.
  int AskBeforeSendingHeaders(const net::WebRequestInfo& info, const net::ResourceRequest&,
                              HookHeadersCallback completion, net::HttpRequestHeaders* headers) override {
    headers->SetHeader("X-Hook", "yes");
    return Ask("headers", info, base::BindOnce([](HookHeadersCallback c, int r) { std::move(c).Run({}, {}, r); },
                                               std::move(completion)));
  }
  void TellHeadersSent(const net::WebRequestInfo&, const net::ResourceRequest&,
                       const net::HttpRequestHeaders&) override {
    log.push_back("sent");
  }
  int AskOnResponseHeaders(const net::WebRequestInfo& info, const net::ResourceRequest&,
                           HookResultCallback completion, std::shared_ptr<const net::HttpResponseHeaders> headers,
                           std::shared_ptr<net::HttpResponseHeaders>*, base::Url*) override {
    // Logged ahead of the stage name, so the log shows which status the stage was given: 101 for a
    // connection and 401 for a challenge.
    log.push_back("status " + std::to_string(headers->response_code()));
    return Ask("response", info, std::move(completion));
  }
  void TellRedirect(const net::WebRequestInfo&, const net::ResourceRequest&, const base::Url&) override {
    log.push_back("redirect");
  }
  void TellResponseStarted(const net::WebRequestInfo&, const net::ResourceRequest&) override {
    log.push_back("started");
  }
  void TellFailed(const net::WebRequestInfo&, const net::ResourceRequest&, int error) override {
    log.push_back("failed " + std::to_string(error));
  }
  void TellCompleted(const net::WebRequestInfo&, const net::ResourceRequest&, int error) override {
    log.push_back("completed " + std::to_string(error));
  }
  // Counts the calls for each id, so that forgetting a request twice shows up as well as not
  // forgetting it.
  void ForgetRequest(const net::WebRequestInfo& info) override { ++forgotten[info.id]; }

  // The proxy is given the hooks as a weak pointer and does not keep them alive.
  base::WeakPtr<RequestStageHooks> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

  std::map<std::string, int> answers;
  std::vector<std::string> log;
  std::map<uint64_t, int> forgotten;
  // A copy of what the first stage was told, kept because the request is over by the time the test
  // looks at its id and type.
  std::optional<net::WebRequestInfo> first_info;

 private:
  // The shared end of the waiting stages. It logs the stage, looks up the answer and returns
  // ERR_IO_PENDING in either case, so the proxy always has to wait. For the table entry headers =
  // -20, the log gets "headers" and the completion later runs with -20.
  int Ask(const std::string& stage, const net::WebRequestInfo& info, HookResultCallback completion) {
    log.push_back(stage);
    if (!first_info) first_info = info;
    auto it = answers.find(stage);
    const int answer = it == answers.end() ? net::OK : it->second;
    if (answer == kNever) {
      // Held and not dropped, so that AnswerHeld can run it after the proxy has gone.
      held_.push_back(std::move(completion));
      return net::ERR_IO_PENDING;
    }
    // Posted and not run here, because the caller must first see ERR_IO_PENDING before its
    // completion arrives.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](HookResultCallback c, int r) { std::move(c).Run(r); }, std::move(completion), answer));
    return net::ERR_IO_PENDING;
  }

  std::vector<HookResultCallback> held_;
  // Comes after the other data members, so it is destroyed first and the weak pointers go dead
  // before the log and the tables do.
  base::WeakPtrFactory<Hooks> weak_factory_{this};

 public:
  // A late answer to a stage that was left waiting.
  void AnswerHeld() {
    // Each callback can run only once, hence the move. The list is emptied afterwards because it
    // holds nothing but used callbacks.
    for (HookResultCallback& c : held_) std::move(c).Run(net::OK);
    held_.clear();
  }
};

// The page's handshake client.
class Page : public net::WebSocketHandshakeClient {
 public:
  // Makes the pipe, keeps the receiving end and returns the other one for the proxy. The handler
  // may use a bare pointer to the page because the receiver that holds it is a member of the page.
  ipc::PendingRemote<net::WebSocketHandshakeClient> Bind() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::WebSocketHandshakeClient>();
    receiver_.Bind(std::move(receiver));
    receiver_.set_disconnect_handler(base::BindOnce([](Page* self) { self->closed = true; }, this));
    return std::move(remote);
  }
  // Only the status is recorded. The socket, the client receiver and both data pipe handles are
  // unnamed and are closed when the call is over.
  void OnConnectionEstablished(ipc::PendingRemote<net::WebSocket>, ipc::PendingReceiver<net::WebSocketClient>,
                               net::WebSocketHandshakeResponse response, ipc::DataPipeConsumerHandle,
                               ipc::DataPipeProducerHandle) override {
    told.push_back("open " + std::to_string(response.status_code));
  }
  void OnFailure(std::string, int32_t error, int32_t code) override {
    // The net error comes first and the response code second: "failure -320 401" is a challenge
    // that ended in an invalid response, and "failure -102 0" a refused connection without any
    // response.
    told.push_back("failure " + std::to_string(error) + " " + std::to_string(code));
  }
  // Closes the page's end of the pipe, which is how the proxy learns that the page has gone.
  void Reset() { receiver_.reset(); }

  std::vector<std::string> told;
  bool closed = false;

 private:
  // The last member, so the pipe closes before the fields that its calls and its disconnect
  // handler write to.
  ipc::Receiver<net::WebSocketHandshakeClient> receiver_{this};
};

// What the service does with the handshake it is given.
enum class Service { kConnects, kFails, kChallenges, kDrops };

// Plays the network service. Its callbacks hold a bare pointer to it, so it has to outlive the
// handshake.
struct Network {
  // Read when the factory runs and again when the handshake is answered, so it has to be set
  // before the proxy starts.
  Service mode = Service::kConnects;
  int calls = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string url;
  ipc::Remote<net::WebSocketHandshakeClient> client;
  ipc::Remote<net::WebSocketAuthHandler> auth;
  ipc::Remote<net::WebSocketHeaderClient> header_client;
  // The header client's answer; unset until it came.
  std::optional<int> headers_answer;
  // Kept open for the connection's life.
  std::optional<ipc::DataPipe> readable, writable;
  ipc::PendingReceiver<net::WebSocket> socket;
  ipc::PendingRemote<net::WebSocketClient> socket_client;

  // Returns a callback that can run once, which is all one handshake needs. It plays the service's
  // first step: take the pipes, then ask the header client before anything is sent.
  platform::content::ContentBrowserClient::WebSocketFactory Factory() {
    return base::BindOnce(
        [](Network* self, base::Url url, std::vector<std::pair<std::string, std::string>> headers,
           ipc::PendingRemote<net::WebSocketHandshakeClient> client,
           ipc::PendingRemote<net::WebSocketAuthHandler> auth,
           ipc::PendingRemote<net::WebSocketHeaderClient> header_client) {
          ++self->calls;
          self->url = url.spec();
          self->client.Bind(std::move(client));
          self->auth.Bind(std::move(auth));
          self->header_client.Bind(std::move(header_client));
          // Closes all three pipes without a word. The header client is not called, so no headers
          // stage follows and headers_answer stays unset.
          if (self->mode == Service::kDrops) {
            self->client.reset();
            self->auth.reset();
            self->header_client.reset();
            return;
          }
          // As the service does: the headers as they will go, cookies too.
          headers.emplace_back("Cookie", "a=1");
          // The handshake pauses here until the proxy has asked its headers stage. The URL travels
          // inside the callback because Answer needs it afterwards.
          self->header_client->OnBeforeSendHeaders(
              std::move(headers),
              base::BindOnce(
                  [](Network* self, base::Url url, int32_t error,
                     std::optional<net::WebSocketHeaderClient::Headers> headers) {
                    self->headers_answer = error;
                    // The service's own list is replaced only if the answer brings one, so the
                    // field stays empty after a cancel that sends none.
                    if (headers) self->headers = std::move(*headers);
                    // Any error stops the handshake at this point: no connection, failure or
                    // challenge is reported to the client.
                    if (error == net::OK) self->Answer(std::move(url));
                  },
                  self, std::move(url)));
        },
        this);
  }

  // The second half of the service, reached only once the headers were approved. It ends the
  // handshake in the way the mode asks for.
  void Answer(base::Url url) {
    Network* self = this;
    {
      {
          net::WebSocketHandshakeResponse response;
          response.url = url;
          switch (self->mode) {
            case Service::kConnects: {
              response.status_code = 101;
              response.status_text = "Switching Protocols";
              self->readable = ipc::CreateDataPipe();
              self->writable = ipc::CreateDataPipe();
              auto [socket, socket_receiver] = ipc::CreateInterfacePipe<net::WebSocket>();
              auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<net::WebSocketClient>();
              self->socket = std::move(socket_receiver);
              self->socket_client = std::move(client_remote);
              // The consumer of one pipe and the producer of the other go to the client. Their
              // opposite ends stay in this struct, so that the connection does not look closed
              // from the service's side.
              self->client->OnConnectionEstablished(std::move(socket), std::move(client_receiver),
                                                    std::move(response), std::move(self->readable->consumer),
                                                    std::move(self->writable->producer));
              break;
            }
            case Service::kFails:
              self->client->OnFailure("refused", net::ERR_CONNECTION_REFUSED, 0);
              break;
            case Service::kChallenges:
              response.status_code = 401;
              response.headers = {{"WWW-Authenticate", "Basic realm=\"x\""}};
              // The failure is sent from the callback, so the service waits for the proxy to deal
              // with the challenge first. That gives the order in the table: status 401, the
              // response stage, and only then failed -320.
              self->auth->OnAuthRequired(false, std::move(response), base::BindOnce([](Network* self) {
                                           self->client->OnFailure("401", net::ERR_INVALID_RESPONSE, 401);
                                         }, self));
              break;
            case Service::kDrops:
              break;
          }
      }
    }
  }
};

class InterceptedWebSocketTest : public net::test::LoaderTestBase {
 protected:
  // Lets posted tasks and pipe messages run until the condition holds, checking it before each
  // turn. After 3000 turns of at least 2 milliseconds, about six seconds, it gives up and returns
  // the condition's last value, so a lost message fails the test instead of hanging it.
  bool WaitFor(const std::function<bool()>& condition) {
    for (int i = 0; i < 3000 && !condition(); ++i) {
      base::RunLoop loop;
      base::SequencedTaskRunner::GetCurrentDefault()->PostDelayedTask(loop.QuitClosure(),
                                                                        base::TimeDelta::FromMilliseconds(2));
      loop.Run();
    }
    return condition();
  }
  // Binds the page's receiver, so each Page can be started only once. The hooks, the network and
  // the page must stay alive until the proxy has gone.
  void Start(Hooks* hooks, Network* network, Page* page) {
    InterceptedWebSocket::StartProxying(hooks->GetWeakPtr(), network->Factory(), base::Url("ws://a.test/chat"),
                                        base::Url("http://a.test/"), std::string("Agent/1"), page->Bind(), 1, 2,
                                        "http://a.test", &counter_);
  }
  // Handed over by address, so it lives in the fixture and not in a single case.
  uint64_t counter_ = 0;
};

// Each row ends in exactly one of failed or completed. After a cancel the page is told nothing and
// only sees its pipe close, even when the service had already connected, as in the cancel at the
// response stage.
TEST_F(InterceptedWebSocketTest, EveryEndTellsOnceAndLeavesNoProxy) {
  struct Case {
    const char* name;
    Service service;
    std::map<std::string, int> answers;
    std::vector<std::string> stages;
    std::vector<std::string> page;
    int factory_calls;
  } cases[] = {
      {"connected", Service::kConnects, {},
       {"before", "headers", "sent", "status 101", "response", "started", "completed -173"}, {"open 101"}, 1},
      {"the service fails", Service::kFails, {}, {"before", "headers", "sent", "failed -102"},
       {"failure -102 0"}, 1},
      {"cancelled before sending headers", Service::kConnects, {{"headers", net::ERR_BLOCKED_BY_CLIENT}},
       {"before", "headers", "failed -20"}, {}, 1},
      {"cancelled at the response", Service::kConnects, {{"response", net::ERR_BLOCKED_BY_CLIENT}},
       {"before", "headers", "sent", "status 101", "response", "failed -20"}, {}, 1},
      {"a challenge", Service::kChallenges, {},
       {"before", "headers", "sent", "status 401", "response", "failed -320"}, {"failure -320 401"}, 1},
      {"the service drops it", Service::kDrops, {}, {"before", "failed -2"}, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Hooks hooks;
    hooks.answers = c.answers;
    Network network;
    network.mode = c.service;
    Page page;
    Start(&hooks, &network, &page);
    // Once no proxy is left, no further stage can be logged, so the whole log can be compared.
    ASSERT_TRUE(WaitFor([&] { return InterceptedWebSocket::LiveCountForTesting() == 0; }));
    EXPECT_EQ(hooks.log, c.stages);
    EXPECT_EQ(network.calls, c.factory_calls);
    // The page hears the end: what it is told, then its pipe's close.
    ASSERT_TRUE(WaitFor([&] { return page.closed && page.told.size() >= c.page.size(); }));
    EXPECT_EQ(page.told, c.page);
    ASSERT_TRUE(hooks.first_info);
    EXPECT_EQ(hooks.first_info->resource_type, net::WebRequestResourceType::kWebSocket);
    // Comparing the whole map checks two things at once: a single id was used for all of the
    // handshake, and it was forgotten exactly once.
    EXPECT_EQ(hooks.forgotten, (std::map<uint64_t, int>{{hooks.first_info->id, 1}}));
    // A service that drops the handshake does not call the header client, so waiting for its
    // answer would only run into the time limit.
    if (c.service != Service::kDrops) {
      // The answer to the service's header call travels on its own pipe: it
      // may land after the proxy has gone.
      ASSERT_TRUE(WaitFor([&] { return network.headers_answer.has_value(); }));
      if (*network.headers_answer == net::OK) {
        // The listener's header went beside the service's own; its
        // redirect did not.
        EXPECT_EQ(network.url, "ws://a.test/chat");
        // Each name has its own source: the listener set X-Hook, the service added Cookie, and
        // User-Agent is set by neither double, so it must have come with the headers the factory
        // was given.
        for (const char* name : {"X-Hook", "Cookie", "User-Agent"}) {
          EXPECT_NE(std::find_if(network.headers.begin(), network.headers.end(),
                                 [&](const auto& line) { return line.first == name; }),
                    network.headers.end())
              << name;
        }
      } else {
        // A cancel stops the service before it sends anything.
        EXPECT_EQ(*network.headers_answer, net::ERR_ABORTED);
      }
    }
  }
}

// The page goes while a stage waits: failed -2, never completed, and the
// late answer then does nothing.
TEST_F(InterceptedWebSocketTest, APageThatGoesWhileAStageWaits) {
  // The two stages lie on either side of the service call. At "before" the factory has not run
  // yet, and at "response" the service has already connected.
  for (const char* stage : {"before", "response"}) {
    SCOPED_TRACE(stage);
    Hooks hooks;
    hooks.answers[stage] = kNever;
    Network network;
    Page page;
    Start(&hooks, &network, &page);
    ASSERT_TRUE(WaitFor([&] { return hooks.log.back() == stage; }));
    page.Reset();
    ASSERT_TRUE(WaitFor([&] { return InterceptedWebSocket::LiveCountForTesting() == 0; }));
    // Runs the completions that the vanished proxy left behind. They must find nothing to act on.
    hooks.AnswerHeld();
    // Gives anything the late answers may have posted the chance to run, so that a second failure
    // would be in the log before it is checked.
    base::RunLoop().RunUntilIdle();
    EXPECT_EQ(hooks.log.back(), "failed -2");
    EXPECT_EQ(std::count(hooks.log.begin(), hooks.log.end(), "failed -2"), 1);
    // With the first stage still waiting the service was not called at all, so a page that leaves
    // early causes no network use.
    EXPECT_EQ(network.calls, std::string(stage) == "before" ? 0 : 1);
    // Reaching the response stage means that the headers had been approved, so this answer is
    // already there and needs no waiting.
    if (network.calls) EXPECT_EQ(network.headers_answer, net::OK);
  }
}

}  // namespace
}  // namespace brivanel
