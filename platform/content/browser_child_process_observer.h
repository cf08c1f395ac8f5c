// What the browser learns about its child processes other than renderers
// (GPU, utility, ...): one notification when a child runs, and when it ends
// whether it crashed, was killed or simply went away. UI thread.
#pragma once

#include <string>

#include <sys/types.h>

#include "platform/base/termination_status.h"

namespace platform::content {

struct ChildProcessData {
  int process_type = 0;  // a ProcessType
  // Unique among the children of this browser for its whole life.
  int id = 0;
  pid_t pid = 0;
  // The service the child runs, for metrics ("" for none).
  std::string metrics_name;
  // What the child is called where people see it ("" for none).
  std::u16string name;
};

struct ChildProcessTerminationInfo {
  base::TerminationStatus status = base::TerminationStatus::kNormalTermination;
  // The child's exit code, or 128 + the signal that ended it.
  int exit_code = 0;
};

class BrowserChildProcessObserver {
 public:
  virtual void BrowserChildProcessLaunchedAndConnected(const ChildProcessData& data) {}
  // Every child that ends; after Crashed or Killed when it ended so.
  virtual void BrowserChildProcessHostDisconnected(const ChildProcessData& data) {}
  virtual void BrowserChildProcessCrashed(const ChildProcessData& data,
                                          const ChildProcessTerminationInfo& info) {}
  virtual void BrowserChildProcessKilled(const ChildProcessData& data,
                                         const ChildProcessTerminationInfo& info) {}

  // Adding twice adds once; an observer may remove itself while notified.
  static void Add(BrowserChildProcessObserver* observer);
  static void Remove(BrowserChildProcessObserver* observer);

 protected:
  virtual ~BrowserChildProcessObserver() = default;
};

// How a child that ended with `exit_code` (128 + signal for a signal)
// ended: 0 normally, other codes abnormally, SIGKILL, SIGTERM, SIGINT and
// SIGHUP as killed, other signals as crashed.
base::TerminationStatus TerminationStatusFromExitCode(int exit_code);

namespace internal {
void NotifyChildLaunched(const ChildProcessData& data);
void NotifyChildExited(const ChildProcessData& data, int exit_code);
}  // namespace internal

}  // namespace platform::content
