// A page WebSocket's connection: the handshake through the browser, then
// messages through the two data pipes the network service gave.
#include <deque>
#include <optional>

#include "platform/base/task_runner.h"
#include "platform/content/renderer/document_engine_internal.h"
#include "platform/ipc/data_pipe.h"
#include "platform/net/websocket_interfaces.h"

namespace platform::content::engine_internal {
namespace {

// A message arrives in two halves, its kind and size as a call and its bytes through the pipe, and
// ReadIncoming joins them in order. The closing and end events wait in `closing_` and `drop_`
// until the messages before them are delivered. `ended_` is final: no callback runs once it is
// set, apart from the `closed` call in Drop that goes with it.
class Connection : public PageWebSocket,
                   public net::WebSocketHandshakeClient,
                   public net::WebSocketClient {
 public:
  explicit Connection(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

  ipc::PendingRemote<net::WebSocketHandshakeClient> BindHandshake() {
    auto [remote, receiver] = ipc::CreateInterfacePipe<net::WebSocketHandshakeClient>();
    handshake_.Bind(std::move(receiver));
    // If the other side lets go of the handshake without an answer, the page still hears of an
    // abnormal closure. Once `socket_` is bound the client pipe's handler has that duty.
    handshake_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<Connection> self) {
          if (self && !self->socket_.is_bound()) self->Drop(false, net::kWebSocketAbnormalClosure, "");
        },
        weak_factory_.GetWeakPtr()));
    return std::move(remote);
  }

  // PageWebSocket
  bool Send(bool binary, std::string data) override {
    if (!socket_.is_bound() || ended_ || close_sent_ || data.size() > net::kMaxWebSocketMessageBytes)
      return false;
    // The size goes ahead of the bytes, and must be read before `data` is moved into the queue.
    // Announcements and queue entries share one order, which is how the bytes in the pipe are told
    // apart.
    socket_->SendMessage(binary ? net::WebSocketMessageKind::kBinary : net::WebSocketMessageKind::kText,
                         data.size());
    outgoing_.push_back(std::move(data));
    WriteOutgoing();
    return true;
  }

  void Close(uint16_t code, std::string reason) override {
    if (ended_ || close_sent_) return;
    if (!socket_.is_bound()) {
      // Still connecting: the attempt is dropped, nothing more is told.
      ended_ = true;
      handshake_.reset();
      return;
    }
    // Further sends are refused from here, but messages already queued still drain, since
    // WriteOutgoing looks at `ended_` alone. The `closed` callback waits for the connection's end.
    close_sent_ = true;
    socket_->StartClosingHandshake(code, std::move(reason));
  }

  // WebSocketHandshakeClient
  void OnConnectionEstablished(ipc::PendingRemote<net::WebSocket> socket,
                               ipc::PendingReceiver<net::WebSocketClient> client,
                               net::WebSocketHandshakeResponse response,
                               ipc::DataPipeConsumerHandle readable,
                               ipc::DataPipeProducerHandle writable) override {
    // An answer that comes after the attempt was dropped, or a second one, is ignored.
    if (ended_ || socket_.is_bound()) return;
    socket_.Bind(std::move(socket));
    client_.Bind(std::move(client));
    client_.set_disconnect_handler(base::BindOnce(
        [](base::WeakPtr<Connection> self) {
          // A close frame reported before stays what is told; the bytes of
          // the messages before it are still in the pipe.
          if (!self) return;
          if (!self->drop_) self->drop_ = std::make_tuple(false, net::kWebSocketAbnormalClosure, std::string());
          self->ReadIncoming();
        },
        weak_factory_.GetWeakPtr()));
    readable_ = std::move(readable);
    writable_ = std::move(writable);
    handshake_.reset();
    // Receiving starts only when the client and both pipes are in place, because OnMessage reads
    // from `readable_` at once. The open callback comes last, as the page may act on the
    // connection from inside it.
    socket_->StartReceiving();
    callbacks_.open(response.selected_protocol, response.extensions);
  }

  void OnFailure(std::string, int32_t, int32_t) override {
    Drop(false, net::kWebSocketAbnormalClosure, "");
  }

  // WebSocketClient
  void OnMessage(net::WebSocketMessageKind kind, uint64_t size) override {
    incoming_.push_back(Incoming{kind == net::WebSocketMessageKind::kBinary, size, {}});
    ReadIncoming();
  }
  void OnClosingHandshake() override {
    // After the messages before the close frame, like the end itself.
    closing_ = true;
    ReadIncoming();
  }
  void OnDropChannel(bool was_clean, uint16_t code, std::string reason) override {
    // After the messages before it, whose bytes may still be in the pipe.
    drop_ = std::make_tuple(was_clean, code, std::move(reason));
    ReadIncoming();
  }

 private:
  // `size` is the announced length and `data` what has been read so far; the message is whole when
  // the two lengths agree.
  struct Incoming {
    bool binary;
    uint64_t size;
    std::string data;
  };

  // Runs on each announcement or event and whenever the pipe wakes it, and picks up at the partly
  // read front message. The weak pointer is checked after each callback because a callback may
  // destroy this object.
  void ReadIncoming() {
    base::WeakPtr<Connection> self = weak_factory_.GetWeakPtr();
    while (self && !ended_ && !incoming_.empty()) {
      Incoming& next = incoming_.front();
      while (next.data.size() < next.size) {
        // A read asks for no more than the message still lacks, so the next message's bytes stay
        // in the pipe. For 300000 bytes the first chunk is at most 262144, and after a full read
        // the second asks for 37856.
        std::string chunk(std::min<uint64_t>(next.size - next.data.size(), 256 * 1024), '\0');
        size_t read = 0;
        const ipc::DataPipeResult result = readable_.ReadData(
            std::span<uint8_t>(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size()), &read);
        if (result == ipc::DataPipeResult::kShouldWait) {
          // The watch is set up once and armed again for each wait. It includes the peer's
          // closing, so a read that waits for bytes that will not come still wakes up.
          if (!read_watcher_.IsWatching()) {
            read_watcher_.Watch(readable_, ipc::kSignalReadable | ipc::kSignalPeerClosed,
                                base::BindRepeating(
                                    [](base::WeakPtr<Connection> self, ipc::DataPipeResult,
                                       ipc::HandleSignalsState) {
                                      if (self) self->ReadIncoming();
                                    },
                                    weak_factory_.GetWeakPtr()));
          }
          read_watcher_.Arm();
          return;
        }
        // The pipe failed with a message incomplete: that message is discarded, and the end is
        // told as abnormal even if `drop_` holds something else.
        if (result != ipc::DataPipeResult::kOk) return Drop(false, net::kWebSocketAbnormalClosure, "");
        next.data.append(chunk.data(), read);
      }
      // The message leaves the queue before the callback, which may re-enter this method or
      // destroy the queue; `next` is not valid after the pop.
      Incoming done = std::move(next);
      incoming_.pop_front();
      callbacks_.message(done.binary, std::move(done.data));
    }
    // Cleared before the call so that it is told once, and placed before the `drop_` step so that
    // closing precedes closed when both are waiting.
    if (self && !ended_ && incoming_.empty() && closing_) {
      closing_ = false;
      if (callbacks_.closing) callbacks_.closing();
    }
    if (self && !ended_ && incoming_.empty() && drop_) {
      auto [clean, code, reason] = std::move(*drop_);
      drop_.reset();
      Drop(clean, code, std::move(reason));
    }
  }

  void WriteOutgoing() {
    while (!ended_ && !outgoing_.empty()) {
      std::string& next = outgoing_.front();
      // An empty message has no bytes to write and is popped straight away; its announced size of
      // 0 was all it needed.
      if (out_offset_ < next.size()) {
        size_t written = 0;
        const ipc::DataPipeResult result =
            writable_.WriteData(std::string_view(next).substr(out_offset_), &written);
        if (result == ipc::DataPipeResult::kShouldWait) {
          if (!write_watcher_.IsWatching()) {
            write_watcher_.Watch(writable_, ipc::kSignalWritable | ipc::kSignalPeerClosed,
                                 base::BindRepeating(
                                     [](base::WeakPtr<Connection> self, ipc::DataPipeResult,
                                        ipc::HandleSignalsState) {
                                       if (self) self->WriteOutgoing();
                                     },
                                     weak_factory_.GetWeakPtr()));
          }
          write_watcher_.Arm();
          return;
        }
        // The service is gone: its pipe's end tells the rest.
        if (result != ipc::DataPipeResult::kOk) return;
        out_offset_ += written;
        // A write may take only part: after 4 of 10 bytes the offset is 4, and the next round goes
        // on from there or waits.
        if (out_offset_ < next.size()) continue;
      }
      outgoing_.pop_front();
      out_offset_ = 0;
    }
  }

  void Drop(bool clean, uint16_t code, std::string reason) {
    if (ended_) return;
    // Set before the callback, so a Send or Close made from inside it is refused and `closed`
    // cannot be told twice.
    ended_ = true;
    read_watcher_.Cancel();
    write_watcher_.Cancel();
    callbacks_.closed(clean, code, std::move(reason));
  }

  Callbacks callbacks_;
  ipc::Receiver<net::WebSocketHandshakeClient> handshake_{this};
  ipc::Remote<net::WebSocket> socket_;
  ipc::Receiver<net::WebSocketClient> client_{this};
  ipc::DataPipeConsumerHandle readable_;
  ipc::DataPipeProducerHandle writable_;
  ipc::HandleWatcher read_watcher_;
  ipc::HandleWatcher write_watcher_;
  std::deque<Incoming> incoming_;
  std::deque<std::string> outgoing_;
  // How much of the front of `outgoing_` is already in the pipe; back to 0 whenever that message
  // is popped.
  size_t out_offset_ = 0;
  std::optional<std::tuple<bool, uint16_t, std::string>> drop_;
  bool close_sent_ = false;
  bool closing_ = false;
  bool ended_ = false;
  // Declared last so that it is destroyed first, which ends the weak pointers before the members
  // they lead to are gone.
  base::WeakPtrFactory<Connection> weak_factory_{this};
};

}  // namespace

std::unique_ptr<PageWebSocket> PageWebSocket::Connect(DocumentHost* host, const base::Url& url,
                                                      std::vector<std::string> protocols,
                                                      Callbacks callbacks) {
  auto connection = std::make_unique<Connection>(std::move(callbacks));
  // The handshake receiver is bound while the arguments are made, so it exists before the host can
  // answer. The caller owns the connection, and handlers that run after its destruction find a
  // null weak pointer.
  host->ConnectWebSocket(url, std::move(protocols), connection->BindHandshake());
  return connection;
}

}  // namespace platform::content::engine_internal
