// The IPC layer's descriptors are the base library's owned descriptors.
#pragma once

#include "platform/base/scoped_fd.h"

namespace platform::ipc {

using base::ScopedFd;

}  // namespace platform::ipc
