// The runtime's Node service: the one interface the browser binds in a
// utility process to start Node.js there, UtilityNodeHost of the runtime's
// interfaces (ipc/runtime.ipcdef). It has one message, start, carrying the
// start record; no reply. The utility process closes the service's pipe
// when its script's environment exits, with the exit code as the reason and
// kUtilityExitDescription as the description. Every field of the record is
// required: a start without its port or network pipes is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/runtime_interfaces.h"
#include "platform/base/file_path.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/message.h"

namespace brivanel {

inline constexpr std::string_view kNodeServiceInterfaceName = wire::UtilityNodeHost::kName;
inline constexpr uint32_t kNodeServiceStartMessage = wire::UtilityNodeHost::kStartId;
// How the utility process says that its script's environment exited.
inline constexpr std::string_view kUtilityExitDescription = "The Node.js script ended";
static_assert(kUtilityExitDescription.size() == 24);

// What a utility process needs to start its script.
struct UtilityStartParams {
  UtilityStartParams();
  ~UtilityStartParams();
  UtilityStartParams(UtilityStartParams&&) noexcept;
  UtilityStartParams& operator=(UtilityStartParams&&) noexcept;

  platform::base::FilePath script;
  std::vector<std::string> args;
  std::vector<std::string> exec_args;
  // The child's end of the channel to its parent's port.
  platform::ipc::PipeHandle port;
  // The network access the browser grants: unbound ends of their pipes
  // until a network service answers on the other ends.
  platform::ipc::PipeHandle url_loader_factory;
  platform::ipc::PipeHandle host_resolver;
  // The receiving end of the observer the browser sends the logins of
  // the child's requests to.
  platform::ipc::PipeHandle login_observer;
  // The calling end of the browser's clipboard for the child.
  platform::ipc::PipeHandle clipboard;
};

// The start message for `params` (consumed); one that fails validation
// when a pipe of the record is missing.
platform::ipc::Message EncodeStartMessage(UtilityStartParams params);
// The record of a start message; nullopt unless it is one, every byte and
// descriptor accounted for.
std::optional<UtilityStartParams> DecodeStartMessage(platform::ipc::Message message);

// The browser's side of the service, on its remote end.
class UtilityNodeHostProxy {
 public:
  explicit UtilityNodeHostProxy(platform::ipc::Endpoint* endpoint) : endpoint_(endpoint) {}
  // Sends the start message; nothing is reported back.
  void Start(UtilityStartParams params);

 private:
  platform::ipc::Endpoint* const endpoint_;
};

}  // namespace brivanel
