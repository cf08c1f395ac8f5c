// Typed interface ends on one more endpoint of an existing channel: what is
// sent through them keeps its order with everything else sent on that
// channel (a frame's interfaces beside the frame's own messages). One side
// allocates the endpoint id (Channel::AllocateEndpointId), sends it in a
// message on a pipe both already have, and each side binds its end to it.
//
//   const uint64_t id = frame_endpoint->channel()->AllocateEndpointId();
//   AssociatedRemote<I> remote;
//   remote.Bind(frame_endpoint->channel(), id);   // and send `id` across
//   ...
//   AssociatedReceiver<I> receiver(&impl);        // on the other side
//   receiver.Bind(channel, id);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/base/callback.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/interface_pipe.h"

namespace platform::ipc {

template <typename I>
class AssociatedRemote : public RemoteEndpoint<I> {
 public:
  AssociatedRemote() = default;
  AssociatedRemote(AssociatedRemote&&) noexcept = default;
  AssociatedRemote& operator=(AssociatedRemote&&) noexcept = default;

  // False when there is no channel to ride.
  bool Bind(std::shared_ptr<Channel> channel, uint64_t id) {
    this->reset();
    if (!channel) return false;
    return this->Adopt(std::make_unique<Endpoint>(std::move(channel), id));
  }
};

template <typename I>
class AssociatedReceiver {
 public:
  explicit AssociatedReceiver(I* impl) : impl_(impl) {}
  AssociatedReceiver(const AssociatedReceiver&) = delete;
  AssociatedReceiver& operator=(const AssociatedReceiver&) = delete;

  bool Bind(std::shared_ptr<Channel> channel, uint64_t id) {
    reset();
    if (!channel) return false;
    endpoint_ = std::make_unique<Endpoint>(std::move(channel), id);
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
  // Runs once, when the other end closes, the channel breaks or a message
  // fails validation (the endpoint is then closed).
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
