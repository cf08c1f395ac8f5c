#include "ipc/node_service.h"

#include <span>
#include <utility>

#include "platform/ipc/payload.h"

namespace brivanel {
namespace {

using platform::ipc::Message;
using platform::ipc::PipeHandle;

void PutList(std::vector<uint8_t>* out, const std::vector<std::string>& list) {
  platform::ipc::PutValue<uint32_t>(out, static_cast<uint32_t>(list.size()));
  for (const std::string& item : list) platform::ipc::PutBytes(out, item);
}

bool GetList(std::span<const uint8_t>* in, std::vector<std::string>* list) {
  uint32_t count = 0;
  // Every entry takes at least its length.
  if (!platform::ipc::GetValue(in, &count) || count > in->size() / sizeof(uint32_t)) return false;
  list->resize(count);
  for (std::string& item : *list) {
    if (!platform::ipc::GetBytes(in, &item)) return false;
  }
  return true;
}

// A flag byte, then the handle when there is one: an unset end of the
// record travels as nothing.
void PutPipe(Message* out, PipeHandle pipe) {
  out->payload.push_back(pipe.is_valid() ? 1 : 0);
  if (pipe.is_valid()) platform::ipc::WritePipeHandle(std::move(pipe), &out->payload, &out->fds);
}

bool GetPipe(std::span<const uint8_t>* in, Message* message, size_t* next_fd, PipeHandle* pipe) {
  if (in->empty() || (*in)[0] > 1) return false;
  const bool present = (*in)[0] == 1;
  *in = in->subspan(1);
  if (!present) return true;
  std::optional<PipeHandle> read = platform::ipc::ReadPipeHandle(in, &message->fds, next_fd);
  if (!read) return false;
  *pipe = std::move(*read);
  return true;
}

}  // namespace

UtilityStartParams::UtilityStartParams() = default;
UtilityStartParams::~UtilityStartParams() = default;
UtilityStartParams::UtilityStartParams(UtilityStartParams&&) noexcept = default;
UtilityStartParams& UtilityStartParams::operator=(UtilityStartParams&&) noexcept = default;

// Layout: script path, arguments, exec arguments (u32-counted UTF-8), then
// the port, the URL-loader factory and the host resolver.
Message EncodeStartMessage(UtilityStartParams params) {
  Message out;
  out.name = kNodeServiceStartMessage;
  platform::ipc::PutBytes(&out.payload, params.script.value());
  PutList(&out.payload, params.args);
  PutList(&out.payload, params.exec_args);
  PutPipe(&out, std::move(params.port));
  PutPipe(&out, std::move(params.url_loader_factory));
  PutPipe(&out, std::move(params.host_resolver));
  return out;
}

std::optional<UtilityStartParams> DecodeStartMessage(Message message) {
  if (message.name != kNodeServiceStartMessage) return std::nullopt;
  std::vector<uint8_t> payload = std::move(message.payload);
  std::span<const uint8_t> in = payload;
  UtilityStartParams params;
  std::string script;
  size_t next_fd = 0;
  if (!platform::ipc::GetBytes(&in, &script) || script.find('\0') != std::string::npos ||
      !GetList(&in, &params.args) || !GetList(&in, &params.exec_args) ||
      !GetPipe(&in, &message, &next_fd, &params.port) ||
      !GetPipe(&in, &message, &next_fd, &params.url_loader_factory) ||
      !GetPipe(&in, &message, &next_fd, &params.host_resolver) || !in.empty() ||
      next_fd != message.fds.size())
    return std::nullopt;
  params.script = platform::base::FilePath(script);
  return params;
}

void UtilityNodeHostProxy::Start(UtilityStartParams params) {
  if (endpoint_) endpoint_->Send(EncodeStartMessage(std::move(params)));
}

}  // namespace brivanel
