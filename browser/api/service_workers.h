// A session's service workers as script sees them: the workers running
// now (by version id) and the events of the partition's service-worker
// context (a worker's console message, a completed registration). When
// the context ends, the object ends with it: its wrapper then refers to
// nothing. UI thread.
#pragma once

#include <v8-forward.h>

#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "platform/base/weak_ptr.h"
#include "platform/content/service_worker_context.h"

namespace brivanel {

class ExceptionRaiser;
class SessionContext;

class ServiceWorkers : public PlatformWrappable<ServiceWorkers>,
                       public EventSourceMixin<ServiceWorkers>,
                       public platform::content::ServiceWorkerContextObserver {
 public:
  static platform::binding::WrapperInfo kWrapperInfo;

  // The object's wrapper; empty when none can be made.
  static v8::MaybeLocal<v8::Object> Create(v8::Isolate* isolate, SessionContext* context);

  const char* GetTypeName() override;

  v8::Local<v8::Value> ListRunning(v8::Isolate* isolate);
  v8::Local<v8::Value> FindRunning(ExceptionRaiser raiser, int64_t version_id);

  // ServiceWorkerContextObserver:
  void OnReportConsoleMessage(int64_t version_id, const platform::base::Url& scope,
                              const platform::content::ServiceWorkerConsoleMessage& message) override;
  void OnRegistrationCompleted(const platform::base::Url& scope) override;
  void OnDestruct(platform::content::ServiceWorkerContext* context) override;

 protected:
  Builder GetObjectTemplateBuilder(v8::Isolate* isolate) override;

 private:
  explicit ServiceWorkers(SessionContext* context);
  ~ServiceWorkers() override;

  platform::content::ServiceWorkerContext* service_worker_context_;
  platform::base::WeakPtrFactory<ServiceWorkers> weak_factory_{this};
};

}  // namespace brivanel
