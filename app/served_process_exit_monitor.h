// In the crash-handler process: a thread that waits for the process it
// serves to end and records that process's exit code as a metric.
#pragma once

#include <atomic>
#include <memory>

#include "platform/base/thread.h"
#include "platform/content/process.h"

namespace brivanel {

class ServedProcessExitMonitor {
 public:
  // The exit code while nothing is known: the process is still running, or
  // its code cannot be read (it is not our child).
  static constexpr int kStillActive = 259;

  ServedProcessExitMonitor();
  // Signals the stop event, joins the thread, then closes the event: the
  // wait task never sees a closed descriptor and destruction never hangs
  // on a process that lives on.
  ~ServedProcessExitMonitor();
  ServedProcessExitMonitor(const ServedProcessExitMonitor&) = delete;
  ServedProcessExitMonitor& operator=(const ServedProcessExitMonitor&) = delete;

  // Takes the process to watch; false (and the process released) when it
  // is not valid or not running.
  bool Watch(platform::content::Process process);
  // Starts the thread and its wait; false when the thread cannot start or
  // there is nothing to watch.
  bool Start();

  // The code recorded by the wait, kStillActive until then.
  int exit_code() const { return exit_code_.load(); }

 private:
  void WaitForExit();

  platform::content::Process process_;
  std::unique_ptr<platform::base::Thread> thread_;
  std::atomic<int> exit_code_{kStillActive};
  // An eventfd: once written it stays readable (nothing reads it), like a
  // manual-reset event. -1 if it could not be made.
  int stop_event_ = -1;
};

}  // namespace brivanel
