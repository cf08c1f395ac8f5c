#include "platform/content/process.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/base/environment.h"
#include "platform/base/file_util.h"
#include "platform/base/logging.h"
#include "platform/content/names.h"

namespace platform::content {
namespace {

// Straight system calls: this C library declares the wrappers without C
// linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0u)); }
int PidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0u));
}

int HandleEintr(auto call) {
  int result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

// The PATH lookup happens before fork(): the child may only make calls that
// are safe between fork() and exec().
std::string ResolveProgram(const std::string& program) {
  if (program.empty() || program.find('/') != std::string::npos) return program;
  std::string path = base::GetEnvVar("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

// Everything the child needs, prepared before fork().
struct ChildPlan {
  std::string program;
  std::vector<char*> argv;
  // The child's environment, when it does not keep this process's.
  std::vector<std::string> env_storage;
  std::vector<char*> envp;
  bool own_env = false;
  std::string current_directory;
  std::vector<std::pair<int, int>> remap;
  bool kill_on_parent_death = false;
  pid_t parent_pid = 0;
  int high_fd = 0;  // above every descriptor the plan names
  int max_fd = 0;   // the descriptor limit, for the fallback close loop
  int error_fd = -1;
};

// What the child reports through the error pipe when it cannot go on:
// the step and its errno, in one write (smaller than the pipe's atomic
// size, so the parent reads all or nothing).
struct ChildReport {
  int step;
  int error;
};

// Writes the step and errno to the error pipe and ends the child. Only
// calls that are safe after fork().
[[noreturn]] void ChildFail(int error_fd, LaunchStep step) {
  ChildReport report{static_cast<int>(step), errno};
  if (report.error == 0) report.error = EINVAL;
  if (error_fd >= 0) {
    ssize_t ignored = write(error_fd, &report, sizeof(report));
    (void)ignored;
  }
  _exit(127);
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
  int error_fd = fcntl(plan.error_fd, F_DUPFD_CLOEXEC, plan.high_fd);
  if (error_fd < 0) ChildFail(plan.error_fd, LaunchStep::kSetUp);

  if (plan.kill_on_parent_death) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) ChildFail(error_fd, LaunchStep::kSetUp);
    // The parent may have gone between fork() and prctl().
    if (getppid() != plan.parent_pid) _exit(1);
  }

  // Defaults for every signal: handlers vanish at exec() anyway, but
  // ignored signals and the blocked mask would be inherited.
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    sigaction(sig, &action, nullptr);
  }
  sigset_t empty;
  sigemptyset(&empty);
  sigprocmask(SIG_SETMASK, &empty, nullptr);

  // Move the sources out of the way first, so that a source that is also
  // another entry's target is not overwritten before it is copied.
  int moved[64];
  size_t count = std::min(plan.remap.size(), sizeof(moved) / sizeof(moved[0]));
  for (size_t i = 0; i < count; ++i) {
    moved[i] = fcntl(plan.remap[i].first, F_DUPFD_CLOEXEC, plan.high_fd + 1);
    if (moved[i] < 0) ChildFail(error_fd, LaunchStep::kSetUp);
  }
  for (size_t i = 0; i < count; ++i) {
    if (dup2(moved[i], plan.remap[i].second) < 0) ChildFail(error_fd, LaunchStep::kSetUp);
  }
  // Close everything but standard input, output, error and the targets at
  // exec(): mark all close-on-exec, then clear the flag on the targets.
  if (syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < plan.max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  for (size_t i = 0; i < count; ++i) {
    if (fcntl(plan.remap[i].second, F_SETFD, 0) != 0) ChildFail(error_fd, LaunchStep::kSetUp);
  }

  if (!plan.current_directory.empty() && chdir(plan.current_directory.c_str()) != 0)
    ChildFail(error_fd, LaunchStep::kChangeDirectory);
  if (plan.own_env)
    execve(plan.program.c_str(), plan.argv.data(), plan.envp.data());
  else
    execv(plan.program.c_str(), plan.argv.data());
  ChildFail(error_fd, LaunchStep::kExecute);
}

// Reads what the child reported into *error; false when the pipe closed
// without a report (the program runs).
bool ReadChildError(int read_fd, LaunchError* error) {
  ChildReport report{};
  ssize_t n;
  do {
    n = read(read_fd, &report, sizeof(report));
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(sizeof(report)) || report.error == 0) return false;
  error->step = static_cast<LaunchStep>(report.step);
  error->error = report.error;
  return true;
}

void SetError(LaunchError* out, LaunchStep step, int error) {
  if (out) *out = LaunchError{step, error};
}

bool MakePlan(const std::vector<std::string>& argv, const LaunchOptions& options, ChildPlan* plan,
              LaunchError* error) {
  if (argv.empty() || argv[0].empty()) {
    SetError(error, LaunchStep::kPrepare, EINVAL);
    return false;
  }
  if (options.fds_to_remap.size() > 64) {
    SetError(error, LaunchStep::kPrepare, EMFILE);
    return false;
  }
  plan->program = ResolveProgram(argv[0]);
  for (const std::string& arg : argv) plan->argv.push_back(const_cast<char*>(arg.c_str()));
  plan->argv.push_back(nullptr);
  plan->remap = options.fds_to_remap;
  plan->current_directory = options.current_directory;
  if (options.clear_environment || !options.environment.empty()) {
    for (const auto& [name, value] : options.environment) {
      if (name.empty() || name.find('=') != std::string::npos ||
          name.find('\0') != std::string::npos || value.find('\0') != std::string::npos) {
        SetError(error, LaunchStep::kPrepare, EINVAL);
        return false;
      }
    }
    plan->own_env = true;
    if (!options.clear_environment) {
      for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        std::string_view name = text.substr(0, text.find('='));
        if (!options.environment.contains(std::string(name))) plan->env_storage.emplace_back(text);
      }
    }
    for (const auto& [name, value] : options.environment)
      plan->env_storage.push_back(name + "=" + value);
    for (std::string& entry : plan->env_storage) plan->envp.push_back(entry.data());
    plan->envp.push_back(nullptr);
  }
  plan->kill_on_parent_death = options.kill_on_parent_death && !options.detach;
  plan->parent_pid = getpid();
  int high = 3;
  for (const auto& [from, to] : plan->remap) high = std::max({high, from + 1, to + 1});
  plan->high_fd = high + 1;
  struct rlimit limit;
  plan->max_fd = (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
                     ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, INT_MAX))
                     : 65536;
  return true;
}

}  // namespace

LaunchOptions::LaunchOptions() = default;
LaunchOptions::~LaunchOptions() = default;
LaunchOptions::LaunchOptions(const LaunchOptions&) = default;
LaunchOptions& LaunchOptions::operator=(const LaunchOptions&) = default;

Process::Process() = default;
Process::Process(pid_t pid, int pidfd) : pid_(pid), pidfd_(pidfd) {}
Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, 0)), pidfd_(std::exchange(other.pidfd_, -1)) {}
Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    Close();
    pid_ = std::exchange(other.pid_, 0);
    pidfd_ = std::exchange(other.pidfd_, -1);
  }
  return *this;
}
Process::~Process() { Close(); }

Process Process::FromInheritedPidfd(int fd) {
  if (fd < 0) return Process();
  // The kernel names the process of a pidfd in its fdinfo ("Pid:", -1
  // once the process is gone); other descriptors have no such line.
  std::string info;
  if (!base::ReadFileToString(base::FilePath("/proc/self/fdinfo/" + std::to_string(fd)), &info)) {
    return Process();
  }
  size_t at = info.find("\nPid:");
  if (at == std::string::npos) return Process();
  long pid = std::strtol(info.c_str() + at + 5, nullptr, 10);
  if (pid <= 0) return Process();
  int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return Process();
  return Process(static_cast<pid_t>(pid), copy);
}

void Process::Close() {
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
}

int ExitCodeFromWaitInfo(int code, int status) {
  if (code == CLD_EXITED) return status;
  if (code == CLD_KILLED || code == CLD_DUMPED) return 128 + status;
  return -1;
}

int Process::WaitForExit() {
  if (!IsValid()) return -1;
  siginfo_t info = {};
  if (HandleEintr([&] { return waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED); }) !=
      0) {
    return -1;
  }
  return ExitCodeFromWaitInfo(info.si_code, info.si_status);
}

std::optional<int> Process::TryGetExitCode() {
  if (!IsValid()) return -1;
  siginfo_t info = {};
  if (HandleEintr([&] {
        return waitid(P_PIDFD, static_cast<id_t>(pidfd_), &info, WEXITED | WNOHANG);
      }) != 0) {
    return -1;
  }
  if (info.si_pid == 0) return std::nullopt;  // still running
  return ExitCodeFromWaitInfo(info.si_code, info.si_status);
}

bool Process::Terminate(int signal) {
  return IsValid() && PidfdSendSignal(pidfd_, signal) == 0;
}

Process LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options,
                      LaunchError* error) {
  if (options.detach) {
    LaunchDetachedProcess(argv, options, error);
    return Process();
  }
  ChildPlan plan;
  if (!MakePlan(argv, options, &plan, error)) return Process();
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    SetError(error, LaunchStep::kFork, errno);
    return Process();
  }
  plan.error_fd = pipe_fds[1];
  pid_t pid = fork();
  if (pid == 0) RunChild(plan);
  int fork_error = errno;
  close(pipe_fds[1]);
  if (pid < 0) {
    close(pipe_fds[0]);
    SetError(error, LaunchStep::kFork, fork_error);
    return Process();
  }
  LaunchError child_error;
  bool child_failed = ReadChildError(pipe_fds[0], &child_error);
  close(pipe_fds[0]);
  // The child is not reaped yet, so its pid cannot name another process.
  int pidfd = child_failed ? -1 : PidfdOpen(pid);
  if (child_failed || pidfd < 0) {
    int open_error = errno;
    if (!child_failed) kill(pid, SIGKILL);
    HandleEintr([&] { return static_cast<int>(waitpid(pid, nullptr, 0)); });
    if (error) *error = child_failed ? child_error : LaunchError{LaunchStep::kFork, open_error};
    return Process();
  }
  return Process(pid, pidfd);
}

Process LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options,
                      int* error) {
  LaunchError failure;
  Process process = LaunchProcess(argv, options, &failure);
  if (error) *error = failure.error;
  return process;
}

bool LaunchDetachedProcess(const std::vector<std::string>& argv, LaunchOptions options,
                           LaunchError* error) {
  options.detach = true;
  ChildPlan plan;
  if (!MakePlan(argv, options, &plan, error)) return false;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    SetError(error, LaunchStep::kFork, errno);
    return false;
  }
  plan.error_fd = pipe_fds[1];
  // The middle process only forks the program and ends, so the program is
  // handed to the system's reaper at once.
  pid_t middle = fork();
  if (middle == 0) {
    pid_t pid = fork();
    if (pid == 0) RunChild(plan);
    if (pid < 0) ChildFail(plan.error_fd, LaunchStep::kFork);
    _exit(0);
  }
  int fork_error = errno;
  close(pipe_fds[1]);
  if (middle < 0) {
    close(pipe_fds[0]);
    SetError(error, LaunchStep::kFork, fork_error);
    return false;
  }
  HandleEintr([&] { return static_cast<int>(waitpid(middle, nullptr, 0)); });
  LaunchError child_error;
  bool child_failed = ReadChildError(pipe_fds[0], &child_error);
  close(pipe_fds[0]);
  if (child_failed) {
    if (error) *error = child_error;
    return false;
  }
  return true;
}

bool LaunchDetachedProcess(const std::vector<std::string>& argv, LaunchOptions options,
                           int* error) {
  LaunchError failure;
  bool started = LaunchDetachedProcess(argv, std::move(options), &failure);
  if (error) *error = failure.error;
  return started;
}

std::string DescribeLaunchError(std::string_view program, const LaunchOptions& options,
                                const LaunchError& error) {
  std::string text(kLaunchErrorPrefix);
  text += program;
  text += kLaunchErrorSeparator;
  switch (error.step) {
    case LaunchStep::kPrepare:
      text += kLaunchPrepareError;
      break;
    case LaunchStep::kFork:
      text += kLaunchForkError;
      break;
    case LaunchStep::kSetUp:
      text += kLaunchSetUpError;
      break;
    case LaunchStep::kChangeDirectory:
      text += kLaunchFolderError;
      text += options.current_directory;
      break;
    case LaunchStep::kExecute:
      text += kLaunchExecuteError;
      break;
  }
  text += kLaunchErrorSeparator;
  text += std::strerror(error.error);
  return text;
}

}  // namespace platform::content
