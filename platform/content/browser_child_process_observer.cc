/*
 * Tells registered observers of a child process's launch and end, sorting the end by exit code
 * into killed, crashed or neither. Both notifications go through ForEach over one process-wide
 * list that does not own its observers, so an observer must be removed before it is destroyed.
 */
#include "platform/content/browser_child_process_observer.h"

#include <signal.h>

#include <algorithm>
#include <vector>

namespace platform::content {
namespace {

// Allocated once and never freed, so the list still exists for observers that leave during exit.
std::vector<BrowserChildProcessObserver*>& Observers() {
  static auto* observers = new std::vector<BrowserChildProcessObserver*>();
  return *observers;
}

// A copy, so that observers may come and go while being notified; one that
// left meanwhile is skipped.
template <typename F>
void ForEach(F notify) {
  // The snapshot's pointers are only compared until the live list confirms them, so one deleted
  // after its removal is not dereferenced.
  std::vector<BrowserChildProcessObserver*> snapshot = Observers();
  for (BrowserChildProcessObserver* observer : snapshot) {
    auto& live = Observers();
    if (std::find(live.begin(), live.end(), observer) != live.end()) notify(observer);
  }
}

}  // namespace

void BrowserChildProcessObserver::Add(BrowserChildProcessObserver* observer) {
  auto& observers = Observers();
  if (std::find(observers.begin(), observers.end(), observer) == observers.end())
    observers.push_back(observer);
}

void BrowserChildProcessObserver::Remove(BrowserChildProcessObserver* observer) {
  auto& observers = Observers();
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
}

base::TerminationStatus TerminationStatusFromExitCode(int exit_code) {
  if (exit_code == 0) return base::TerminationStatus::kNormalTermination;
  if (exit_code < 0) return base::TerminationStatus::kLaunchFailed;
  // 137 is 128 + 9, SIGKILL, hence killed; 139 is 128 + 11, SIGSEGV on Linux, hence crashed. 128
  // and 193 lie outside the range and count as abnormal.
  if (exit_code > 128 && exit_code < 128 + 65) {
    switch (exit_code - 128) {
      case SIGKILL:
      case SIGTERM:
      case SIGINT:
      case SIGHUP:
        return base::TerminationStatus::kProcessWasKilled;
      default:
        return base::TerminationStatus::kProcessCrashed;
    }
  }
  return base::TerminationStatus::kAbnormalTermination;
}

namespace internal {

void NotifyChildLaunched(const ChildProcessData& data) {
  ForEach(
      [&](BrowserChildProcessObserver* o) { o->BrowserChildProcessLaunchedAndConnected(data); });
}

void NotifyChildExited(const ChildProcessData& data, int exit_code) {
  ChildProcessTerminationInfo info{TerminationStatusFromExitCode(exit_code), exit_code};
  switch (info.status) {
    case base::TerminationStatus::kProcessWasKilled:
      ForEach([&](BrowserChildProcessObserver* o) { o->BrowserChildProcessKilled(data, info); });
      break;
    case base::TerminationStatus::kProcessCrashed:
    case base::TerminationStatus::kAbnormalTermination:
      ForEach([&](BrowserChildProcessObserver* o) { o->BrowserChildProcessCrashed(data, info); });
      break;
    // A normal exit or a failed launch brings only the disconnect below.
    default:
      break;
  }
  ForEach([&](BrowserChildProcessObserver* o) { o->BrowserChildProcessHostDisconnected(data); });
}

}  // namespace internal
}  // namespace platform::content
