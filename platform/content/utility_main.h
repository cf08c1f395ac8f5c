// The main of a utility process: serves the services the browser binds
// over the channel until the last instance is gone or the channel closes.
#pragma once

namespace platform::base {
class CommandLine;
}

namespace platform::content {

struct ServiceFactory;

// The process's exit code: what the services set (SetServiceProcessExitCode,
// 0 by default); 1 without a usable channel.
int RunUtilityMain(const base::CommandLine& command_line, ServiceFactory* services);

}  // namespace platform::content
