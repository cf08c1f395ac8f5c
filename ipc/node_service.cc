/*
 * Converts the start record between the struct callers fill in and the generated wire struct, in
 * both directions. Sending goes through ToRecord into the generated proxy, which either builds a
 * standalone message or writes to an endpoint; receiving runs the generated stub on a local reader
 * and moves the fields back out. A field added to the record must be carried by both ToRecord and
 * DecodeStartMessage.
 */
#include "ipc/node_service.h"

#include <memory>
#include <utility>

namespace brivanel {
namespace {

using platform::ipc::Message;

std::unique_ptr<wire::UtilityStartParams> ToRecord(UtilityStartParams params) {
  auto record = std::make_unique<wire::UtilityStartParams>();
  record->path = std::move(params.script);
  record->arguments = std::move(params.args);
  record->runtime_options = std::move(params.exec_args);
  record->parent_port = platform::ipc::MessagePortChannel(std::move(params.port));
  record->url_loader_factory = std::move(params.url_loader_factory);
  record->host_resolver = std::move(params.host_resolver);
  record->login_observer = std::move(params.login_observer);
  record->clipboard = std::move(params.clipboard);
  return record;
}

// The generated stub's reading of a start, kept.
class StartReader : public wire::UtilityNodeHost {
 public:
  // Runs inside Stub::Accept and keeps the record for DecodeStartMessage to take apart once Accept
  // returns.
  void Start(std::unique_ptr<wire::UtilityStartParams> params) override {
    params_ = std::move(params);
  }
  std::unique_ptr<wire::UtilityStartParams> params_;
};

}  // namespace

UtilityStartParams::UtilityStartParams() = default;
UtilityStartParams::~UtilityStartParams() = default;
UtilityStartParams::UtilityStartParams(UtilityStartParams&&) noexcept = default;
UtilityStartParams& UtilityStartParams::operator=(UtilityStartParams&&) noexcept = default;

Message EncodeStartMessage(UtilityStartParams params) {
  std::optional<Message> message = wire::UtilityNodeHost::Proxy::BuildStart(ToRecord(std::move(params)));
  if (message) return std::move(*message);
  // The return type cannot report a failed build, so a message with the start name and no payload
  // stands in for it.
  Message refused;
  refused.name = kNodeServiceStartMessage;
  return refused;
}

std::optional<UtilityStartParams> DecodeStartMessage(Message message) {
  StartReader reader;
  // params_ stays null unless the stub called Start with a record, so acceptance alone is not
  // enough to dereference it.
  if (!wire::UtilityNodeHost::Stub::Accept(&reader, std::move(message), {}) || !reader.params_)
    return std::nullopt;
  wire::UtilityStartParams& record = *reader.params_;
  UtilityStartParams params;
  params.script = std::move(record.path);
  params.args = std::move(record.arguments);
  params.exec_args = std::move(record.runtime_options);
  params.port = record.parent_port.TakePipe();
  params.url_loader_factory = std::move(record.url_loader_factory);
  params.host_resolver = std::move(record.host_resolver);
  params.login_observer = std::move(record.login_observer);
  params.clipboard = std::move(record.clipboard);
  return params;
}

void UtilityNodeHostProxy::Start(UtilityStartParams params) {
  // With a null endpoint the start is dropped silently, and params is destroyed with the call.
  if (endpoint_) wire::UtilityNodeHost::Proxy(endpoint_).Start(ToRecord(std::move(params)));
}

}  // namespace brivanel
