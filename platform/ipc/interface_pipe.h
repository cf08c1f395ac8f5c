// Typed ends of message pipes: an interface's calls as messages.
//
// An interface I is a C++ class of pure virtual one-way calls with two
// nested classes that know its messages:
//
//   I::Proxy  an I whose calls encode a message and send it on an Endpoint
//             (constructed with the Endpoint*, which outlives it);
//   I::Stub   static bool Accept(I* impl, Message message, Responder):
//             decodes and validates one message and calls `impl`; false
//             for a message that does not decode, which closes the pipe.
//
// PendingRemote<I> / PendingReceiver<I> are the two unbound ends of one
// pipe: movable, and able to travel in messages (WritePipeHandle) to
// another thread or process. Remote<I> binds the first and is an I to call;
// Receiver<I> binds the second to an implementation. Both live on the
// thread that binds them (the pipe is watched from its run loop).
//
//   auto [remote, receiver] = CreateInterfacePipe<URLLoaderClient>();
//   loader_client_.Bind(std::move(receiver));      // Receiver<...>(this)
//   Remote<URLLoaderClient> client(std::move(remote));
//   client->OnComplete(URLLoaderCompletionStatus(0));
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/ipc/channel.h"

namespace platform::ipc {

// One end of a pipe for interface I, not yet bound: `Side` tells the
// calling end (a remote) from the answering one (a receiver), so the two
// cannot be mixed up.
template <typename I, typename Side>
class PendingEnd {
 public:
  PendingEnd() = default;
  explicit PendingEnd(PipeHandle pipe) : pipe_(std::move(pipe)) {}
  PendingEnd(PendingEnd&&) noexcept = default;
  PendingEnd& operator=(PendingEnd&&) noexcept = default;

  bool is_valid() const { return pipe_.is_valid(); }
  explicit operator bool() const { return is_valid(); }
  PipeHandle PassPipe() { return std::move(pipe_); }

 private:
  PipeHandle pipe_;
};

struct RemoteSide;
struct ReceiverSide;
template <typename I>
using PendingRemote = PendingEnd<I, RemoteSide>;
template <typename I>
using PendingReceiver = PendingEnd<I, ReceiverSide>;

// Both ends of a new pipe for I; both invalid when the process is out of
// descriptors.
template <typename I>
std::pair<PendingRemote<I>, PendingReceiver<I>> CreateInterfacePipe() {
  std::optional<std::pair<PipeHandle, PipeHandle>> ends = CreatePipeHandles();
  if (!ends) return {};
  return {PendingRemote<I>(std::move(ends->first)), PendingReceiver<I>(std::move(ends->second))};
}

// A pending end in a message, and back (nullopt when the bytes do not hold
// a pipe).
template <typename End>
void WriteInterfaceEnd(End end, std::vector<uint8_t>* payload, std::vector<ScopedFd>* fds) {
  WritePipeHandle(end.PassPipe(), payload, fds);
}
template <typename End>
std::optional<End> ReadInterfaceEnd(std::span<const uint8_t>* payload, std::vector<ScopedFd>* fds,
                                    size_t* next_fd) {
  std::optional<PipeHandle> pipe = ReadPipeHandle(payload, fds, next_fd);
  if (!pipe || !pipe->is_valid()) return std::nullopt;
  return End(std::move(*pipe));
}

// What a typed remote does once it holds an endpoint, whatever the endpoint
// rides on (a pipe of its own, or a further endpoint of a channel).
template <typename I>
class RemoteEndpoint {
 public:
  bool is_bound() const { return endpoint_ != nullptr; }
  bool is_connected() const { return endpoint_ && endpoint_->is_connected(); }
  void reset() {
    proxy_.reset();
    endpoint_.reset();
  }
  // Runs once, when the other end closes or the pipe breaks.
  void set_disconnect_handler(base::OnceClosure handler) {
    if (!endpoint_) return;
    endpoint_->set_disconnect_handler(base::BindOnce(
        [](base::OnceClosure handler, int32_t, std::string) { std::move(handler).Run(); },
        std::move(handler)));
  }

  I* get() const { return proxy_.get(); }
  I* operator->() const { return proxy_.get(); }
  Endpoint* endpoint() const { return endpoint_.get(); }

 protected:
  RemoteEndpoint() = default;
  RemoteEndpoint(RemoteEndpoint&&) noexcept = default;
  RemoteEndpoint& operator=(RemoteEndpoint&&) noexcept = default;

  // False for no endpoint.
  bool Adopt(std::unique_ptr<Endpoint> endpoint) {
    if (!endpoint) return false;
    endpoint_ = std::move(endpoint);
    // A remote answers nothing: a message or request coming its way is
    // bad. Replies and the close are heard without a handler, but an end
    // the other side sends nothing to must still hear it closing.
    endpoint_->set_handler(base::BindRepeating([](Message, Responder) { return false; }));
    proxy_ = std::make_unique<typename I::Proxy>(endpoint_.get());
    return true;
  }

  std::unique_ptr<Endpoint> endpoint_;
  std::unique_ptr<typename I::Proxy> proxy_;
};

template <typename I>
class Remote : public RemoteEndpoint<I> {
 public:
  Remote() = default;
  explicit Remote(PendingRemote<I> pending) { Bind(std::move(pending)); }
  Remote(Remote&&) noexcept = default;
  Remote& operator=(Remote&&) noexcept = default;

  // False (and unbound) if the pipe is invalid or cannot be watched here.
  bool Bind(PendingRemote<I> pending) {
    this->reset();
    if (!pending.is_valid()) return false;
    return this->Adopt(Endpoint::FromPipe(pending.PassPipe()));
  }
  // The pipe back as a pending end, to pass on.
  PendingRemote<I> Unbind() {
    this->proxy_.reset();
    if (!this->endpoint_) return {};
    std::optional<PipeHandle> pipe = this->endpoint_->PassPipe();
    this->endpoint_.reset();
    return pipe ? PendingRemote<I>(std::move(*pipe)) : PendingRemote<I>();
  }
};

template <typename I>
class Receiver {
 public:
  explicit Receiver(I* impl) : impl_(impl) {}
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  bool Bind(PendingReceiver<I> pending) {
    reset();
    if (!pending.is_valid()) return false;
    endpoint_ = Endpoint::FromPipe(pending.PassPipe());
    if (!endpoint_) return false;
    endpoint_->set_handler(base::BindRepeating(
        [](I* impl, Message message, Responder responder) {
          return I::Stub::Accept(impl, std::move(message), std::move(responder));
        },
        impl_));
    return true;
  }
  bool is_bound() const { return endpoint_ != nullptr; }
  bool is_connected() const { return endpoint_ && endpoint_->is_connected(); }
  void reset() { endpoint_.reset(); }
  // The pipe back as a pending end, to hand to another implementation
  // (invalid when it cannot be passed on). Not from inside a call.
  PendingReceiver<I> Unbind() {
    if (!endpoint_) return {};
    std::optional<PipeHandle> pipe = endpoint_->PassPipe();
    endpoint_.reset();
    return pipe ? PendingReceiver<I>(std::move(*pipe)) : PendingReceiver<I>();
  }
  // Runs once, when the other end closes, the pipe breaks or a message
  // fails validation (the pipe is then closed).
  void set_disconnect_handler(base::OnceClosure handler) {
    if (!endpoint_) return;
    endpoint_->set_disconnect_handler(base::BindOnce(
        [](base::OnceClosure handler, int32_t, std::string) { std::move(handler).Run(); },
        std::move(handler)));
  }
  Endpoint* endpoint() const { return endpoint_.get(); }

 private:
  I* const impl_;
  std::unique_ptr<Endpoint> endpoint_;
};

}  // namespace platform::ipc
