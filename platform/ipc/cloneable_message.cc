/*
 * Carries a script value's bytes, sender token and ports from one owner to the next, and turns
 * them into a pipe message and back. Encoding uses up the message it is given. Decoding reads the
 * same fields in the same order, so the two functions must change together.
 */
#include "platform/ipc/cloneable_message.h"

#include <random>
#include <utility>

#include "platform/ipc/payload.h"

namespace platform::ipc {

const AgentClusterToken& EmbedderAgentClusterToken() {
  static const AgentClusterToken token = [] {
    std::random_device device;
    // Widening to 64 bits comes before the shift, as shifting a 32-bit value by 32 is undefined.
    auto next64 = [&device] { return (uint64_t{device()} << 32) | device(); };
    AgentClusterToken made;
    while (made.is_empty()) made = {next64(), next64()};
    return made;
  }();
  return token;
}

CloneableMessage::CloneableMessage(CloneableMessage&& other) noexcept {
  *this = std::move(other);
}

CloneableMessage& CloneableMessage::operator=(CloneableMessage&& other) noexcept {
  if (this == &other) return *this;
  // A moved vector keeps its heap block, so a view into it stays valid.
  encoded_message = std::exchange(other.encoded_message, {});
  owned_encoded_message = std::move(other.owned_encoded_message);
  // A moved-from vector has unspecified contents in general; clearing leaves the source as empty
  // as its view.
  other.owned_encoded_message.clear();
  sender_agent_cluster_id = std::exchange(other.sender_agent_cluster_id, {});
  ports = std::move(other.ports);
  other.ports.clear();
  return *this;
}

void CloneableMessage::SetOwnedBytes(std::vector<uint8_t> bytes) {
  owned_encoded_message = std::move(bytes);
  // Taken after the move, since the assignment may free the block the old view pointed into.
  encoded_message = owned_encoded_message;
}


// Layout: u64 token high, u64 token low, u32 size, encoded bytes, u32 port
// count, then each port's pipe handle.
Message EncodeCloneableMessage(CloneableMessage message, uint32_t name) {
  Message out;
  out.name = name;
  PutValue<uint64_t>(&out.payload, message.sender_agent_cluster_id.high);
  PutValue<uint64_t>(&out.payload, message.sender_agent_cluster_id.low);
  // Written from the view, so borrowed bytes are sent just like owned ones.
  PutBytes(&out.payload, message.encoded_message);
  PutValue<uint32_t>(&out.payload, static_cast<uint32_t>(message.ports.size()));
  for (MessagePortChannel& port : message.ports)
    WritePipeHandle(port.TakePipe(), &out.payload, &out.fds);
  return out;
}

std::optional<CloneableMessage> DecodeCloneableMessage(Message message) {
  std::span<const uint8_t> in = message.payload;
  CloneableMessage out;
  std::vector<uint8_t> encoded;
  if (!GetValue(&in, &out.sender_agent_cluster_id.high) ||
      !GetValue(&in, &out.sender_agent_cluster_id.low) || !GetBytes(&in, &encoded))
    return std::nullopt;
  out.SetOwnedBytes(std::move(encoded));
  uint32_t ports = 0;
  // Bounds the loop before it starts: a count of 3 with 2 descriptors fails here.
  if (!GetValue(&in, &ports) || ports > message.fds.size()) return std::nullopt;
  size_t next_fd = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    std::optional<PipeHandle> pipe = ReadPipeHandle(&in, &message.fds, &next_fd);
    if (!pipe) return std::nullopt;
    out.ports.emplace_back(std::move(*pipe));
  }
  // Leftover bytes or unclaimed descriptors reject the whole message.
  if (!in.empty() || next_fd != message.fds.size()) return std::nullopt;
  return out;
}

}  // namespace platform::ipc
