// The record of one script value in transit between script contexts: its
// structured-clone bytes, the buffer that owns them, the agent cluster that
// sent it and the channels of the message ports transferred with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/ipc/channel.h"
#include "platform/ipc/message.h"

namespace platform::ipc {

// 128 bits naming an agent cluster. All zero names none.
struct AgentClusterToken {
  uint64_t high = 0;
  uint64_t low = 0;

  bool is_empty() const { return high == 0 && low == 0; }
  bool operator==(const AgentClusterToken&) const = default;
};

// The token this process stamps on the messages its embedder writes: one
// random value, fixed for the life of the process.
const AgentClusterToken& EmbedderAgentClusterToken();

// The pipe of a transferred port, taken out of its endpoint with whatever
// was still on its way. Move-only: a port's pipe lives in exactly one place
// at a time.
class MessagePortChannel {
 public:
  MessagePortChannel() = default;
  explicit MessagePortChannel(PipeHandle pipe) : pipe_(std::move(pipe)) {}
  MessagePortChannel(MessagePortChannel&&) noexcept = default;
  MessagePortChannel& operator=(MessagePortChannel&&) noexcept = default;
  MessagePortChannel(const MessagePortChannel&) = delete;
  MessagePortChannel& operator=(const MessagePortChannel&) = delete;

  bool is_valid() const { return pipe_.is_valid(); }
  const PipeHandle& pipe() const { return pipe_; }
  // Leaves the channel invalid.
  PipeHandle TakePipe() { return std::move(pipe_); }

 private:
  PipeHandle pipe_;
};

// Move-only, since the view may point into the owned buffer.
struct CloneableMessage {
  CloneableMessage() = default;
  CloneableMessage(CloneableMessage&& other) noexcept;
  CloneableMessage& operator=(CloneableMessage&& other) noexcept;
  CloneableMessage(const CloneableMessage&) = delete;
  CloneableMessage& operator=(const CloneableMessage&) = delete;

  // Frees the bytes owned before, takes `bytes` and points the view at them.
  void SetOwnedBytes(std::vector<uint8_t> bytes);

  // The encoded value: into `owned_encoded_message`, or into bytes that
  // whoever filled the message keeps alive.
  std::span<const uint8_t> encoded_message;
  std::vector<uint8_t> owned_encoded_message;
  AgentClusterToken sender_agent_cluster_id;
  std::vector<MessagePortChannel> ports;
};

// The wire form of a cloneable message, for a pipe: the sender token, the
// encoded bytes and the ports' pipes, their sockets and descriptors among
// the message's descriptors.
Message EncodeCloneableMessage(CloneableMessage message, uint32_t name = 0);
// Nullopt unless `message` holds exactly one cloneable message, every byte
// and descriptor accounted for.
std::optional<CloneableMessage> DecodeCloneableMessage(Message message);

}  // namespace platform::ipc
