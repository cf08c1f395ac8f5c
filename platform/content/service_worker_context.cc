/*
 * Keeps the table of running workers by version id and passes each change or report on to the
 * observers. The table is updated before they are called, so an observer that reads it sees the
 * new state.
 */
#include "platform/content/service_worker_context.h"

#include <utility>

namespace platform::content {

ServiceWorkerContext::ServiceWorkerContext() = default;

ServiceWorkerContext::~ServiceWorkerContext() {
  for (ServiceWorkerContextObserver& observer : observers_) observer.OnDestruct(this);
}

void ServiceWorkerContext::StartWorker(int64_t version_id, RunningServiceWorkerInfo info) {
  running_[version_id] = std::move(info);
  for (ServiceWorkerContextObserver& observer : observers_)
    observer.OnVersionStartedRunning(version_id);
}

void ServiceWorkerContext::StopWorker(int64_t version_id) {
  if (!running_.erase(version_id)) return;
  for (ServiceWorkerContextObserver& observer : observers_)
    observer.OnVersionStoppedRunning(version_id);
}

bool ServiceWorkerContext::ReportConsoleMessage(int64_t version_id,
                                                const ServiceWorkerConsoleMessage& message) {
  auto it = running_.find(version_id);
  if (it == running_.end()) return false;
  // A copy, because an observer may stop this worker, which erases the entry while later observers
  // still need the scope.
  const base::Url scope = it->second.scope;
  for (ServiceWorkerContextObserver& observer : observers_)
    observer.OnReportConsoleMessage(version_id, scope, message);
  return true;
}

void ServiceWorkerContext::CompleteRegistration(const base::Url& scope) {
  for (ServiceWorkerContextObserver& observer : observers_) observer.OnRegistrationCompleted(scope);
}

}  // namespace platform::content
