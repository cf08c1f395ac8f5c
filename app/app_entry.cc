#include "app/app_entry.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include <uv.h>

#include "app/crash_client.h"
#include "common/fuses.h"
#include "app/main_delegate.h"
#include "app/run_as_node.h"
#include "app/served_process_exit_monitor.h"
#include "app/startup_support.h"
#include "browser/devtools/remote_debugging_server.h"
#include "common/crash_keys.h"
#include "common/node/names.h"
#include "platform/base/at_exit.h"
#include "platform/base/command_line.h"
#include "platform/base/environment.h"
#include "platform/base/strings.h"
#include "platform/content/content_main.h"
#include "platform/content/crash_reporter.h"
#include "platform/content/names.h"
#include "platform/content/process.h"
#include "platform/content/sandbox.h"

namespace brivanel {
namespace {

namespace base = platform::base;
namespace content = platform::content;

bool IsUrlLike(const std::string& argument) {
  size_t colon = argument.find(':');
  if (colon == std::string::npos || colon < 2) return false;
  if (!base::IsAsciiAlpha(static_cast<unsigned char>(argument[0]))) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (base::IsAsciiWhitespace(static_cast<unsigned char>(argument[i]))) return false;
  }
  return true;
}

// The crash handler, serving the process its client record names.
int RunCrashHandler(const base::CommandLine& command_line) {
  std::unique_ptr<ServedProcessExitMonitor> monitor;
  std::string record = command_line.GetSwitchValueASCII(content::kCrashClientHandleSwitch);
  int fd = -1;
  auto [end, error] = std::from_chars(record.data(), record.data() + record.size(), fd);
  if (!record.empty() && error == std::errc() && end == record.data() + record.size()) {
    content::Process client = content::Process::FromInheritedPidfd(fd);
    if (client.IsValid()) {
      monitor = std::make_unique<ServedProcessExitMonitor>();
      if (monitor->Watch(std::move(client))) monitor->Start();
    }
  }
  base::FilePath database = command_line.GetSwitchValuePath(content::kUserDataDirSwitch);
  int exit_code = content::RunCrashHandlerMain(command_line, database,
                                               content::kProcessTypeSwitch,
                                               content::kUserDataDirSwitch);
  monitor.reset();
  return exit_code;
}

}  // namespace

bool CheckCommandLineArguments(const std::vector<std::string>& arguments) {
  bool previous_url_like = false;
  for (const std::string& argument : arguments) {
    if (argument == "--") return true;
    if (previous_url_like) return false;
    previous_url_like = IsUrlLike(argument);
  }
  return true;
}

int AppEntryPoint(int argc, char** argv) {
  std::optional<std::string> run_as_node = base::GetEnvVar(kRunAsNodeEnvVar);
  if (IsRunAsNodeEnabled() && run_as_node && !run_as_node->empty()) {
    base::AtExitManager exit_manager;
    return RunAsNode(argc, argv);
  }

  // The arguments move to memory of their own, so that the process title
  // can be read and set: without it Node.js answers a fixed name, and finds
  // that out only by asking with buffers doubled up to a megabyte, each
  // time the title is read (the inspector reads it while the environment
  // is made, which made most of the start's peak over node's).
  argv = uv_setup_args(argc, argv);
  if (argc == 2 && argv[1] == kVersionArgument) {
    std::printf("brivanel %.*s\n", static_cast<int>(kRuntimeVersion.size()),
                kRuntimeVersion.data());
    return 0;
  }

  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  const std::string process_type = command_line.GetSwitchValueASCII(content::kProcessTypeSwitch);
  if (process_type == content::kCrashHandlerProcess) return RunCrashHandler(command_line);
  // Before the process opens descriptors that could take their numbers.
  if (process_type.empty()) ClaimRemoteDebuggingPipe(command_line);

  base::AtExitManager exit_manager;
  std::vector<std::string> arguments(argv, argv + argc);
  if (!CheckCommandLineArguments(arguments)) return kBadCommandLineExitCode;

  // The crash-reporter modules reach the crash client, which lives in
  // this layer, through this registration.
  RegisterCrashClientAccess();
  content::SandboxInterfaceInfo sandbox_info;
  PrepareSandboxRecord(&sandbox_info, 0);
  MainDelegate delegate;
  content::ContentMainParams params;
  params.delegate = &delegate;
  params.sandbox_info = &sandbox_info;
  StoreProcessArguments(argc, argv);
  return content::ContentMain(params);
}

}  // namespace brivanel
