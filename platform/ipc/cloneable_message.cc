#include "platform/ipc/cloneable_message.h"

#include <cstring>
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

namespace {

template <typename T>
void Append(std::vector<uint8_t>* out, T value) {
  const size_t at = out->size();
  out->resize(at + sizeof(T));
  std::memcpy(out->data() + at, &value, sizeof(T));
}

template <typename T>
bool Read(std::span<const uint8_t>* in, T* value) {
  if (in->size() < sizeof(T)) return false;
  std::memcpy(value, in->data(), sizeof(T));
  *in = in->subspan(sizeof(T));
  return true;
}

}  // namespace

// Layout: u64 token high, u64 token low, u32 size, encoded bytes, u32 port
// count, then each port's pipe handle.
Message EncodeCloneableMessage(CloneableMessage message, uint32_t name) {
  Message out;
  out.name = name;
  Append<uint64_t>(&out.payload, message.sender_agent_cluster_id.high);
  Append<uint64_t>(&out.payload, message.sender_agent_cluster_id.low);
  Append<uint32_t>(&out.payload, static_cast<uint32_t>(message.encoded_message.size()));
  out.payload.insert(out.payload.end(), message.encoded_message.begin(),
                     message.encoded_message.end());
  Append<uint32_t>(&out.payload, static_cast<uint32_t>(message.ports.size()));
  for (MessagePortChannel& port : message.ports)
    WritePipeHandle(port.TakePipe(), &out.payload, &out.fds);
  return out;
}

std::optional<CloneableMessage> DecodeCloneableMessage(Message message) {
  std::span<const uint8_t> in = message.payload;
  CloneableMessage out;
  uint32_t size = 0;
  if (!Read(&in, &out.sender_agent_cluster_id.high) ||
      !Read(&in, &out.sender_agent_cluster_id.low) || !Read(&in, &size) || in.size() < size)
    return std::nullopt;
  out.SetOwnedBytes(std::vector<uint8_t>(in.begin(), in.begin() + size));
  in = in.subspan(size);
  uint32_t ports = 0;
  if (!Read(&in, &ports) || ports > message.fds.size()) return std::nullopt;
  size_t next_fd = 0;
  for (uint32_t i = 0; i < ports; ++i) {
    std::optional<PipeHandle> pipe = ReadPipeHandle(&in, &message.fds, &next_fd);
    if (!pipe) return std::nullopt;
    out.ports.emplace_back(std::move(*pipe));
  }
  if (!in.empty() || next_fd != message.fds.size()) return std::nullopt;
  return out;
}

}  // namespace platform::ipc
