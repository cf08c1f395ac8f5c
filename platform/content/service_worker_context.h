// The service workers of one storage partition as the engine would report
// them: the table of running workers by version id, and the notifications
// of a worker's console message, a completed registration and the
// context's end. Nothing runs service workers here: the table and the
// notifications are state that test hooks drive. UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/base/observer_list.h"
#include "platform/base/url.h"

namespace platform::content {

class ServiceWorkerContext;

struct RunningServiceWorkerInfo {
  base::Url script_url;
  base::Url scope;
  int32_t render_process_id = 0;
};

// Where a console message came from: the engine's thirteen sources
// (0 to 12); other values may arrive too.
enum class ConsoleMessageSource : int32_t {
  kXml = 0,
  kJavaScript = 1,
  kNetwork = 2,
  kConsoleApi = 3,
  kStorage = 4,
  kRendering = 5,
  kSecurity = 6,
  kOther = 7,
  kDeprecation = 8,
  kWorker = 9,
  kViolation = 10,
  kIntervention = 11,
  kRecommendation = 12,
};

struct ServiceWorkerConsoleMessage {
  int32_t source = 0;
  // The engine's level number (0 verbose, 1 info, 2 warning, 3 error).
  int32_t level = 0;
  std::string message;
  int32_t line_number = 0;
  base::Url source_url;
};

class ServiceWorkerContextObserver {
 public:
  virtual ~ServiceWorkerContextObserver() = default;
  virtual void OnReportConsoleMessage(int64_t version_id, const base::Url& scope,
                                      const ServiceWorkerConsoleMessage& message) {}
  virtual void OnRegistrationCompleted(const base::Url& scope) {}
  virtual void OnVersionStartedRunning(int64_t version_id) {}
  virtual void OnVersionStoppedRunning(int64_t version_id) {}
  // The context goes: observers must let it go now.
  virtual void OnDestruct(ServiceWorkerContext* context) {}
};

class ServiceWorkerContext {
 public:
  ServiceWorkerContext();
  ~ServiceWorkerContext();
  ServiceWorkerContext(const ServiceWorkerContext&) = delete;
  ServiceWorkerContext& operator=(const ServiceWorkerContext&) = delete;

  void AddObserver(ServiceWorkerContextObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(ServiceWorkerContextObserver* observer) {
    observers_.RemoveObserver(observer);
  }

  // Ordered by version id.
  const std::map<int64_t, RunningServiceWorkerInfo>& GetRunningServiceWorkerInfos() const {
    return running_;
  }

  // What the engine reports, set from outside. A version that runs already
  // is replaced; stopping one that does not run does nothing.
  void StartWorker(int64_t version_id, RunningServiceWorkerInfo info);
  void StopWorker(int64_t version_id);
  // Reported with the worker's scope; false (nothing reported) for a
  // version that does not run.
  bool ReportConsoleMessage(int64_t version_id, const ServiceWorkerConsoleMessage& message);
  void CompleteRegistration(const base::Url& scope);

 private:
  std::map<int64_t, RunningServiceWorkerInfo> running_;
  base::ObserverList<ServiceWorkerContextObserver> observers_;
};

}  // namespace platform::content
