// The record of one script value in transit between script contexts: its
// structured-clone bytes, the buffer that owns them, the agent cluster that
// sent it and the channels of the message ports transferred with it.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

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

// One end of the message pipe of a transferred port, named by its endpoint.
// Move-only: a port's channel lives in exactly one place at a time.
class MessagePortChannel {
 public:
  MessagePortChannel() = default;
  explicit MessagePortChannel(uint64_t endpoint_id) : endpoint_id_(endpoint_id) {}
  MessagePortChannel(MessagePortChannel&& other) noexcept
      : endpoint_id_(std::exchange(other.endpoint_id_, 0)) {}
  MessagePortChannel& operator=(MessagePortChannel&& other) noexcept {
    endpoint_id_ = std::exchange(other.endpoint_id_, 0);
    return *this;
  }
  MessagePortChannel(const MessagePortChannel&) = delete;
  MessagePortChannel& operator=(const MessagePortChannel&) = delete;

  bool is_valid() const { return endpoint_id_ != 0; }
  uint64_t endpoint_id() const { return endpoint_id_; }

 private:
  uint64_t endpoint_id_ = 0;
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

}  // namespace platform::ipc
