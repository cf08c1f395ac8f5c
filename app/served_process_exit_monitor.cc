#include "app/served_process_exit_monitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/node/names.h"
#include "platform/base/logging.h"
#include "platform/base/process_info.h"
#include "platform/content/histograms.h"

namespace brivanel {

ServedProcessExitMonitor::ServedProcessExitMonitor() {
  int saved_errno = errno;
  stop_event_ = eventfd(0, EFD_CLOEXEC);
  errno = saved_errno;
}

ServedProcessExitMonitor::~ServedProcessExitMonitor() {
  if (stop_event_ >= 0) {
    uint64_t one = 1;
    ssize_t ignored = write(stop_event_, &one, sizeof(one));
    (void)ignored;
  }
  if (thread_) thread_->Stop();
  thread_.reset();
  if (stop_event_ >= 0) close(stop_event_);
}

bool ServedProcessExitMonitor::Watch(platform::content::Process process) {
  if (!process.IsValid() || process.Pid() == 0) return false;
  // Its times can be read only while the process (or its zombie) exists.
  if (!platform::base::GetProcessCPUTimes(process.Pid())) return false;
  process_ = std::move(process);
  return true;
}

bool ServedProcessExitMonitor::Start() {
  // Without a stop event the wait could never be ended early, and
  // destruction would hang until the served process ends.
  if (!process_.IsValid() || stop_event_ < 0) return false;
  thread_ = std::make_unique<platform::base::Thread>(std::string(kExitWatcherThreadName));
  thread_->Start();
  if (!thread_->task_runner()->PostTask(
          platform::base::BindOnce(&ServedProcessExitMonitor::WaitForExit,
                                   platform::base::Unretained(this)))) {
    thread_->Stop();
    thread_.reset();
    return false;
  }
  return true;
}

void ServedProcessExitMonitor::WaitForExit() {
  struct pollfd fds[2] = {{process_.pidfd(), POLLIN, 0}, {stop_event_, POLLIN, 0}};
  int ready;
  do {
    ready = poll(fds, 2, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || (fds[1].revents & POLLIN) || !(fds[0].revents & (POLLIN | POLLHUP))) return;
  std::optional<int> code = process_.TryGetExitCode();
  // -1: not our child, so the system keeps its exit code from us.
  if (!code || *code < 0) return;
  exit_code_.store(*code);
  if (*code == kStillActive) return;
  platform::content::AddSparseHistogramSample(
      kServedExitCodeHistogram, *code,
      platform::content::kUmaTargetedHistogramFlag | platform::content::kUmaStabilityHistogramFlag);
}

}  // namespace brivanel
