// What both sides of a service process share: the bind message on the
// channel's primary pipe, and the hooks of the utility main.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/callback.h"
#include "platform/ipc/message.h"

namespace platform::content {
class ServiceInstance;
}

namespace platform::content::internal {

// Asks the child to serve `interface_name` on the channel's pipe
// `endpoint`. Payload: u64 endpoint id, then the name as counted bytes.
inline constexpr uint32_t kBindServiceMessage = 1;
// Hands the process its trace agent's pipe (trace_coordinator.h).
inline constexpr uint32_t kBindTraceAgentMessage = 2;
ipc::Message EncodeBindMessage(uint64_t endpoint, std::string_view interface_name);
bool DecodeBindMessage(const ipc::Message& message, uint64_t* endpoint,
                       std::string* interface_name);

// Runs `callback` once the instance's pipe is gone (at once if it is).
void SetPipeGoneCallback(ServiceInstance* instance, base::OnceClosure callback);

int ServiceProcessExitCode();

}  // namespace platform::content::internal
