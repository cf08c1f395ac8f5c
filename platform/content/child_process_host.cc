/*
 * Starts child processes, gives each one end of a socket pair, and brings its pid and exit code
 * back to the sequence that asked. ChildProcessHost::Launch prepares the socket pair and arguments
 * there, then posts the start itself to a launcher thread, which also watches the child's pidfd.
 * Results return as tasks bound to a weak pointer: OnLaunched and later OnExited, or OnExited
 * alone when the start failed; neither runs once the host is destroyed. The GPU process is one
 * such host in a static slot, emptied when it ends so that the next request starts another.
 */
#include "platform/content/child_process_host.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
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
  void Launch(std::vector<std::string> argv, int child_end, LaunchOptions options,
              std::shared_ptr<SequencedTaskRunner> reply_runner,
              base::OnceCallback<void(int, std::shared_ptr<Process>)> launched,
              base::OnceCallback<void(int)> exited) {
    options.fds_to_remap.emplace_back(child_end, kChildChannelFd);
    options.kill_on_parent_death = true;
    LaunchError error;
    Process process = LaunchProcess(argv, options, &error);
    // Runs on success and failure alike, since the descriptors were handed over. A copy of the
    // child's end left open here would keep this process from ever reading end of file on its own
    // end after the child died.
    for (const auto& [fd, target] : options.fds_to_remap) close(fd);
    if (!process.IsValid()) {
      LOG(ERROR) << DescribeLaunchError(argv.empty() ? std::string() : argv[0], options, error);
      // A failed start answers through `exited` only. `launched` is dropped, so the host's pid
      // stays 0 and its observers hear of neither a start nor an end.
      reply_runner->PostTask(base::BindOnce(std::move(exited), LaunchFailureExitCode(error.error)));
      return;
    }
    int pidfd = process.pidfd();
    // The host gets a second Process on a duplicate pidfd, because the watch entry closes its own
    // as soon as the exit is read, while the host may still hold one.
    auto own = std::make_shared<Process>(process.Pid(), fcntl(pidfd, F_DUPFD_CLOEXEC, 3));
    // Posted before the watch exists, so the reply sequence handles the launch ahead of the exit
    // even for a child that ends at once.
    reply_runner->PostTask(
        base::BindOnce(std::move(launched), static_cast<int>(process.Pid()), std::move(own)));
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
    // Declared last and therefore destroyed first: watching stops before `process` closes the
    // pidfd being watched.
    std::unique_ptr<base::FdWatchController> controller;
  };

  Launcher() : thread_("ProcessLauncher") { thread_.Start(); }

  void OnPidfdReadable(int pidfd) {
    auto it = watches_.find(pidfd);
    if (it == watches_.end()) return;
    std::optional<int> code = it->second.process.TryGetExitCode();
    // No exit code yet: the entry stays and the watch goes on.
    if (!code) return;
    it->second.reply_runner->PostTask(base::BindOnce(std::move(it->second.exited), *code));
    watches_.erase(it);  // stops watching and closes the pidfd
  }

  base::Thread thread_;
  // Keyed by pidfd and used on the launcher thread only. An entry leaves together with its
  // descriptor, so when the system reuses the number no stale entry is found under it.
  std::map<int, Watch> watches_;
};

base::FilePath ChildExecutable() {
  base::FilePath exe;
  if (!base::PathService::Get(CHILD_PROCESS_EXE, &exe)) exe = base::FilePath("/proc/self/exe");
  return exe;
}

// The constructor adds each host and the destructor removes it; the map does not own them. The map
// itself is never freed, so a host destroyed late in process exit can still unregister.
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
  // This destroys the host whose OnExited is running the callback, which works because OnExited
  // touches no member afterwards.
  GpuHost().reset();
}

}  // namespace

// ENOENT (2) becomes -2, and 0 or a negative input becomes -EIO, so the result is below zero for
// every input.
int LaunchFailureExitCode(int error) { return error > 0 ? -error : -EIO; }

ChildLaunchOptions::ChildLaunchOptions() = default;
ChildLaunchOptions::~ChildLaunchOptions() = default;
ChildLaunchOptions::ChildLaunchOptions(ChildLaunchOptions&&) noexcept = default;
ChildLaunchOptions& ChildLaunchOptions::operator=(ChildLaunchOptions&&) noexcept = default;

ChildProcessHost::ChildProcessHost(std::string process_type, std::string metrics_name,
                                   std::u16string name)
    : process_type_(std::move(process_type)),
      id_(NextChildId()),
      metrics_name_(std::move(metrics_name)),
      name_(std::move(name)) {
  LiveHosts()[id_] = this;
}

ChildProcessHost::~ChildProcessHost() {
  // Goes first, so an observer told of the exit further down no longer finds this host through
  // FromId.
  LiveHosts().erase(id_);
  if (channel_ >= 0) close(channel_);
  // The pidfd names this child only, so a kill after it ended (and was
  // reaped) reaches nothing; the launcher thread lives as long as the
  // process, whatever becomes of this sequence.
  if (process_ && !exited_ && kill_after_host_.is_positive()) {
    Launcher::Get().task_runner()->PostDelayedTask(
        base::BindOnce([](std::shared_ptr<Process> process) { process->Terminate(SIGKILL); },
                       std::move(process_)),
        kill_after_host_);
  }
  // Closing the channel ends the child; its observers learn it now, since
  // nothing will watch the exit for this host any more.
  if (pid_ != 0 && !exited_ && IsObserved()) {
    ChildProcessData data{ProcessTypeFromSwitchValue(process_type_), id_, pid_, metrics_name_,
                          name_};
    // The real exit code is not known at this point, so observers are told 0. `exited_` keeps a
    // child whose end was already reported from being reported twice.
    internal::NotifyChildExited(data, 0);
  }
}

ChildProcessHost* ChildProcessHost::FromId(int id) {
  auto it = LiveHosts().find(id);
  return it == LiveHosts().end() ? nullptr : it->second;
}

std::span<const std::string_view> ChildProcessHost::CopiedSwitches() {
  static constexpr std::string_view kCopied[] = {kUserDataDirSwitch,    kLangSwitch,
                                                 kNoSandboxSwitch,      kEnableFeaturesSwitch,
                                                 kDisableFeaturesSwitch, kForceFieldTrialsSwitch};
  return kCopied;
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
  // The remaining options keep their defaults: no extra descriptors or arguments, no launch
  // callback.
  ChildLaunchOptions options;
  options.metrics_name = std::move(metrics_name);
  options.name = std::move(name);
  return Launch(process_type, switches, std::move(on_exit), std::move(options));
}

std::unique_ptr<ChildProcessHost> ChildProcessHost::Launch(std::string_view process_type,
                                                           const base::CommandLine& switches,
                                                           ExitCallback on_exit,
                                                           ChildLaunchOptions options) {
  // The constructor is private, out of reach of make_unique. It also registers the host, so its id
  // can be looked up from here on. The caller gets a host even when the start fails; the failure
  // arrives later through `on_exit`.
  std::unique_ptr<ChildProcessHost> host(new ChildProcessHost(
      std::string(process_type), std::move(options.metrics_name), std::move(options.name)));
  host->on_exit_ = std::move(on_exit);
  host->on_launched_ = std::move(options.launched);
  host->kill_after_host_ = options.kill_after_host;
  std::shared_ptr<SequencedTaskRunner> reply_runner = SequencedTaskRunner::GetCurrentDefault();

  int ends[2];
  // Close-on-exec on both ends keeps them out of other programs this process starts. The child
  // receives its end only through the remapping done at launch.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    int error = errno;
    LOG(ERROR) << "cannot make a channel for a " << process_type << " process: "
               << std::strerror(error);
    // The options' descriptors were taken over by this call, so they are closed on this early path
    // too; otherwise the launcher does it.
    for (const auto& [fd, target] : options.fds) close(fd);
    // Posted rather than called, so the caller holds the returned host before its exit callback
    // runs.
    reply_runner->PostTask(base::BindOnce(&ChildProcessHost::OnExited,
                                          host->weak_factory_.GetWeakPtr(),
                                          LaunchFailureExitCode(error)));
    return host;
  }
  host->channel_ = ends[0];

  base::CommandLine command_line(ChildExecutable());
  command_line.AppendSwitchASCII(kProcessTypeSwitch, process_type);
  const base::CommandLine& current = *base::CommandLine::ForCurrentProcess();
  const std::span<const std::string_view> copied = CopiedSwitches();
  command_line.CopySwitchesFrom(current, std::vector<std::string_view>(copied.begin(), copied.end()));
  if (ContentBrowserClient* client = GetContentBrowserClient()) {
    // The host is already registered, so the client can find it by this id while adding switches.
    client->AppendExtraCommandLineSwitches(&command_line, host->id_);
  }
  // The last value of a switch wins, so the caller's switches override those copied from this
  // process and those the client added.
  for (const auto& [name, value] : switches.GetSwitches()) {
    command_line.AppendSwitchValue(name, value);
  }
  // Added after the caller's switches so that none of them can replace the descriptor number the
  // launcher really maps the channel to.
  command_line.AppendSwitchASCII(kChannelSwitch, std::to_string(kChildChannelFd));

  std::vector<std::string> argv = command_line.argv();
  std::vector<std::string> extra;
  for (std::string& argument : options.extra_arguments) {
    // Only switches: a bare word or the terminator would end the child's
    // switch parsing and hide the platform's switches after it.
    if (argument.size() >= 2 && argument[0] == '-' && argument != "--")
      extra.push_back(std::move(argument));
  }
  // Inserted behind the program name: program, then the extras in their given order, then the
  // platform's switches, which win over an extra of the same name.
  argv.insert(argv.begin() + 1, std::make_move_iterator(extra.begin()),
              std::make_move_iterator(extra.end()));

  LaunchOptions launch;
  launch.fds_to_remap = std::move(options.fds);
  launch.current_directory = std::move(options.current_directory);
  launch.environment = std::move(options.environment);
  launch.clear_environment = options.clear_environment;

  // Both replies share this pointer and run on the calling sequence, where the host lives, so
  // destroying the host cancels them.
  base::WeakPtr<ChildProcessHost> weak = host->weak_factory_.GetWeakPtr();
  Launcher& launcher = Launcher::Get();
  // The launcher is never deleted, so the unretained pointer holds. Ownership of ends[1] and of
  // the remapped descriptors passes to the task; from here this side keeps only ends[0].
  launcher.task_runner()->PostTask(base::BindOnce(
      &Launcher::Launch, base::Unretained(&launcher), std::move(argv), ends[1],
      std::move(launch), reply_runner,
      base::BindOnce(&ChildProcessHost::OnLaunched, weak),
      base::BindOnce(&ChildProcessHost::OnExited, weak)));
  return host;
}

void ChildProcessHost::OnLaunched(int pid, std::shared_ptr<Process> process) {
  pid_ = pid;
  if (!exited_) process_ = std::move(process);
  if (IsObserved()) {
    // Observers hear of the child before the launch callback, which may destroy the host and so
    // trigger the exit notice; the two notices thus stay in order.
    internal::NotifyChildLaunched(ChildProcessData{ProcessTypeFromSwitchValue(process_type_), id_,
                                                   pid_, metrics_name_, name_});
  }
  // The callback may destroy this host.
  if (on_launched_) std::move(on_launched_).Run(pid);
}

int ChildProcessHost::pidfd() const { return !exited_ && process_ ? process_->pidfd() : -1; }

bool ChildProcessHost::Terminate(int signal) {
  return !exited_ && process_ && process_->Terminate(signal);
}

void ChildProcessHost::OnExited(int exit_code) {
  // Set before anything else: if a callback below destroys the host, the destructor then neither
  // schedules a kill nor reports the exit again.
  exited_ = true;
  process_.reset();
  // A pid of 0 means the child never ran. Observers were told of no launch, so they are told of no
  // exit.
  if (pid_ != 0 && IsObserved()) {
    internal::NotifyChildExited(ChildProcessData{ProcessTypeFromSwitchValue(process_type_), id_,
                                                 pid_, metrics_name_, name_},
                                exit_code);
  }
  // The callback may destroy this host.
  if (on_exit_) std::move(on_exit_).Run(exit_code);
}

// The pointer is valid until the process ends or Shutdown is called, so callers should ask again
// rather than keep it. If the start fails, the posted exit clears the slot and a later call tries
// anew.
ChildProcessHost* GpuProcessHost::Get() {
  std::unique_ptr<ChildProcessHost>& host = GpuHost();
  if (!host) {
    host = ChildProcessHost::Launch(kGpuProcess, base::CommandLine(base::CommandLine::NO_PROGRAM),
                                    base::BindOnce(&OnGpuProcessExited));
  }
  return host.get();
}

// Destroying the host drops its exit callback, so OnGpuProcessExited does not run and no warning
// is logged.
void GpuProcessHost::Shutdown() { GpuHost().reset(); }

}  // namespace platform::content
