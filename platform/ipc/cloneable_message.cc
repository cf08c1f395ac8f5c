#include "platform/ipc/cloneable_message.h"

#include <random>
#include <utility>

namespace platform::ipc {

const AgentClusterToken& EmbedderAgentClusterToken() {
  static const AgentClusterToken token = [] {
    std::random_device device;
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
  other.owned_encoded_message.clear();
  sender_agent_cluster_id = std::exchange(other.sender_agent_cluster_id, {});
  ports = std::move(other.ports);
  other.ports.clear();
  return *this;
}

void CloneableMessage::SetOwnedBytes(std::vector<uint8_t> bytes) {
  owned_encoded_message = std::move(bytes);
  encoded_message = owned_encoded_message;
}

}  // namespace platform::ipc
