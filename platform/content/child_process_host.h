// Child processes of the engine: the executable itself, started with the
// process-type switch, the child's switches and one end of a socket pair as
// its channel (descriptor kChildChannelFd, named by kChannelSwitch).
//
// Children are launched from one launcher thread that lives as long as the
// process, so that each child is killed when this process ends (the death
// signal is tied to the launching thread). Their exits are watched on that
// thread through pidfds and reported to the sequence that asked for the
// launch. A child ends by itself when its channel reaches end of file, so
// destroying the host (which closes this end) ends the child; one that
// cannot read it any more is killed after a grace when its launch asked
// for that (ChildLaunchOptions::kill_after_host).
#pragma once

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/command_line.h"
#include "platform/base/time.h"
#include "platform/base/weak_ptr.h"

namespace platform::content {

class Process;

// Path service key of the executable that children run: by default
// /proc/self/exe, so that children run this very binary even if the file on
// disk was replaced since.
inline constexpr int CHILD_PROCESS_EXE = 4000;

// How a child starts, beyond its type and switches.
struct ChildLaunchOptions {
  ChildLaunchOptions();
  ~ChildLaunchOptions();
  ChildLaunchOptions(ChildLaunchOptions&&) noexcept;
  ChildLaunchOptions& operator=(ChildLaunchOptions&&) noexcept;

  // What the child-process observers are told the child runs and is
  // called.
  std::string metrics_name;
  std::u16string name;
  // Switches placed right after the program, before every switch of the
  // platform, so that none can stand in for one of them (the last of a
  // switch wins). Anything but a switch is dropped: it would end the
  // child's switch parsing.
  std::vector<std::string> extra_arguments;
  std::string current_directory;
  std::map<std::string, std::string> environment;
  bool clear_environment = false;
  // (descriptor here, number in the child), e.g. a pipe as standard
  // output. Taken: they are closed once the child has them.
  std::vector<std::pair<int, int>> fds;
  // Runs on the calling sequence with the child's pid once it runs.
  base::OnceCallback<void(int pid)> launched;
  // For a child that must not outlive its host: when the host goes while
  // the child runs, the child is killed (SIGKILL) this long after its
  // channel closed, had it not ended by itself by then. A child whose main
  // thread is stuck (a loop in page script, SIGSTOP) never reads the end
  // of its channel. Zero: the closed channel alone asks it to end.
  base::TimeDelta kill_after_host;
};

// The exit code reported for a child that could not be started: the
// errno of the failed step, negated (as libuv reports a failed spawn), so
// it meets no exit status of a process that ran (0 to 255) and still
// tells the cause; -EIO when there is no errno.
int LaunchFailureExitCode(int error);

class ChildProcessHost {
 public:
  // Exit codes are the child's own, or 128 + the signal that ended it;
  // LaunchFailureExitCode() when the child could not be started (the
  // cause is logged as an error).
  using ExitCallback = base::OnceCallback<void(int exit_code)>;

  // Starts a child of `process_type` with the switches of `switches` (its
  // program is ignored). The platform's own switches that every child needs
  // (user data, language, features, sandbox) are copied from this process's
  // command line, and the browser client adds its own. Children other than
  // renderers are reported to the child-process observers
  // (browser_child_process_observer.h): once running, and when they end —
  // also when the host is destroyed first, which ends the child. `on_exit` runs on the
  // calling sequence when the child ends, unless the host is gone by then.
  // The switches every child takes from this process's command line as it
  // is at the launch.
  static std::span<const std::string_view> CopiedSwitches();
  static std::unique_ptr<ChildProcessHost> Launch(std::string_view process_type,
                                                  const base::CommandLine& switches,
                                                  ExitCallback on_exit);
  ~ChildProcessHost();
  ChildProcessHost(const ChildProcessHost&) = delete;
  ChildProcessHost& operator=(const ChildProcessHost&) = delete;

  // As Launch; `metrics_name` and `name` are what the child-process
  // observers are told the child runs and is called.
  static std::unique_ptr<ChildProcessHost> Launch(std::string_view process_type,
                                                  const base::CommandLine& switches,
                                                  ExitCallback on_exit,
                                                  std::string metrics_name,
                                                  std::u16string name);

  // As Launch, with `options`.
  static std::unique_ptr<ChildProcessHost> Launch(std::string_view process_type,
                                                  const base::CommandLine& switches,
                                                  ExitCallback on_exit,
                                                  ChildLaunchOptions options);

  // Sends `signal` to the child. False before it runs and once it has
  // ended: the host holds a pidfd, so an ended child's pid can never reach
  // another process.
  bool Terminate(int signal);

  // The live host of `id`, or null.
  static ChildProcessHost* FromId(int id);

  // A pidfd of the running child (readable once it has ended), or -1 before
  // it runs and once its end was seen. Owned by the host.
  int pidfd() const;

  // This end of the channel, or -1 if the socket pair could not be made.
  int channel() const { return channel_; }
  // Becomes non-zero once the child runs.
  int pid() const { return pid_; }
  // Unique among this process's children for its whole life (from 1).
  int id() const { return id_; }
  const std::string& process_type() const { return process_type_; }

 private:
  ChildProcessHost(std::string process_type, std::string metrics_name, std::u16string name);
  void OnLaunched(int pid, std::shared_ptr<Process> process);
  void OnExited(int exit_code);
  // Renderers are reported by their own hosts, not to child-process
  // observers.
  bool IsObserved() const;

  const std::string process_type_;
  const int id_;
  const std::string metrics_name_;
  const std::u16string name_;
  int channel_ = -1;
  int pid_ = 0;
  // The child through a pidfd of its own, from launch until the exit is
  // seen.
  std::shared_ptr<Process> process_;
  base::OnceCallback<void(int pid)> on_launched_;
  base::TimeDelta kill_after_host_;
  bool exited_ = false;
  ExitCallback on_exit_;
  base::WeakPtrFactory<ChildProcessHost> weak_factory_{this};
};

// The GPU process, started on first use from the browser's UI thread. When
// it ends, the next Get() starts a new one.
class GpuProcessHost {
 public:
  static ChildProcessHost* Get();
  // Ends the current GPU process, if any (its channel is closed).
  static void Shutdown();
};

}  // namespace platform::content
