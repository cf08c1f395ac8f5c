/*
 * Encodes and decodes the pipe messages that carry a WebSocket's handshake, traffic and close
 * between its two ends. A Proxy method writes its arguments into a message in a fixed order; the
 * matching Accept reads them back in that order, checks them, and calls the implementation after
 * the whole message has decoded, or returns false without calling it. One-way messages go through
 * Send and are refused if they come with a responder, while the auth and header hooks go through
 * SendRequest and need one. The code keeps no state between messages, so a change to a field's
 * type or place must be made on both sides together.
 */
#include "platform/net/websocket_interfaces.h"

#include <utility>

#include "platform/base/strings.h"
#include "platform/ipc/message_fields.h"
#include "platform/ipc/payload.h"
#include "platform/net/http_util.h"
#include "platform/net/net_errors.h"

namespace platform::net {
namespace {

using ipc::Message;
using Writer = ipc::MessageWriter;
using Reader = ipc::MessageReader;

// Checked when a list is read, before the loop trusts the count: 256 headers pass, 257 make the
// whole message fail. The writing side does not apply it.
constexpr uint32_t kMaxHeaders = 256;

void Send(ipc::Endpoint* endpoint, Writer writer) { endpoint->Send(std::move(writer.message)); }

// Takes only text that the parser gives back unchanged, so both processes hold the same spelling
// of the URL. On failure *url keeps its old value.
bool GetUrl(Reader* r, base::Url* url) {
  std::string text;
  if (!r->Text(&text)) return false;
  base::Url parsed(text);
  if (!parsed.is_valid() || parsed.spec() != text) return false;
  *url = std::move(parsed);
  return true;
}

// The range is checked before the cast, so a 0 or a 3 from the wire does not become an enum value
// without a name. *kind is written on success only.
bool GetKind(Reader* r, WebSocketMessageKind* kind) {
  uint8_t value = 0;
  if (!r->Value(&value) || (value != 1 && value != 2)) return false;
  *kind = static_cast<WebSocketMessageKind>(value);
  return true;
}

}  // namespace

// Subprotocols and header names share the same token grammar, so one check serves both.
bool IsValidWebSocketProtocol(std::string_view protocol) { return IsValidHeaderName(protocol); }

// 1000, 3000 and 4999 pass; 1001, 2999 and 5000 do not. 0 is false here too, so a caller that
// allows a bare close frame has to test for it separately.
bool IsSendableCloseCode(uint16_t code) { return code == 1000 || (code >= 3000 && code <= 4999); }

// WebSocketHandshakeClient -------------------------------------------------

static void PutResponse(Writer* w, const WebSocketHandshakeResponse& response) {
  // An invalid URL can be written here, but GetUrl refuses it on the other side and the whole
  // message with it.
  w->Text(response.url.possibly_invalid_spec());
  w->Value<int32_t>(response.status_code);
  w->Text(response.status_text);
  // The count goes ahead of the pairs because the reader has no other way to tell where the list
  // ends and the subprotocol begins.
  w->Value<uint32_t>(static_cast<uint32_t>(response.headers.size()));
  for (const auto& [name, value] : response.headers) {
    w->Text(name);
    w->Text(value);
  }
  w->Text(response.selected_protocol);
  w->Text(response.extensions);
}

// Mirrors PutResponse field by field. After a false return the response may be partly filled, so
// callers drop it.
static bool GetResponse(Reader* r, WebSocketHandshakeResponse* response) {
  uint32_t count = 0;
  if (!GetUrl(r, &response->url) || !r->Value(&response->status_code) ||
      !r->Text(&response->status_text) || !r->Value(&count) || count > kMaxHeaders) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!r->Text(&name) || !r->Text(&value) || !IsValidHeaderName(name) ||
        !IsValidHeaderValue(value)) {
      return false;
    }
    response->headers.emplace_back(std::move(name), std::move(value));
  }
  if (!r->Text(&response->selected_protocol) || !r->Text(&response->extensions)) return false;
  // Empty means that the server chose no subprotocol, so the token check applies only to a
  // non-empty one.
  return response->selected_protocol.empty() ||
         IsValidWebSocketProtocol(response->selected_protocol);
}

void WebSocketHandshakeClient::Proxy::OnConnectionEstablished(
    ipc::PendingRemote<WebSocket> socket, ipc::PendingReceiver<WebSocketClient> client,
    WebSocketHandshakeResponse response, ipc::DataPipeConsumerHandle readable,
    ipc::DataPipeProducerHandle writable) {
  Writer w(kOnConnectionEstablished);
  PutResponse(&w, response);
  // The four ends add to the payload and to the descriptor list as they are written. Accept claims
  // them in the same order: socket, client, readable, writable.
  ipc::WriteInterfaceEnd(std::move(socket), &w.message.payload, &w.message.fds);
  ipc::WriteInterfaceEnd(std::move(client), &w.message.payload, &w.message.fds);
  ipc::WriteDataPipeConsumer(std::move(readable), &w.message.payload, &w.message.fds);
  ipc::WriteDataPipeProducer(std::move(writable), &w.message.payload, &w.message.fds);
  Send(endpoint_, std::move(w));
}

// The receiving side accepts an error below 0 and a response code from 0 to 999: -3 with 403 is
// delivered, while an error of 0 is refused.
void WebSocketHandshakeClient::Proxy::OnFailure(std::string message, int32_t net_error,
                                                int32_t response_code) {
  Writer w(kOnFailure);
  w.Text(message);
  w.Value<int32_t>(net_error);
  w.Value<int32_t>(response_code);
  Send(endpoint_, std::move(w));
}

bool WebSocketHandshakeClient::Stub::Accept(WebSocketHandshakeClient* impl, Message message,
                                            ipc::Responder responder) {
  // A responder means that the sender waits for an answer, and neither of these messages has one.
  if (responder.is_valid()) return false;
  // The descriptors move into a list of their own, which the reader and the Read calls below
  // share.
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kOnConnectionEstablished: {
      WebSocketHandshakeResponse response;
      if (!GetResponse(&r, &response)) return false;
      // Passing r.in and r.next_fd by address lets each of these reads go on where the one before
      // it stopped, in the payload and in the descriptor list alike.
      auto socket = ipc::ReadInterfaceEnd<ipc::PendingRemote<WebSocket>>(&r.in, &fds, &r.next_fd);
      if (!socket) return false;
      auto client =
          ipc::ReadInterfaceEnd<ipc::PendingReceiver<WebSocketClient>>(&r.in, &fds, &r.next_fd);
      if (!client) return false;
      auto readable = ipc::ReadDataPipeConsumer(&r.in, &fds, &r.next_fd);
      if (!readable) return false;
      auto writable = ipc::ReadDataPipeProducer(&r.in, &fds, &r.next_fd);
      if (!writable || !r.Done()) return false;
      impl->OnConnectionEstablished(std::move(*socket), std::move(*client), std::move(response),
                                    std::move(*readable), std::move(*writable));
      return true;
    }
    case kOnFailure: {
      std::string text;
      int32_t error = 0, code = 0;
      if (!r.Text(&text) || !r.Value(&error) || !r.Value(&code) || error >= 0 || code < 0 ||
          code > 999 || !r.Done()) {
        return false;
      }
      impl->OnFailure(std::move(text), error, code);
      return true;
    }
  }
  // A message name outside the enum ends up here and is refused.
  return false;
}

// WebSocket ------------------------------------------------------------------

void WebSocket::Proxy::SendMessage(WebSocketMessageKind kind, uint64_t size) {
  // The size is not checked on this side; the Stub refuses anything above
  // kMaxWebSocketMessageBytes, so 67108864 passes and 67108865 does not.
  Writer w(kSendMessage);
  w.Value<uint8_t>(static_cast<uint8_t>(kind));
  w.Value<uint64_t>(size);
  Send(endpoint_, std::move(w));
}

void WebSocket::Proxy::StartReceiving() { Send(endpoint_, Writer(kStartReceiving)); }

void WebSocket::Proxy::StartClosingHandshake(uint16_t code, std::string reason) {
  Writer w(kStartClosingHandshake);
  w.Value<uint16_t>(code);
  w.Text(reason);
  Send(endpoint_, std::move(w));
}

bool WebSocket::Stub::Accept(WebSocket* impl, Message message, ipc::Responder responder) {
  if (responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kSendMessage: {
      // Left unset on purpose of the check below: GetKind fills it on success, and a failure
      // returns before it is read.
      WebSocketMessageKind kind;
      uint64_t size = 0;
      if (!GetKind(&r, &kind) || !r.Value(&size) || size > kMaxWebSocketMessageBytes || !r.Done())
        return false;
      impl->SendMessage(kind, size);
      return true;
    }
    case kStartReceiving:
      // The message has no fields, so leftover content makes it malformed.
      if (!r.Done()) return false;
      impl->StartReceiving();
      return true;
    case kStartClosingHandshake: {
      uint16_t code = 0;
      // The limit below counts bytes, not characters: 62 two-byte characters make 124 bytes and
      // are refused. With code 0 an empty reason passes, but "bye" does not.
      std::string reason;
      // Code 0 sends a bare close frame, which has no reason either.
      if (!r.Value(&code) || !r.Text(&reason) || !r.Done() ||
          (code != 0 && !IsSendableCloseCode(code)) || (code == 0 && !reason.empty()) ||
          reason.size() > kMaxWebSocketCloseReasonBytes || !base::IsStringUTF8(reason)) {
        return false;
      }
      impl->StartClosingHandshake(code, std::move(reason));
      return true;
    }
  }
  return false;
}

// WebSocketClient ------------------------------------------------------------

void WebSocketClient::Proxy::OnMessage(WebSocketMessageKind kind, uint64_t size) {
  Writer w(kOnMessage);
  w.Value<uint8_t>(static_cast<uint8_t>(kind));
  w.Value<uint64_t>(size);
  Send(endpoint_, std::move(w));
}

void WebSocketClient::Proxy::OnClosingHandshake() { Send(endpoint_, Writer(kOnClosingHandshake)); }

void WebSocketClient::Proxy::OnDropChannel(bool was_clean, uint16_t code, std::string reason) {
  Writer w(kOnDropChannel);
  w.Bool(was_clean);
  w.Value<uint16_t>(code);
  w.Text(reason);
  Send(endpoint_, std::move(w));
}

bool WebSocketClient::Stub::Accept(WebSocketClient* impl, Message message,
                                   ipc::Responder responder) {
  if (responder.is_valid()) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  switch (message.name) {
    case kOnMessage: {
      WebSocketMessageKind kind;
      uint64_t size = 0;
      // The implementation can rely on a size of at most 64 MiB and on a kind that is text or
      // binary.
      if (!GetKind(&r, &kind) || !r.Value(&size) || size > kMaxWebSocketMessageBytes || !r.Done())
        return false;
      impl->OnMessage(kind, size);
      return true;
    }
    case kOnClosingHandshake:
      if (!r.Done()) return false;
      impl->OnClosingHandshake();
      return true;
    case kOnDropChannel: {
      bool clean = false;
      uint16_t code = 0;
      std::string reason;
      // The code is not held to IsSendableCloseCode, because this one is a report: 1006 stands for
      // a connection that ended without a close frame, and no side may send it.
      if (!r.Bool(&clean) || !r.Value(&code) || !r.Text(&reason) || !r.Done() ||
          reason.size() > kMaxWebSocketCloseReasonBytes || !base::IsStringUTF8(reason)) {
        return false;
      }
      impl->OnDropChannel(clean, code, std::move(reason));
      return true;
    }
  }
  return false;
}

// WebSocketAuthHandler -------------------------------------------------------

void WebSocketAuthHandler::Proxy::OnAuthRequired(bool is_proxy, WebSocketHandshakeResponse response,
                                                 DoneCallback done) {
  Writer w(kOnAuthRequired);
  // Written as a plain byte; the Stub reads a uint8_t and refuses values above 1, so the two must
  // change together.
  w.Value<uint8_t>(is_proxy ? 1 : 0);
  PutResponse(&w, response);
  // A closed pipe answers too (no message): the service must not wait.
  endpoint_->SendRequest(std::move(w.message),
                         base::BindOnce([](DoneCallback done, std::optional<Message>) {
                           std::move(done).Run();
                         }, std::move(done)));
}

bool WebSocketAuthHandler::Stub::Accept(WebSocketAuthHandler* impl, Message message,
                                        ipc::Responder responder) {
  // The reverse of the one-way stubs: without a responder there would be no way to tell the
  // service that the handler is done.
  if (!responder.is_valid() || message.name != kOnAuthRequired) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  uint8_t is_proxy = 0;
  WebSocketHandshakeResponse response;
  if (!r.Value(&is_proxy) || is_proxy > 1 || !GetResponse(&r, &response) || !r.Done()) return false;
  // The responder moves into the callback, so the implementation may keep `done` and run it after
  // Accept has returned.
  impl->OnAuthRequired(is_proxy == 1, std::move(response),
                       base::BindOnce([](ipc::Responder responder) {
                         // The reply is empty because its arrival alone is the signal; the Proxy's
                         // callback ignores its content.
                         std::move(responder).Reply(Message{kOnAuthRequired, {}, {}});
                       }, std::move(responder)));
  return true;
}

// WebSocketHeaderClient ------------------------------------------------------

static void PutHeaders(Writer* w, const WebSocketHeaderClient::Headers& headers) {
  w->Value<uint32_t>(static_cast<uint32_t>(headers.size()));
  for (const auto& [name, value] : headers) {
    w->Text(name);
    w->Text(value);
  }
}

// Reads the list for both directions, the request's headers and the reply's replacement set. It
// appends, so callers pass an empty list, and a failure can leave some pairs in it.
static bool GetHeaders(Reader* r, WebSocketHeaderClient::Headers* headers) {
  uint32_t count = 0;
  if (!r->Value(&count) || count > kMaxHeaders) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name, value;
    if (!r->Text(&name) || !r->Text(&value) || !IsValidHeaderName(name) || !IsValidHeaderValue(value))
      return false;
    headers->emplace_back(std::move(name), std::move(value));
  }
  return true;
}

void WebSocketHeaderClient::Proxy::OnBeforeSendHeaders(Headers headers, HeadersCallback callback) {
  Writer w(kOnBeforeSendHeaders);
  PutHeaders(&w, headers);
  // No reply, or one that does not decode: the handshake is aborted.
  endpoint_->SendRequest(std::move(w.message),
                         base::BindOnce([](HeadersCallback callback, std::optional<Message> reply) {
                           if (!reply) return std::move(callback).Run(ERR_ABORTED, std::nullopt);
                           std::vector<ipc::ScopedFd> fds = std::move(reply->fds);
                           Reader r(*reply, &fds);
                           int32_t error = 0;
                           // Tells "no replacement" from "replace by an empty set": 0 gives the
                           // callback nullopt, while 1 followed by a count of 0 gives it an empty
                           // list.
                           uint8_t has = 0;
                           Headers headers;
                           // An error is 0 or negative, so a positive value counts as malformed.
                           // The header list is read only when the flag announces it, and Done()
                           // then rejects leftovers in either case.
                           if (!r.Value(&error) || error > 0 || !r.Value(&has) || has > 1 ||
                               (has && !GetHeaders(&r, &headers)) || !r.Done()) {
                             return std::move(callback).Run(ERR_ABORTED, std::nullopt);
                           }
                           std::move(callback).Run(error, has ? std::optional<Headers>(std::move(headers))
                                                              : std::nullopt);
                         }, std::move(callback)));
}

bool WebSocketHeaderClient::Stub::Accept(WebSocketHeaderClient* impl, Message message,
                                         ipc::Responder responder) {
  if (!responder.is_valid() || message.name != kOnBeforeSendHeaders) return false;
  std::vector<ipc::ScopedFd> fds = std::move(message.fds);
  Reader r(message, &fds);
  Headers headers;
  if (!GetHeaders(&r, &headers) || !r.Done()) return false;
  // The answer may come later, since the callback owns the responder until it runs.
  impl->OnBeforeSendHeaders(std::move(headers),
                            base::BindOnce([](ipc::Responder responder, int32_t error,
                                              std::optional<Headers> headers) {
                              // This layout is what the Proxy's reply handler reads: the error,
                              // the flag byte, then the headers if the flag is 1. An error can
                              // travel with or without a set.
                              Writer w(kOnBeforeSendHeaders);
                              w.Value<int32_t>(error);
                              w.Value<uint8_t>(headers ? 1 : 0);
                              if (headers) PutHeaders(&w, *headers);
                              std::move(responder).Reply(std::move(w.message));
                            }, std::move(responder)));
  return true;
}

}  // namespace platform::net
