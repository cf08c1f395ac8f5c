// Starting programs and watching them end.
//
// A launched program gets only the descriptors it is given (fds_to_remap)
// and standard input, output and error; every other descriptor is closed
// when it starts, whatever flags the parent left on it. Signal handlers and
// the signal mask are reset to the defaults. Exit codes: the program's own,
// or 128 + the signal number when a signal ended it.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::content {

struct LaunchOptions {
  LaunchOptions();
  ~LaunchOptions();
  LaunchOptions(const LaunchOptions&);
  LaunchOptions& operator=(const LaunchOptions&);

  // (descriptor in this process, number it gets in the child).
  std::vector<std::pair<int, int>> fds_to_remap;
  // The child is killed when the thread that launched it ends, so launch
  // such children from a thread that lives as long as the process.
  bool kill_on_parent_death = false;
  // The child is handed to the system at once (it is not our child, so
  // nothing has to wait for it) and may outlive this process.
  bool detach = false;
  // The child's working folder; empty: this process's.
  std::string current_directory;
  // Set (or replaced) in the child's environment; with clear_environment
  // the child gets only these.
  std::map<std::string, std::string> environment;
  bool clear_environment = false;
};

// A child process, watched through a pidfd (which, unlike a process id,
// never comes to name another process). Move-only; destroying it neither
// waits for the child nor kills it.
class Process {
 public:
  Process();
  Process(pid_t pid, int pidfd);
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // A process known by a pidfd this process inherited (it need not be our
  // child): watched through a close-on-exec duplicate of `fd`, which stays
  // open. Invalid when `fd` is not a pidfd.
  static Process FromInheritedPidfd(int fd);

  bool IsValid() const { return pidfd_ >= 0; }
  pid_t Pid() const { return pid_; }
  // Readable once the child has ended.
  int pidfd() const { return pidfd_; }

  // Blocks until the child ends and reaps it; its exit code, or -1 when it
  // cannot be waited for (not our child, or reaped already).
  int WaitForExit();
  // The exit code if the child has ended (it is then reaped), else nullopt;
  // -1 when it cannot be waited for.
  std::optional<int> TryGetExitCode();
  bool Terminate(int signal);
  void Close();

 private:
  pid_t pid_ = 0;
  int pidfd_ = -1;
};

// The exit code waitid() reported: the code, or 128 + the signal.
int ExitCodeFromWaitInfo(int code, int status);

// Where a launch failed: before anything started, creating the process,
// setting up the child's descriptors and signals, entering its working
// folder, or executing the program.
enum class LaunchStep : int { kPrepare, kFork, kSetUp, kChangeDirectory, kExecute };

struct LaunchError {
  LaunchStep step = LaunchStep::kPrepare;
  int error = 0;  // the errno of that step; 0 when the launch succeeded
};

// Starts argv[0] (a path, or a name looked up in PATH) with the arguments
// argv[1...]. Returns an invalid Process when it cannot be started; *error
// (when given) then holds the step that failed and its errno, which the
// child passes back through a close-on-exec pipe. With options.detach the
// returned Process is invalid even on success: use LaunchDetachedProcess.
Process LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options,
                      LaunchError* error);
// As above; *error holds the errno alone.
Process LaunchProcess(const std::vector<std::string>& argv, const LaunchOptions& options,
                      int* error = nullptr);
// As LaunchProcess with options.detach set: true once the program runs.
bool LaunchDetachedProcess(const std::vector<std::string>& argv, LaunchOptions options,
                           LaunchError* error);
bool LaunchDetachedProcess(const std::vector<std::string>& argv, LaunchOptions options,
                           int* error = nullptr);

// One line for the log: the program, the step that failed (naming the
// working folder when entering it failed) and the errno's text.
std::string DescribeLaunchError(std::string_view program, const LaunchOptions& options,
                                const LaunchError& error);

}  // namespace platform::content
