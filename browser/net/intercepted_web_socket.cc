#include "browser/net/intercepted_web_socket.h"

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "browser/net/request_stage_hooks.h"
#include "platform/base/task_runner.h"
#include "platform/net/http_request_headers.h"
#include "platform/net/http_response_headers.h"
#include "platform/net/net_errors.h"
#include "platform/net/resource_request.h"
#include "platform/net/web_request_info.h"

namespace brivanel {

namespace base = platform::base;
namespace ipc = platform::ipc;
namespace net = platform::net;

namespace {

int g_live_proxies = 0;

// The response head the stages see, from the service's record of an answer.
std::shared_ptr<net::HttpResponseHeaders> HeadersOf(const net::WebSocketHandshakeResponse& response) {
  std::string status = "HTTP/1.1 " + std::to_string(response.status_code);
  if (!response.status_text.empty()) status += " " + response.status_text;
  std::shared_ptr<net::HttpResponseHeaders> headers = net::HttpResponseHeaders::Create(status);
  for (const auto& [name, value] : response.headers) headers->AddHeader(name, value);
  return headers;
}

class HandshakeProxy : public net::WebSocketHandshakeClient,
                       public net::WebSocketAuthHandler,
                       public net::WebSocketHeaderClient {
 public:
  HandshakeProxy(base::WeakPtr<RequestStageHooks> hooks,
                 platform::content::ContentBrowserClient::WebSocketFactory factory,
                 net::ResourceRequest request,
                 ipc::PendingRemote<net::WebSocketHandshakeClient> client, uint64_t id,
                 int32_t render_process_id, int32_t frame_routing_id)
      : hooks_(std::move(hooks)),
        factory_(std::move(factory)),
        request_(std::move(request)),
        info_(id, render_process_id, frame_routing_id, request_) {
    ++g_live_proxies;
    info_.resource_type = net::WebRequestResourceType::kWebSocket;
    page_client_.Bind(std::move(client));
    // The page went (its document or its socket): the handshake is dropped.
    page_client_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<HandshakeProxy> self) {
          if (self) self->Fail(net::ERR_FAILED);
        },
        weak_factory_.GetWeakPtr()));
  }

  ~HandshakeProxy() override {
    --g_live_proxies;
    // A listener's late answer writes into nothing of ours.
    if (RequestStageHooks* hooks = hooks_.get()) hooks->ForgetRequest(info_);
    // The service waits for the headers' answer: it is told the end.
    if (headers_answer_) std::move(headers_answer_).Run(net::ERR_ABORTED, std::nullopt);
  }

  // Stage 1: before request. Its redirect URL is asked for and never used:
  // a WebSocket does not follow redirects.
  void Start() {
    RequestStageHooks* hooks = hooks_.get();
    if (!hooks) return AfterBeforeRequest(net::OK);
    const int result = hooks->AskBeforeRequest(
        info_, request_, base::BindOnce(&HandshakeProxy::AfterBeforeRequest, weak_factory_.GetWeakPtr()),
        &redirect_url_);
    if (result != net::ERR_IO_PENDING) AfterBeforeRequest(result);
  }

  // net::WebSocketHandshakeClient, from the service.
  void OnConnectionEstablished(ipc::PendingRemote<net::WebSocket> socket,
                               ipc::PendingReceiver<net::WebSocketClient> client,
                               net::WebSocketHandshakeResponse response,
                               ipc::DataPipeConsumerHandle readable,
                               ipc::DataPipeProducerHandle writable) override {
    if (ended_ || connection_) return;
    // Held until the stages have run; the service reads nothing from the
    // server before the page starts receiving.
    connection_ = std::make_unique<Connection>(Connection{std::move(socket), std::move(client),
                                                          std::move(response), std::move(readable),
                                                          std::move(writable)});
    handshake_receiver_.reset();
    RunResponseHeaders(/*challenge=*/false, HeadersOf(connection_->response));
  }

  void OnFailure(std::string message, int32_t net_error, int32_t response_code) override {
    if (ended_) return;
    if (page_client_.is_bound()) page_client_->OnFailure(std::move(message), net_error, response_code);
    Fail(net_error);
  }

  // net::WebSocketHeaderClient, from the service: the headers as they are
  // about to go (cookies and Origin among them). Stage 2 runs on them;
  // what the listener left is what goes.
  void OnBeforeSendHeaders(Headers headers, HeadersCallback answer) override {
    if (ended_ || headers_answer_) return;
    headers_answer_ = std::move(answer);
    headers_ = net::HttpRequestHeaders();
    for (const auto& [name, value] : headers) headers_.SetHeader(name, value);
    RequestStageHooks* hooks = hooks_.get();
    if (!hooks) return AfterSendingHeaders({}, {}, net::OK);
    const int result = hooks->AskBeforeSendingHeaders(
        info_, request_, base::BindOnce(&HandshakeProxy::AfterSendingHeaders, weak_factory_.GetWeakPtr()),
        &headers_);
    if (result != net::ERR_IO_PENDING) AfterSendingHeaders({}, {}, result);
  }

  // net::WebSocketAuthHandler, from the service: a 401/407. Its listeners
  // see the answer; no stage supplies credentials, so once they have, the
  // service fails the handshake (OnFailure above reports it).
  void OnAuthRequired(bool, net::WebSocketHandshakeResponse response, DoneCallback done) override {
    if (ended_ || auth_done_) return;
    auth_done_ = std::move(done);
    RunResponseHeaders(/*challenge=*/true, HeadersOf(response));
  }

 private:
  struct Connection {
    ipc::PendingRemote<net::WebSocket> socket;
    ipc::PendingReceiver<net::WebSocketClient> client;
    net::WebSocketHandshakeResponse response;
    ipc::DataPipeConsumerHandle readable;
    ipc::DataPipeProducerHandle writable;
  };

  void AfterBeforeRequest(int result) {
    if (result != net::OK) return Fail(result);
    ConnectToNetwork();
  }

  void AfterSendingHeaders(const std::set<std::string>&, const std::set<std::string>&, int result) {
    if (result != net::OK) return Fail(result);
    request_.headers = headers_;
    Headers headers;
    for (const auto& header : headers_.GetHeaderVector()) headers.emplace_back(header.key, header.value);
    if (headers_answer_) std::move(headers_answer_).Run(net::OK, std::move(headers));
    if (RequestStageHooks* hooks = hooks_.get()) hooks->TellHeadersSent(info_, request_, request_.headers);
  }

  void ConnectToNetwork() {
    if (!factory_) return Fail(net::ERR_FAILED);
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto& header : request_.headers.GetHeaderVector())
      headers.emplace_back(header.key, header.value);
    auto [handshake_remote, handshake_receiver] = ipc::CreateInterfacePipe<net::WebSocketHandshakeClient>();
    auto [auth_remote, auth_receiver] = ipc::CreateInterfacePipe<net::WebSocketAuthHandler>();
    auto [header_remote, header_receiver] = ipc::CreateInterfacePipe<net::WebSocketHeaderClient>();
    if (!handshake_remote || !auth_remote || !header_remote) return Fail(net::ERR_INSUFFICIENT_RESOURCES);
    handshake_receiver_.Bind(std::move(handshake_receiver));
    auth_receiver_.Bind(std::move(auth_receiver));
    header_receiver_.Bind(std::move(header_receiver));
    // The service ended the handshake without a word (its context went):
    // the page's client is closed too.
    handshake_receiver_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<HandshakeProxy> self) {
          if (!self || self->connection_) return;
          self->page_client_.reset();
          self->Fail(net::ERR_FAILED);
        },
        weak_factory_.GetWeakPtr()));
    std::move(factory_).Run(info_.url, std::move(headers), std::move(handshake_remote),
                            std::move(auth_remote), std::move(header_remote));
  }

  // Stage 3: response headers (cancel, replace), for the server's 101 or
  // for its challenge.
  void RunResponseHeaders(bool challenge, std::shared_ptr<net::HttpResponseHeaders> headers) {
    response_headers_ = std::move(headers);
    info_.response_headers = response_headers_;
    override_headers_.reset();
    RequestStageHooks* hooks = hooks_.get();
    if (!hooks) return AfterResponseHeaders(challenge, net::OK);
    const int result = hooks->AskOnResponseHeaders(
        info_, request_,
        base::BindOnce(&HandshakeProxy::AfterResponseHeaders, weak_factory_.GetWeakPtr(), challenge),
        response_headers_, &override_headers_, &redirect_url_);
    if (result != net::ERR_IO_PENDING) AfterResponseHeaders(challenge, result);
  }

  void AfterResponseHeaders(bool challenge, int result) {
    if (result != net::OK) return Fail(result);
    if (override_headers_) {
      response_headers_ = std::move(override_headers_);
      info_.response_headers = response_headers_;
    }
    if (challenge) {
      // Without credentials the service now fails the handshake.
      if (auth_done_) std::move(auth_done_).Run();
      return;
    }
    if (RequestStageHooks* hooks = hooks_.get()) hooks->TellResponseStarted(info_, request_);
    FinishHandshake();
  }

  void FinishHandshake() {
    ended_ = true;
    weak_factory_.InvalidateWeakPtrs();
    if (RequestStageHooks* hooks = hooks_.get()) hooks->TellCompleted(info_, request_, net::ERR_WS_UPGRADE);
    if (page_client_.is_bound()) {
      // What the page is told of the answer is what the listeners left.
      net::WebSocketHandshakeResponse response = std::move(connection_->response);
      response.headers.clear();
      for (const auto& line : response_headers_->lines()) response.headers.emplace_back(line.name, line.value);
      page_client_->OnConnectionEstablished(std::move(connection_->socket), std::move(connection_->client),
                                            std::move(response), std::move(connection_->readable),
                                            std::move(connection_->writable));
    }
    DeleteSoon();
  }

  // Reported once, then the proxy goes. The page's client is closed
  // unless it was told already: its socket fails (error, close 1006). A
  // connection the service opened closes with the ends held here.
  void Fail(int error) {
    if (ended_) return;
    ended_ = true;
    weak_factory_.InvalidateWeakPtrs();
    if (RequestStageHooks* hooks = hooks_.get()) hooks->TellFailed(info_, request_, error);
    page_client_.reset();
    DeleteSoon();
  }

  // Not from inside the call of a pipe of ours.
  void DeleteSoon() {
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnce([](HandshakeProxy* self) { delete self; }, base::Unretained(this)));
  }

  base::WeakPtr<RequestStageHooks> hooks_;
  platform::content::ContentBrowserClient::WebSocketFactory factory_;
  net::ResourceRequest request_;
  net::WebRequestInfo info_;
  ipc::Remote<net::WebSocketHandshakeClient> page_client_;
  ipc::Receiver<net::WebSocketHandshakeClient> handshake_receiver_{this};
  ipc::Receiver<net::WebSocketAuthHandler> auth_receiver_{this};
  ipc::Receiver<net::WebSocketHeaderClient> header_receiver_{this};
  net::HttpRequestHeaders headers_;
  std::shared_ptr<net::HttpResponseHeaders> response_headers_;
  std::shared_ptr<net::HttpResponseHeaders> override_headers_;
  base::Url redirect_url_;
  DoneCallback auth_done_;
  HeadersCallback headers_answer_;
  std::unique_ptr<Connection> connection_;
  bool ended_ = false;
  base::WeakPtrFactory<HandshakeProxy> weak_factory_{this};
};

}  // namespace

void InterceptedWebSocket::StartProxying(
    base::WeakPtr<RequestStageHooks> hooks,
    platform::content::ContentBrowserClient::WebSocketFactory factory, const base::Url& url,
    const base::Url& site_for_cookies, const std::optional<std::string>& user_agent,
    ipc::PendingRemote<net::WebSocketHandshakeClient> client, int32_t render_process_id,
    int32_t frame_routing_id, const std::string& initiator_origin, uint64_t* request_id_counter) {
  net::ResourceRequest request;
  request.url = url;
  request.method = "GET";
  request.site_for_cookies = site_for_cookies;
  if (user_agent) request.headers.SetHeader("User-Agent", *user_agent);
  if (base::Url origin(initiator_origin); origin.is_valid()) request.request_initiator = origin;
  auto* proxy = new HandshakeProxy(std::move(hooks), std::move(factory), std::move(request), std::move(client),
                          ++*request_id_counter, render_process_id, frame_routing_id);
  proxy->Start();
}

int InterceptedWebSocket::LiveCountForTesting() { return g_live_proxies; }

}  // namespace brivanel
