#include "platform/base/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace platform::base {

pid_t SpawnProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  const char* cwd = options.working_directory.empty() ? nullptr : options.working_directory.c_str();
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    if (options.own_process_group) setpgid(0, 0);
    if (options.parent_death_signal) {
      prctl(PR_SET_PDEATHSIG, options.parent_death_signal);
      // The parent may have gone before the signal was asked for.
      if (getppid() != parent) _exit(127);
    }
    const int in = options.stdin_fd >= 0 ? options.stdin_fd : null_fd;
    const int out = options.stdout_fd >= 0 ? options.stdout_fd : null_fd;
    if (in >= 0) dup2(in, 0);
    if (out >= 0) dup2(out, 1);
    if (null_fd >= 0) dup2(null_fd, 2);
    if (cwd && chdir(cwd) != 0) _exit(126);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    _exit(127);
  }
  if (null_fd >= 0) close(null_fd);
  if (pid < 0) return -1;
  // Also from this side, so a kill of the group cannot come before the
  // child made it.
  if (options.own_process_group) setpgid(pid, pid);
  return pid;
}

}  // namespace platform::base
