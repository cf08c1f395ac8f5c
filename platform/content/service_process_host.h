// Service processes: utility processes that run services the browser binds
// by interface name.
//
// The browser side: ServiceProcessHost::Launch starts a utility process and
// returns the remote end of a pipe to the named service in it. The pipe is
// one of the child channel's pipes; the child learns of it from a bind
// message on the channel's primary pipe. Observers hear when a service
// process has ended, with its exit code (its own, or 128 + the signal that
// ended it).
//
// The child side (utility_main.h): each bind creates an instance through
// the ServiceFactory entry of that name; the instance lives until its pipe
// is gone. The process ends when its last instance is gone, or when its
// channel closes.
//
// Everything runs on the UI thread of its process.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/ipc/channel.h"
#include "platform/ipc/scoped_fd.h"

namespace platform::content {

class ServiceInstance;
namespace internal {
void SetPipeGoneCallback(ServiceInstance* instance, base::OnceClosure callback);
}

// ---- child side ----

class ServiceInstance {
 public:
  virtual ~ServiceInstance();
  ServiceInstance(const ServiceInstance&) = delete;
  ServiceInstance& operator=(const ServiceInstance&) = delete;

 protected:
  ServiceInstance();
  // The instance's pipe is gone, closed by either end: the instance is
  // destroyed once the current task has ended. Call it from the receiver's
  // disconnect handler and after closing the receiver.
  void OnPipeGone();

 private:
  friend void internal::SetPipeGoneCallback(ServiceInstance*, base::OnceClosure);
  bool pipe_gone_ = false;
  base::OnceClosure on_pipe_gone_;
};

// Makes the instance that serves the receiving end of a new pipe.
using ServiceCreator = base::RepeatingCallback<std::unique_ptr<ServiceInstance>(
    std::unique_ptr<ipc::Endpoint> receiver)>;

// The services a utility process runs, by interface name. Registering a
// name again replaces the earlier entry.
struct ServiceFactory {
  ServiceFactory();
  ~ServiceFactory();
  void Add(std::string_view interface_name, ServiceCreator creator);

  std::map<std::string, ServiceCreator, std::less<>> services;
};

// The exit code the utility process ends with once its last service
// instance is gone (0 unless set).
void SetServiceProcessExitCode(int exit_code);

// ---- browser side ----

struct ServiceProcessInfo {
  std::string interface_name;
  // Names the launch for the life of the browser (from 1), even one that
  // never ran.
  int id = 0;
  // 0 if the process never ran.
  int pid = 0;
};

class ServiceProcessHostObserver {
 public:
  // The process ended: exit code as above.
  virtual void OnServiceProcessTerminated(const ServiceProcessInfo& info, int exit_code) = 0;

 protected:
  virtual ~ServiceProcessHostObserver() = default;
};

struct ServiceProcessLaunchOptions {
  ServiceProcessLaunchOptions();
  ~ServiceProcessLaunchOptions();
  ServiceProcessLaunchOptions(ServiceProcessLaunchOptions&&) noexcept;
  ServiceProcessLaunchOptions& operator=(ServiceProcessLaunchOptions&&) noexcept;

  // What the child-process observers are told the process is called.
  std::u16string display_name;
  // Arguments placed before the platform's own switches, which therefore
  // win over any of the same name.
  std::vector<std::string> extra_arguments;
  // Empty: the browser's.
  base::FilePath current_directory;
  // Set in the child's environment; with clear_environment the child gets
  // only these.
  std::map<std::string, std::string> environment;
  bool clear_environment = false;
  // The child's standard output and error; invalid: the browser's own.
  ipc::ScopedFd stdout_fd;
  ipc::ScopedFd stderr_fd;
  // Runs on the calling sequence with the child's pid once it runs.
  base::OnceCallback<void(int pid)> launched;
};

class ServiceProcessHost {
 public:
  static void AddObserver(ServiceProcessHostObserver* observer);
  static void RemoveObserver(ServiceProcessHostObserver* observer);

  // Starts a utility process for the service `interface_name`; *id (when
  // given) receives the launch's id. The returned end can be used at once:
  // what is sent on it waits for the child. If the process cannot start,
  // the cause is logged, the end is disconnected and the observers hear of
  // the end with LaunchFailureExitCode() (child_process_host.h), pid 0.
  static std::unique_ptr<ipc::Endpoint> Launch(std::string_view interface_name,
                                               ServiceProcessLaunchOptions options,
                                               int* id = nullptr);

  // Sends `signal` to the running service process `pid`. False when no
  // service process of this browser runs as `pid` (never launched, or
  // ended): a pid that ended never reaches another process.
  static bool Terminate(int pid, int signal);

  // The pids of the service processes still running.
  static std::vector<int> RunningPids();

  // Blocks until every running service process has ended, or for at most
  // `timeout_ms`, after writing out what the channels still hold for them.
  // For the browser's end, once the services were told to stop: a child
  // dies with this process, and a child that ends by itself finishes what
  // it does at its end first. Their exits are reported as usual, should
  // the loop run again.
  static void WaitForRunningToEnd(int timeout_ms);
};

}  // namespace platform::content
