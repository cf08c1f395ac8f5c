#include "platform/net/service/websocket_channel.h"

#include <array>
#include <chrono>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <memory>
#include <optional>

#include "platform/base/strings.h"
#include "platform/base/task_runner.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/cookies/cookie_store.h"
#include "platform/net/cookies/cookie_util.h"
#include "platform/net/cookies/names.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"
#include "platform/net/service/asio_loop.h"
#include "platform/net/service/connection_pool.h"
#include "platform/net/service/http_loader.h"
#include "platform/net/service/policy_hooks.h"

namespace platform::net::service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

// A pool transport as the byte stream Beast's WebSocket runs on. Reads fill
// the first buffer of a sequence; writes of several buffers go as one.
class TransportStream {
 public:
  using executor_type = asio::any_io_executor;
  // The stream shares the transport: Beast's operations may outlive the
  // channel by the time their cancelled handlers take to run.
  TransportStream(asio::io_context& io, std::shared_ptr<Transport> transport)
      : io_(&io), transport_(std::move(transport)) {}
  executor_type get_executor() { return io_->get_executor(); }
  Transport* transport() { return transport_.get(); }
  const std::shared_ptr<Transport>& shared_transport() { return transport_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          asio::mutable_buffer first;
          for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers);
               ++it) {
            if (asio::buffer_size(*it) != 0) {
              first = *it;
              break;
            }
          }
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          transport_->ReadSome(first, [shared, keep = transport_](const ErrorCode& error, size_t n) {
            (*shared)(error, n);
          });
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(beast::error_code, size_t)>(
        [this](auto handler, const Buffers& buffers) {
          auto bytes = std::make_shared<std::string>();
          bytes->reserve(asio::buffer_size(buffers));
          for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers);
               ++it) {
            bytes->append(static_cast<const char*>((*it).data()), (*it).size());
          }
          auto shared = std::make_shared<decltype(handler)>(std::move(handler));
          transport_->Write(asio::buffer(*bytes), [shared, bytes, keep = transport_](const ErrorCode& error, size_t) {
            (*shared)(error, error ? 0 : bytes->size());
          });
        },
        token, buffers);
  }

 private:
  asio::io_context* io_;
  std::shared_ptr<Transport> transport_;
};

// Beast ends a connection through these, found by argument lookup.
void beast_close_socket(TransportStream& stream) {
  ErrorCode ignored;
  stream.transport()->Cancel();
  stream.transport()->socket().close(ignored);
}

void teardown(beast::role_type, TransportStream& stream, beast::error_code& error) {
  ErrorCode ignored;
  stream.transport()->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
  error = {};
}

// After the closing handshake it is the server that closes the TCP
// connection (RFC 6455, 7.1.1): the client waits for that, this long at
// most, before closing it itself. Until then the page's socket is CLOSING.
constexpr auto kServerCloseTimeout = std::chrono::seconds(2);

// How long our close frame waits for the server's answering one; a server
// that never answers ends the connection as abnormally closed after it.
constexpr auto kCloseHandshakeTimeout = std::chrono::seconds(5);

// Reads (and drops) what still comes until the server's end, an error or
// the timeout, then shuts the socket and completes.
template <class Handler>
class ServerCloseWait : public std::enable_shared_from_this<ServerCloseWait<Handler>> {
 public:
  ServerCloseWait(TransportStream& stream, Handler handler)
      : executor_(stream.get_executor()), transport_(stream.shared_transport()),
        timer_(executor_, kServerCloseTimeout), handler_(std::move(handler)) {}

  void Start() {
    timer_.async_wait([self = this->shared_from_this()](const ErrorCode& error) {
      if (error || self->finished_) return;
      // Noted as well as cancelled: a read that completed just before the
      // cancel would otherwise start the next one and wait on for ever.
      self->timed_out_ = true;
      self->transport_->Cancel();
    });
    Read();
  }

 private:
  void Read() {
    if (timed_out_) return Finish();
    transport_->ReadSome(asio::buffer(buffer_), [self = this->shared_from_this()](const ErrorCode& error, size_t) {
      if (error || self->timed_out_) return self->Finish();
      self->Read();
    });
  }

  void Finish() {
    if (finished_) return;
    finished_ = true;
    timer_.cancel();
    ErrorCode ignored;
    transport_->socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    asio::post(executor_, [handler = std::move(handler_)]() mutable { handler(beast::error_code{}); });
  }

  asio::any_io_executor executor_;
  std::shared_ptr<Transport> transport_;
  asio::steady_timer timer_;
  Handler handler_;
  std::array<char, 1024> buffer_{};
  bool timed_out_ = false;
  bool finished_ = false;
};

template <class Handler>
void async_teardown(beast::role_type, TransportStream& stream, Handler&& handler) {
  std::make_shared<ServerCloseWait<std::decay_t<Handler>>>(stream, std::forward<Handler>(handler))->Start();
}

namespace {

uint16_t PortOf(const base::Url& url) {
  if (!url.port().empty()) return static_cast<uint16_t>(std::stoi(url.port()));
  return url.SchemeIs("wss") ? 443 : 80;
}

// The handshake's own headers: the caller never names them.
bool IsHandshakeHeader(const std::string& name) {
  static const char* const kOwn[] = {"host",
                                     "connection",
                                     "upgrade",
                                     "origin",
                                     "sec-websocket-key",
                                     "sec-websocket-version",
                                     "sec-websocket-protocol",
                                     "sec-websocket-extensions",
                                     "sec-websocket-accept",
                                     "content-length",
                                     "transfer-encoding",
                                     "proxy-authorization",
                                     "proxy-connection"};
  const std::string lower = base::ToLowerASCII(name);
  for (const char* own : kOwn)
    if (lower == own) return true;
  return false;
}

int ConnectionError(const beast::error_code& error) {
  if (error == asio::error::connection_reset) return ERR_CONNECTION_RESET;
  if (error == asio::error::operation_aborted) return ERR_ABORTED;
  return ERR_CONNECTION_CLOSED;
}

class Channel : public WebSocketChannel,
                public WebSocket,
                public std::enable_shared_from_this<Channel> {
 public:
  Channel(LoaderHost* host, base::Url url, std::vector<std::string> protocols, std::string origin,
          std::vector<std::pair<std::string, std::string>> headers,
          ipc::PendingRemote<WebSocketHandshakeClient> client,
          ipc::PendingRemote<WebSocketAuthHandler> auth_handler,
          ipc::PendingRemote<WebSocketHeaderClient> header_client,
          std::function<void(WebSocketChannel*)> done)
      : host_(host), url_(std::move(url)), protocols_(std::move(protocols)),
        origin_(std::move(origin)), headers_(std::move(headers)), done_(std::move(done)) {
    handshake_client_.Bind(std::move(client));
    if (auth_handler.is_valid()) auth_handler_.Bind(std::move(auth_handler));
    if (header_client.is_valid()) header_client_.Bind(std::move(header_client));
  }

  ~Channel() override {
    if (pool_request_) host_->pool()->CancelRequest(pool_request_);
    if (transport_) transport_->Cancel();
    socket_.reset();
    // The socket counted in its group until now; the transport itself goes
    // with the last operation holding it.
    if (connection_) host_->pool()->ReleaseConnection(std::move(connection_), false);
  }

  void Begin() {
    for (const auto& [name, value] : headers_) {
      if (IsHandshakeHeader(name)) return Fail("Refused header: " + name, ERR_FAILED, 0);
    }
    handshake_client_.set_disconnect_handler(
        base::BindOnce([](std::weak_ptr<Channel> weak) {
          if (auto self = weak.lock(); self && !self->established_) self->End();
        }, weak_from_this()));
    // The proxy of the http(s) URL of the same place carries it.
    base::Url http_url(std::string(url_.SchemeIs("wss") ? "https" : "http") +
                       url_.spec().substr(url_.scheme().size()));
    host_->proxy_decider()->Resolve(
        http_url, [weak = weak_from_this()](int error, std::vector<ProxyChoice> choices) {
          auto self = weak.lock();
          if (!self || self->ended_) return;
          if (error != OK) return self->Fail("Proxy lookup failed", error, 0);
          self->proxy_ = choices.empty() ? ProxyChoice{} : choices.front();
          self->Connect();
        });
  }

  void Abort() override { End(); }

  // WebSocket
  void SendMessage(WebSocketMessageKind kind, uint64_t size) override {
    outgoing_.push_back(Outgoing{kind, size, false, 0, {}});
    PumpOutgoing();
  }
  void StartReceiving() override {
    if (receiving_) return;
    receiving_ = true;
    Read();
  }
  void StartClosingHandshake(uint16_t code, std::string reason) override {
    outgoing_.push_back(Outgoing{WebSocketMessageKind::kText, 0, true, code, std::move(reason)});
    PumpOutgoing();
  }

 private:
  struct Outgoing {
    WebSocketMessageKind kind;
    uint64_t size;
    bool close;
    uint16_t code;
    std::string reason;
  };

  void Connect() {
    const bool secure = url_.SchemeIs("wss");
    std::string host = base::ToLowerASCII(url_.host());
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    // Groups of their own: a WebSocket's socket is never handed back idle.
    PoolKey key{secure ? "wss" : "ws", host, PortOf(url_), proxy_.PoolName()};
    pool_request_ = host_->pool()->RequestConnection(
        key, true, [weak = weak_from_this()](int error, std::unique_ptr<Connection> connection) {
          auto self = weak.lock();
          if (!self) return;
          self->pool_request_ = 0;
          if (self->ended_) {
            if (connection) self->host_->pool()->ReleaseConnection(std::move(connection), false);
            return;
          }
          if (error != OK) return self->Fail("Connection failed", error, 0);
          self->transport_ = std::shared_ptr<Transport>(std::move(connection->transport));
          self->connection_ = std::move(connection);
          self->Handshake();
        });
  }

  void Handshake() {
    socket_ = std::make_unique<websocket::stream<TransportStream>>(
        TransportStream(AsioLoop::Current()->context(), transport_));
    socket_->read_message_max(kMaxWebSocketMessageBytes);
    socket_->auto_fragment(false);
    // The server's close frame begins the closing handshake: the page
    // hears it before the connection has ended (after every message read
    // before it), unless the page began it.
    socket_->control_callback([weak = weak_from_this()](websocket::frame_type kind,
                                                        beast::string_view) {
      auto self = weak.lock();
      if (!self || self->ended_ || kind != websocket::frame_type::close) return;
      if (!self->close_sent_ && !self->dropped_ && self->client_.is_bound())
        self->client_->OnClosingHandshake();
    });
    std::string protocols;
    for (const std::string& protocol : protocols_) protocols += (protocols.empty() ? "" : ", ") + protocol;
    // The caller's Cookie line (the browser's, never a page's: a renderer
    // names no headers) goes first, then the store's.
    std::string cookies;
    WebSocketHeaderClient::Headers headers;
    for (const auto& [name, value] : headers_) {
      if (base::EqualsCaseInsensitiveASCII(name, "cookie"))
        cookies = cookies.empty() ? value : cookies + "; " + value;
      else
        headers.emplace_back(name, value);
    }
    if (cookies::CookieStore* store = host_->cookie_store()) {
      if (std::string stored = store->GetCookieHeader(url_, CookieOptionsForHandshake());
          !stored.empty())
        cookies = cookies.empty() ? std::move(stored) : cookies + "; " + stored;
    }
    if (!cookies.empty()) headers.emplace_back("Cookie", cookies);
    if (!header_client_.is_bound()) return SendHandshake(std::move(headers), protocols);
    // The header client sees them as they will go, Origin and the
    // subprotocols too, and may give others instead.
    WebSocketHeaderClient::Headers shown = headers;
    if (!origin_.empty()) shown.emplace_back("Origin", origin_);
    if (!protocols.empty()) shown.emplace_back("Sec-WebSocket-Protocol", protocols);
    header_client_->OnBeforeSendHeaders(
        std::move(shown),
        base::BindOnce(
            [](std::weak_ptr<Channel> weak, WebSocketHeaderClient::Headers headers, std::string protocols,
               int32_t error, std::optional<WebSocketHeaderClient::Headers> replaced) {
              auto self = weak.lock();
              if (!self || self->ended_) return;
              if (error != OK) return self->Fail("Refused by the header client", error, 0);
              if (replaced) {
                headers.clear();
                for (auto& [name, value] : *replaced) {
                  if (!IsHandshakeHeader(name)) headers.emplace_back(std::move(name), std::move(value));
                }
              }
              self->SendHandshake(std::move(headers), protocols);
            },
            weak_from_this(), std::move(headers), protocols));
  }

  // `headers`: every line but the handshake's own (Cookie among them).
  void SendHandshake(WebSocketHeaderClient::Headers headers, const std::string& protocols) {
    socket_->set_option(websocket::stream_base::decorator(
        [origin = origin_, protocols, headers = std::move(headers)](websocket::request_type& request) {
          // Beast's own agent text goes: the caller's User-Agent, if any,
          // is the one sent.
          request.erase(beast::http::field::user_agent);
          for (const auto& [name, value] : headers) request.set(name, value);
          if (!origin.empty()) request.set(beast::http::field::origin, origin);
          if (!protocols.empty()) request.set(beast::http::field::sec_websocket_protocol, protocols);
        }));
    std::string target = url_.path().empty() ? "/" : url_.path();
    if (url_.has_query()) target += "?" + url_.query();
    std::string host_header = url_.host();
    if (!url_.port().empty()) host_header += ":" + url_.port();
    socket_->async_handshake(
        response_, host_header, target, [weak = weak_from_this()](const beast::error_code& error) {
          auto self = weak.lock();
          if (!self || self->ended_) return;
          self->OnHandshake(error);
        });
  }

  // The handshake stands to the page's origin as a subresource load of the
  // page does; no origin is the browser's own (same-site).
  CookieOptions CookieOptionsForHandshake() const {
    CookieOptions options;
    options.include_httponly = true;
    const base::Url site(origin_);
    const bool same_site = origin_.empty() || (site.is_valid() && cookie_util::IsSameSite(site, url_));
    options.same_site_context = same_site ? CookieOptions::SameSiteContext::kSameSiteStrict
                                          : CookieOptions::SameSiteContext::kCrossSite;
    return options;
  }

  // Whatever the server answered, what it set is kept, as for any http
  // response.
  void KeepCookies() {
    cookies::CookieStore* store = host_->cookie_store();
    if (!store) return;
    const CookieOptions options = CookieOptionsForHandshake();
    for (const auto& field : response_) {
      const std::string_view name(field.name_string().data(), field.name_string().size());
      if (base::EqualsCaseInsensitiveASCII(name, cookie_names::kSetCookieHeader))
        store->SetCookieLine(url_, std::string_view(field.value().data(), field.value().size()), options);
    }
  }

  // The answer as the browser hears it: the cookies it set stay in the
  // service (a page never reads an HttpOnly one from here).
  WebSocketHandshakeResponse ResponseRecord(int status) const {
    WebSocketHandshakeResponse response;
    response.url = url_;
    response.status_code = status;
    response.status_text = std::string(response_.reason());
    for (const auto& field : response_) {
      std::string name(field.name_string()), value(field.value());
      if (base::EqualsCaseInsensitiveASCII(name, cookie_names::kSetCookieHeader) ||
          base::EqualsCaseInsensitiveASCII(name, "Set-Cookie2"))
        continue;
      if (IsValidHeaderName(name) && IsValidHeaderValue(value))
        response.headers.emplace_back(std::move(name), std::move(value));
    }
    return response;
  }

  void OnHandshake(const beast::error_code& error) {
    const int status = static_cast<int>(response_.result_int());
    if (status != 0) KeepCookies();
    if (error) {
      if (status != 0 && status != 101) {
        std::string message = "Unexpected response code: " + std::to_string(status);
        // A challenge is told to the handler first (its listeners see the
        // answer); no credentials follow, so the handshake fails after it.
        if ((status == 401 || status == 407) && auth_handler_.is_bound()) {
          auth_handler_->OnAuthRequired(
              status == 407, ResponseRecord(status),
              base::BindOnce(
                  [](std::weak_ptr<Channel> weak, std::string message, int status) {
                    auto self = weak.lock();
                    if (!self || self->ended_) return;
                    self->Fail(std::move(message), ERR_INVALID_RESPONSE, status);
                  },
                  weak_from_this(), std::move(message), status));
          return;
        }
        return Fail(std::move(message), ERR_INVALID_RESPONSE, status);
      }
      return Fail("Handshake failed", ConnectionError(error), 0);
    }
    WebSocketHandshakeResponse response = ResponseRecord(status);
    const std::string selected(response_[beast::http::field::sec_websocket_protocol]);
    if (!selected.empty()) {
      bool asked = false;
      for (const std::string& protocol : protocols_) asked = asked || protocol == selected;
      if (!asked) return Fail("The server chose a subprotocol that was not asked for", ERR_INVALID_RESPONSE, 0);
    }
    response.selected_protocol = selected;
    response.extensions = std::string(response_[beast::http::field::sec_websocket_extensions]);
    std::optional<ipc::DataPipe> readable = ipc::CreateDataPipe();
    std::optional<ipc::DataPipe> writable = ipc::CreateDataPipe();
    if (!readable || !writable) return Fail("No pipes", ERR_INSUFFICIENT_RESOURCES, 0);
    producer_ = std::move(readable->producer);
    consumer_ = std::move(writable->consumer);
    auto [socket_remote, socket_receiver] = ipc::CreateInterfacePipe<WebSocket>();
    auto [client_remote, client_receiver] = ipc::CreateInterfacePipe<WebSocketClient>();
    receiver_.Bind(std::move(socket_receiver));
    receiver_.set_disconnect_handler(base::BindOnce(
        [](std::weak_ptr<Channel> weak) {
          if (auto self = weak.lock()) self->End();
        },
        weak_from_this()));
    client_.Bind(std::move(client_remote));
    established_ = true;
    handshake_client_->OnConnectionEstablished(std::move(socket_remote), std::move(client_receiver),
                                               std::move(response), std::move(readable->consumer),
                                               std::move(writable->producer));
    handshake_client_.reset();
  }

  // ---- From the server ----------------------------------------------------------

  void Read() {
    // Once our close frame is on its way the close itself reads (and drops)
    // what comes until the server's answering frame, and its completion
    // ends the channel. A read begun now could find that frame already
    // buffered and wait for the write side the close holds while the close
    // waits for the read side: neither would ever complete.
    if (ended_ || reading_ || !receiving_ || dropped_ || close_sent_) return;
    reading_ = true;
    read_buffer_.clear();
    socket_->async_read(read_buffer_, [weak = weak_from_this()](const beast::error_code& error,
                                                                size_t) {
      auto self = weak.lock();
      if (!self || self->ended_) return;
      self->reading_ = false;
      if (error) return self->OnReadError(error);
      const auto kind =
          self->socket_->got_text() ? WebSocketMessageKind::kText : WebSocketMessageKind::kBinary;
      self->pending_in_ = beast::buffers_to_string(self->read_buffer_.data());
      self->read_buffer_.clear();
      self->in_offset_ = 0;
      self->client_->OnMessage(kind, self->pending_in_.size());
      self->WriteIncoming();
    });
  }

  void WriteIncoming() {
    while (in_offset_ < pending_in_.size()) {
      size_t written = 0;
      const ipc::DataPipeResult result = producer_.WriteData(
          std::string_view(pending_in_).substr(in_offset_), &written);
      if (result == ipc::DataPipeResult::kShouldWait) {
        producer_watcher_.Watch(producer_, ipc::kSignalWritable | ipc::kSignalPeerClosed,
                                base::BindRepeating(
                                    [](std::weak_ptr<Channel> weak, ipc::DataPipeResult,
                                       ipc::HandleSignalsState) {
                                      if (auto self = weak.lock()) self->WriteIncoming();
                                    },
                                    weak_from_this()));
        producer_watcher_.Arm();
        return;
      }
      if (result != ipc::DataPipeResult::kOk) return End();
      in_offset_ += written;
    }
    pending_in_.clear();
    in_offset_ = 0;
    Read();
  }

  void OnReadError(const beast::error_code& error) {
    // Once our close frame went, Beast may end the read that carried the
    // server's answering frame with a cancellation: that frame decides.
    if (error == websocket::error::closed ||
        (close_sent_ && socket_->reason().code != websocket::close_code::none)) {
      const websocket::close_reason& reason = socket_->reason();
      const uint16_t code = reason.code == websocket::close_code::none ? 1005 : reason.code;
      return Drop(true, code, std::string(reason.reason.c_str(), reason.reason.size()));
    }
    Drop(false, kWebSocketAbnormalClosure, "");
  }

  // ---- To the server --------------------------------------------------------------

  void PumpOutgoing() {
    if (ended_ || writing_ || outgoing_.empty() || dropped_) return;
    Outgoing& next = outgoing_.front();
    if (next.close) {
      if (close_sent_) return;
      close_sent_ = true;
      writing_ = true;
      websocket::close_reason reason;
      if (next.code != 0) {
        reason.code = next.code;
        reason.reason = next.reason;
      }
      // The opening handshake is over, so this bounds the closing one only.
      socket_->set_option(websocket::stream_base::timeout{
          kCloseHandshakeTimeout, websocket::stream_base::none(), false});
      socket_->async_close(reason, [weak = weak_from_this()](const beast::error_code& error) {
        auto self = weak.lock();
        if (!self || self->ended_) return;
        self->writing_ = false;
        // The close completes once the server's frame came (whichever
        // operation read it) and the connection ended: that is the end,
        // whether or not a read is still outstanding (one that completes
        // with a message instead would otherwise wait on a closed stream).
        if (error && !self->reading_) return self->Drop(false, kWebSocketAbnormalClosure, "");
        if (error) return;
        const websocket::close_reason& reason = self->socket_->reason();
        const uint16_t code = reason.code == websocket::close_code::none ? 1005 : reason.code;
        self->Drop(true, code, std::string(reason.reason.c_str(), reason.reason.size()));
      });
      return;
    }
    // The payload, read from the pipe as it arrives.
    while (out_payload_.size() < next.size) {
      std::string chunk(std::min<uint64_t>(next.size - out_payload_.size(), 64 * 1024), '\0');
      size_t read = 0;
      const ipc::DataPipeResult result = consumer_.ReadData(
          std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()), &read);
      if (result == ipc::DataPipeResult::kShouldWait) {
        consumer_watcher_.Watch(consumer_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                                base::BindRepeating(
                                    [](std::weak_ptr<Channel> weak, ipc::DataPipeResult,
                                       ipc::HandleSignalsState) {
                                      if (auto self = weak.lock()) self->PumpOutgoing();
                                    },
                                    weak_from_this()));
        consumer_watcher_.Arm();
        return;
      }
      if (result != ipc::DataPipeResult::kOk) return End();
      out_payload_.append(chunk.data(), read);
    }
    writing_ = true;
    socket_->text(next.kind == WebSocketMessageKind::kText);
    auto payload = std::make_shared<std::string>(std::move(out_payload_));
    out_payload_.clear();
    outgoing_.pop_front();
    socket_->async_write(asio::buffer(*payload), [weak = weak_from_this(), payload](
                                                     const beast::error_code& error, size_t) {
      auto self = weak.lock();
      if (!self || self->ended_) return;
      self->writing_ = false;
      if (error) {
        if (!self->reading_) self->Drop(false, kWebSocketAbnormalClosure, "");
        return;
      }
      self->PumpOutgoing();
    });
  }

  // ---- Ends -----------------------------------------------------------------------

  void Drop(bool clean, uint16_t code, std::string reason) {
    if (dropped_) return;
    dropped_ = true;
    if (client_.is_bound()) client_->OnDropChannel(clean, code, std::move(reason));
    End();
  }

  void Fail(std::string message, int error, int status) {
    if (handshake_client_.is_bound()) handshake_client_->OnFailure(std::move(message), error, status);
    End();
  }

  void End() {
    if (ended_) return;
    ended_ = true;
    producer_watcher_.Cancel();
    consumer_watcher_.Cancel();
    if (transport_) transport_->Cancel();
    // Handlers still queued in the loop hold only weak pointers; the
    // channel goes from a task of its own, after the current call.
    base::SequencedTaskRunner::GetCurrentDefault()->PostTask(base::BindOnce(
        [](std::function<void(WebSocketChannel*)> done, WebSocketChannel* self) { done(self); },
        done_, static_cast<WebSocketChannel*>(this)));
  }

  LoaderHost* const host_;
  const base::Url url_;
  const std::vector<std::string> protocols_;
  const std::string origin_;
  const std::vector<std::pair<std::string, std::string>> headers_;
  std::function<void(WebSocketChannel*)> done_;
  ipc::Remote<WebSocketHandshakeClient> handshake_client_;
  ipc::Remote<WebSocketAuthHandler> auth_handler_;
  ipc::Remote<WebSocketHeaderClient> header_client_;
  ipc::Receiver<WebSocket> receiver_{this};
  ipc::Remote<WebSocketClient> client_;
  ProxyChoice proxy_;
  uint64_t pool_request_ = 0;
  std::unique_ptr<Connection> connection_;
  std::shared_ptr<Transport> transport_;
  std::unique_ptr<websocket::stream<TransportStream>> socket_;
  websocket::response_type response_;
  beast::flat_buffer read_buffer_;
  ipc::DataPipeProducerHandle producer_;
  ipc::DataPipeConsumerHandle consumer_;
  ipc::HandleWatcher producer_watcher_;
  ipc::HandleWatcher consumer_watcher_;
  std::string pending_in_;
  size_t in_offset_ = 0;
  std::deque<Outgoing> outgoing_;
  std::string out_payload_;
  bool established_ = false;
  bool receiving_ = false;
  bool reading_ = false;
  bool writing_ = false;
  bool close_sent_ = false;
  bool dropped_ = false;
  bool ended_ = false;
};

}  // namespace

std::shared_ptr<WebSocketChannel> WebSocketChannel::Start(
    LoaderHost* host, base::Url url, std::vector<std::string> protocols, std::string origin,
    std::vector<std::pair<std::string, std::string>> headers,
    ipc::PendingRemote<WebSocketHandshakeClient> client,
    ipc::PendingRemote<WebSocketAuthHandler> auth_handler,
    ipc::PendingRemote<WebSocketHeaderClient> header_client,
    std::function<void(WebSocketChannel*)> done) {
  auto channel = std::make_shared<Channel>(host, std::move(url), std::move(protocols),
                                           std::move(origin), std::move(headers),
                                           std::move(client), std::move(auth_handler),
                                           std::move(header_client), std::move(done));
  channel->Begin();
  return channel;
}

}  // namespace platform::net::service
