// A WebSocket through the network service, as typed pipe ends built like
// network_interfaces.h (a Proxy that encodes, a Stub that decodes, checks
// and dispatches; a message that does not decode exactly closes its pipe):
//
//   WebSocketHandshakeClient  hears how the opening handshake ended: the
//                             open connection's parts, or a failure.
//   WebSocket                 the open connection, towards the service:
//                             send a message, start receiving, close.
//   WebSocketClient           the open connection, from the service: a
//                             message arrived, the closing handshake.
//   WebSocketHeaderClient     sees the handshake's request headers just
//                             before they go, and may replace them.
//   WebSocketAuthHandler      hears a 401/407 answer to the handshake
//                             before it fails (only a trusted caller
//                             that stands between a page and the
//                             service passes one).
//
// Payloads never travel in these messages: each direction has a data pipe
// of its own (the service writes received payloads into the readable one
// and reads what to send from the writable one), and a message only names
// its kind and size. The service reads the next message from the server
// only once the previous payload went into the pipe whole, so a slow page
// holds the server back instead of filling memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/url.h"
#include "platform/ipc/data_pipe.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::net {

enum class WebSocketMessageKind : uint8_t { kText = 1, kBinary = 2 };

// The largest message either way, in bytes; a bigger one from the server
// closes the connection with 1009, and a page's bigger send is refused
// before it leaves.
inline constexpr uint64_t kMaxWebSocketMessageBytes = 64ull * 1024 * 1024;
// A close frame's reason is at most 123 bytes of UTF-8.
inline constexpr size_t kMaxWebSocketCloseReasonBytes = 123;
// The code a connection that ended without a close frame reports.
inline constexpr uint16_t kWebSocketAbnormalClosure = 1006;

// True for a subprotocol the handshake may carry: an RFC 9110 token.
bool IsValidWebSocketProtocol(std::string_view protocol);
// True for a code a side may send in a close frame: 1000, or 3000-4999.
bool IsSendableCloseCode(uint16_t code);

struct WebSocketHandshakeResponse {
  base::Url url;
  int32_t status_code = 0;
  std::string status_text;
  std::vector<std::pair<std::string, std::string>> headers;
  // The server's choice among the requested subprotocols ("" for none).
  std::string selected_protocol;
  std::string extensions;
};

class WebSocket;
class WebSocketClient;

class WebSocketHeaderClient {
 public:
  enum Name : uint32_t { kOnBeforeSendHeaders = 1 };
  class Proxy;
  class Stub;
  using Headers = std::vector<std::pair<std::string, std::string>>;
  using HeadersCallback = base::OnceCallback<void(int32_t net_error, std::optional<Headers> headers)>;
  virtual ~WebSocketHeaderClient() = default;
  // The handshake's headers as they are about to go: the caller's, the
  // cookies, Origin and the subprotocols (not the handshake's framing:
  // Host, Upgrade, Connection, Sec-WebSocket-Key and -Version). The
  // answer: 0 and, optionally, the set to send instead (Origin, the
  // subprotocols and the handshake's own names in it are ignored), or a
  // net error that fails the handshake. Until then the service waits; a
  // closed pipe fails it with -3.
  virtual void OnBeforeSendHeaders(Headers headers, HeadersCallback callback) = 0;
};

class WebSocketAuthHandler {
 public:
  enum Name : uint32_t { kOnAuthRequired = 1 };
  class Proxy;
  class Stub;
  using DoneCallback = base::OnceCallback<void()>;
  virtual ~WebSocketAuthHandler() = default;
  // The server (or, `is_proxy`, the proxy) asked for credentials:
  // `response` is its answer (status, headers; no subprotocol). A page's
  // handshake carries none, so once `done` runs (or the handler's pipe
  // closes) the handshake fails as any other non-101 answer does; until
  // then the service waits.
  virtual void OnAuthRequired(bool is_proxy, WebSocketHandshakeResponse response,
                              DoneCallback done) = 0;
};

class WebSocketHandshakeClient {
 public:
  enum Name : uint32_t { kOnConnectionEstablished = 1, kOnFailure = 2 };
  class Proxy;
  class Stub;
  virtual ~WebSocketHandshakeClient() = default;
  // `readable`: the received payloads; `writable`: what to send.
  virtual void OnConnectionEstablished(ipc::PendingRemote<WebSocket> socket,
                                       ipc::PendingReceiver<WebSocketClient> client,
                                       WebSocketHandshakeResponse response,
                                       ipc::DataPipeConsumerHandle readable,
                                       ipc::DataPipeProducerHandle writable) = 0;
  // The handshake failed: `net_error` below 0, `response_code` the server's
  // status when it answered with something other than 101 (else 0).
  virtual void OnFailure(std::string message, int32_t net_error, int32_t response_code) = 0;
};

class WebSocket {
 public:
  enum Name : uint32_t { kSendMessage = 1, kStartReceiving = 2, kStartClosingHandshake = 3 };
  class Proxy;
  class Stub;
  virtual ~WebSocket() = default;
  // The next `size` bytes of the writable pipe, as one message.
  virtual void SendMessage(WebSocketMessageKind kind, uint64_t size) = 0;
  // Messages from the server are read from now on.
  virtual void StartReceiving() = 0;
  // After every message sent before it; `code` 0 sends a close frame
  // without code or reason.
  virtual void StartClosingHandshake(uint16_t code, std::string reason) = 0;
};

class WebSocketClient {
 public:
  enum Name : uint32_t { kOnMessage = 1, kOnDropChannel = 2, kOnClosingHandshake = 3 };
  class Proxy;
  class Stub;
  virtual ~WebSocketClient() = default;
  // A whole message; its `size` bytes follow in the readable pipe.
  virtual void OnMessage(WebSocketMessageKind kind, uint64_t size) = 0;
  // The server began the closing handshake.
  virtual void OnClosingHandshake() = 0;
  // The connection ended: cleanly with the close frame's code and reason,
  // or not (1006, no reason).
  virtual void OnDropChannel(bool was_clean, uint16_t code, std::string reason) = 0;
};

#define PLATFORM_NET_DECLARE_WS_STUB(I)                                          \
  class I::Stub {                                                                \
   public:                                                                       \
    static bool Accept(I* impl, ipc::Message message, ipc::Responder responder); \
  };
PLATFORM_NET_DECLARE_WS_STUB(WebSocketHandshakeClient)
PLATFORM_NET_DECLARE_WS_STUB(WebSocket)
PLATFORM_NET_DECLARE_WS_STUB(WebSocketClient)
PLATFORM_NET_DECLARE_WS_STUB(WebSocketAuthHandler)
PLATFORM_NET_DECLARE_WS_STUB(WebSocketHeaderClient)
#undef PLATFORM_NET_DECLARE_WS_STUB

class WebSocketHandshakeClient::Proxy : public WebSocketHandshakeClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnConnectionEstablished(ipc::PendingRemote<WebSocket> socket,
                               ipc::PendingReceiver<WebSocketClient> client,
                               WebSocketHandshakeResponse response,
                               ipc::DataPipeConsumerHandle readable,
                               ipc::DataPipeProducerHandle writable) override;
  void OnFailure(std::string message, int32_t net_error, int32_t response_code) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class WebSocket::Proxy : public WebSocket {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void SendMessage(WebSocketMessageKind kind, uint64_t size) override;
  void StartReceiving() override;
  void StartClosingHandshake(uint16_t code, std::string reason) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class WebSocketClient::Proxy : public WebSocketClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnMessage(WebSocketMessageKind kind, uint64_t size) override;
  void OnClosingHandshake() override;
  void OnDropChannel(bool was_clean, uint16_t code, std::string reason) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class WebSocketAuthHandler::Proxy : public WebSocketAuthHandler {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnAuthRequired(bool is_proxy, WebSocketHandshakeResponse response,
                      DoneCallback done) override;

 private:
  ipc::Endpoint* const endpoint_;
};

class WebSocketHeaderClient::Proxy : public WebSocketHeaderClient {
 public:
  explicit Proxy(ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  void OnBeforeSendHeaders(Headers headers, HeadersCallback callback) override;

 private:
  ipc::Endpoint* const endpoint_;
};

}  // namespace platform::net
