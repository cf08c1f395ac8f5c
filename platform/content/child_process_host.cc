#include "platform/content/child_process_host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <vector>

#include "platform/base/file_path.h"
#include "platform/base/logging.h"
#include "platform/base/path_service.h"
#include "platform/base/run_loop.h"
#include "platform/base/task_runner.h"
#include "platform/base/thread.h"
#include "platform/content/browser_child_process_observer.h"
#include "platform/content/content_client.h"
#include "platform/content/names.h"
#include "platform/content/process.h"
#include "platform/content/process_type.h"

namespace platform::content {
namespace {

using base::SequencedTaskRunner;

// The one launcher thread. It is never stopped: the death signal of every
// child is tied to it, so it must live as long as the process.
class Launcher {
 public:
  static Launcher& Get() {
    static Launcher* launcher = new Launcher();
    return *launcher;
  }

  const std::shared_ptr<base::SingleThreadTaskRunner>& task_runner() const {
    return thread_.task_runner();
  }

  // On the launcher thread. Takes `child_end` and closes it once the child
  // has it.
  void Launch(std::vector<std::string> argv, int child_end,
              std::shared_ptr<SequencedTaskRunner> reply_runner,
              base::OnceCallback<void(int)> launched, base::OnceCallback<void(int)> exited) {
    LaunchOptions options;
    options.fds_to_remap.emplace_back(child_end, kChildChannelFd);
    options.kill_on_parent_death = true;
    int error = 0;
    Process process = LaunchProcess(argv, options, &error);
    close(child_end);
    if (!process.IsValid()) {
      LOG(ERROR) << "cannot start " << argv[0] << ": " << std::strerror(error);
      reply_runner->PostTask(base::BindOnce(std::move(exited), -1));
      return;
    }
    reply_runner->PostTask(base::BindOnce(std::move(launched), static_cast<int>(process.Pid())));
    int pidfd = process.pidfd();
    Watch& watch = watches_[pidfd];
    watch.process = std::move(process);
    watch.reply_runner = std::move(reply_runner);
    watch.exited = std::move(exited);
    watch.controller = base::WatchFileDescriptor(
        pidfd, base::FdWatchMode::kRead,
        base::BindRepeating(&Launcher::OnPidfdReadable, base::Unretained(this), pidfd));
  }

 private:
  struct Watch {
    Process process;
    std::shared_ptr<SequencedTaskRunner> reply_runner;
    base::OnceCallback<void(int)> exited;
    std::unique_ptr<base::FdWatchController> controller;
  };

  Launcher() : thread_("ProcessLauncher") { thread_.Start(); }

  void OnPidfdReadable(int pidfd) {
    auto it = watches_.find(pidfd);
    if (it == watches_.end()) return;
    std::optional<int> code = it->second.process.TryGetExitCode();
    if (!code) return;
    it->second.reply_runner->PostTask(base::BindOnce(std::move(it->second.exited), *code));
    watches_.erase(it);  // stops watching and closes the pidfd
  }

  base::Thread thread_;
  std::map<int, Watch> watches_;
};

base::FilePath ChildExecutable() {
  base::FilePath exe;
  if (!base::PathService::Get(CHILD_PROCESS_EXE, &exe)) exe = base::FilePath("/proc/self/exe");
  return exe;
}

std::map<int, ChildProcessHost*>& LiveHosts() {
  static auto* hosts = new std::map<int, ChildProcessHost*>();
  return *hosts;
}

int NextChildId() {
  static int next = 0;
  return ++next;
}

std::unique_ptr<ChildProcessHost>& GpuHost() {
  static std::unique_ptr<ChildProcessHost>* host = new std::unique_ptr<ChildProcessHost>();
  return *host;
}

// Only the live host's callback can run (a destroyed host drops its own),
// so the process that ended is the current one.
void OnGpuProcessExited(int exit_code) {
  LOG_IF(WARNING, exit_code != 0) << "the GPU process ended with exit code " << exit_code;
  GpuHost().reset();
}

}  // namespace

ChildProcessHost::ChildProcessHost(std::string process_type, std::string metrics_name,
                                   std::u16string name)
    : process_type_(std::move(process_type)),
      id_(NextChildId()),
      metrics_name_(std::move(metrics_name)),
      name_(std::move(name)) {
  LiveHosts()[id_] = this;
}

ChildProcessHost::~ChildProcessHost() {
  LiveHosts().erase(id_);
  if (channel_ >= 0) close(channel_);
  // Closing the channel ends the child; its observers learn it now, since
  // nothing will watch the exit for this host any more.
  if (pid_ != 0 && !exited_ && IsObserved()) {
    ChildProcessData data{ProcessTypeFromSwitchValue(process_type_), id_, pid_, metrics_name_,
                          name_};
    internal::NotifyChildExited(data, 0);
  }
}

ChildProcessHost* ChildProcessHost::FromId(int id) {
  auto it = LiveHosts().find(id);
  return it == LiveHosts().end() ? nullptr : it->second;
}

bool ChildProcessHost::IsObserved() const { return process_type_ != kRendererProcess; }

std::unique_ptr<ChildProcessHost> ChildProcessHost::Launch(std::string_view process_type,
                                                           const base::CommandLine& switches,
                                                           ExitCallback on_exit) {
  return Launch(process_type, switches, std::move(on_exit), std::string(), std::u16string());
}

std::unique_ptr<ChildProcessHost> ChildProcessHost::Launch(std::string_view process_type,
                                                           const base::CommandLine& switches,
                                                           ExitCallback on_exit,
                                                           std::string metrics_name,
                                                           std::u16string name) {
  std::unique_ptr<ChildProcessHost> host(
      new ChildProcessHost(std::string(process_type), std::move(metrics_name), std::move(name)));
  host->on_exit_ = std::move(on_exit);
  std::shared_ptr<SequencedTaskRunner> reply_runner = SequencedTaskRunner::GetCurrentDefault();

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    LOG(ERROR) << "cannot make a channel for a " << process_type << " process";
    reply_runner->PostTask(base::BindOnce(&ChildProcessHost::OnExited,
                                          host->weak_factory_.GetWeakPtr(), -1));
    return host;
  }
  host->channel_ = ends[0];

  base::CommandLine command_line(ChildExecutable());
  command_line.AppendSwitchASCII(kProcessTypeSwitch, process_type);
  const base::CommandLine& current = *base::CommandLine::ForCurrentProcess();
  command_line.CopySwitchesFrom(current, {kUserDataDirSwitch, kLangSwitch, kNoSandboxSwitch,
                                          kEnableFeaturesSwitch, kDisableFeaturesSwitch,
                                          kForceFieldTrialsSwitch});
  if (ContentBrowserClient* client = GetContentBrowserClient()) {
    client->AppendExtraCommandLineSwitches(&command_line, host->id_);
  }
  for (const auto& [name, value] : switches.GetSwitches()) {
    command_line.AppendSwitchValue(name, value);
  }
  command_line.AppendSwitchASCII(kChannelSwitch, std::to_string(kChildChannelFd));

  base::WeakPtr<ChildProcessHost> weak = host->weak_factory_.GetWeakPtr();
  Launcher& launcher = Launcher::Get();
  launcher.task_runner()->PostTask(base::BindOnce(
      &Launcher::Launch, base::Unretained(&launcher), command_line.argv(), ends[1], reply_runner,
      base::BindOnce(&ChildProcessHost::OnLaunched, weak),
      base::BindOnce(&ChildProcessHost::OnExited, weak)));
  return host;
}

void ChildProcessHost::OnLaunched(int pid) {
  pid_ = pid;
  if (IsObserved()) {
    internal::NotifyChildLaunched(ChildProcessData{ProcessTypeFromSwitchValue(process_type_), id_,
                                                   pid_, metrics_name_, name_});
  }
}

void ChildProcessHost::OnExited(int exit_code) {
  exited_ = true;
  if (pid_ != 0 && IsObserved()) {
    internal::NotifyChildExited(ChildProcessData{ProcessTypeFromSwitchValue(process_type_), id_,
                                                 pid_, metrics_name_, name_},
                                exit_code);
  }
  // The callback may destroy this host.
  if (on_exit_) std::move(on_exit_).Run(exit_code);
}

ChildProcessHost* GpuProcessHost::Get() {
  std::unique_ptr<ChildProcessHost>& host = GpuHost();
  if (!host) {
    host = ChildProcessHost::Launch(kGpuProcess, base::CommandLine(base::CommandLine::NO_PROGRAM),
                                    base::BindOnce(&OnGpuProcessExited));
  }
  return host.get();
}

void GpuProcessHost::Shutdown() { GpuHost().reset(); }

}  // namespace platform::content
