/*
 * Shows script the service workers of a session's default storage partition. Queries read the
 * context's table of running workers at the time of the call and copy what they find into plain
 * objects, while the context's notifications are repackaged as events on this object. Everything
 * hangs on the context pointer taken in the constructor: the object registers as its observer, and
 * without a context it lists nothing and finds nothing.
 */
#include "browser/api/service_workers.h"

#include <string>

#include <v8.h>

#include "browser/api/service_workers_names.h"
#include "browser/session_context.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_dictionary.h"
#include "platform/binding/converter.h"
#include "platform/content/browser_context.h"

namespace brivanel {

namespace binding = platform::binding;
namespace content = platform::content;

binding::WrapperInfo ServiceWorkers::kWrapperInfo{kServiceWorkersTypeName.data()};

namespace {

// Set as the class template's call handler, so script that calls or constructs the class gets a
// TypeError.
void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ExceptionRaiser(info.GetIsolate()).ThrowTypeError(kServiceWorkersConstructionError);
}

// Shared by ListRunning and FindRunning, so both give the same shape. The values are copied, and
// the result does not follow later changes to the worker.
v8::Local<v8::Value> WorkerToScript(v8::Isolate* isolate,
                                    const content::RunningServiceWorkerInfo& info) {
  ScriptObjectBuilder worker(isolate);
  worker.Set(kWorkerScriptUrlKey, info.script_url.possibly_invalid_spec())
      .Set(kWorkerScopeKey, info.scope.possibly_invalid_spec())
      .Set(kWorkerProcessIdKey, info.render_process_id);
  return worker.Build();
}

std::string_view SourceText(int32_t source) {
  // The source is a signed number, so both ends are checked before it is used as an index: 2 gives
  // "network", while -1 and 13 give the fallback, "other".
  if (source < 0 || source >= static_cast<int32_t>(kWorkerConsoleSources.size()))
    return kWorkerConsoleSourceFallback;
  return kWorkerConsoleSources[source];
}

}  // namespace

v8::MaybeLocal<v8::Object> ServiceWorkers::Create(v8::Isolate* isolate, SessionContext* context) {
  // Returns empty without raising an error, so the caller has to handle that case itself.
  if (!context) return {};
  return (new ServiceWorkers(context))->GetWrapper(isolate);
}

ServiceWorkers::ServiceWorkers(SessionContext* context) {
  content::StoragePartition* partition = context->GetDefaultStoragePartition();
  // A missing partition or context is allowed: the object is still made, but it gets no
  // notifications.
  service_worker_context_ = partition ? partition->GetServiceWorkerContext() : nullptr;
  if (service_worker_context_) service_worker_context_->AddObserver(this);
}

ServiceWorkers::~ServiceWorkers() {
  // Null when there was no context or when OnDestruct has already unregistered the object.
  if (service_worker_context_) service_worker_context_->RemoveObserver(this);
  weak_factory_.InvalidateWeakPtrs();
  service_worker_context_ = nullptr;
}

const char* ServiceWorkers::GetTypeName() { return kServiceWorkersTypeName.data(); }

ServiceWorkers::Builder ServiceWorkers::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> templ =
      GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kServiceWorkersTypeName);
  // V8 accepts a call handler only before the template has made its first function, so it is set
  // before the template goes to the builder.
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, kServiceWorkersTypeName.data(), templ);
  builder.SetMethod(kListRunningWorkersMethod, &ServiceWorkers::ListRunning)
      .SetMethod(kFindRunningWorkerMethod, &ServiceWorkers::FindRunning);
  return builder;
}

v8::Local<v8::Value> ServiceWorkers::ListRunning(v8::Isolate* isolate) {
  v8::Local<v8::Object> result = v8::Object::New(isolate);
  if (!service_worker_context_) return result;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  for (const auto& [version_id, info] : service_worker_context_->GetRunningServiceWorkerInfos()) {
    // The id becomes a decimal text key, exact for all 64 bits. Keys that look like array indexes,
    // such as "7", are enumerated by script in ascending order, whatever order the table has.
    // Check ends the process if the store fails, which a fresh plain object gives no cause for.
    result
        ->Set(context, binding::StringToV8(isolate, std::to_string(version_id)),
              WorkerToScript(isolate, info))
        .Check();
  }
  return result;
}

v8::Local<v8::Value> ServiceWorkers::FindRunning(ExceptionRaiser raiser, int64_t version_id) {
  v8::Isolate* isolate = raiser.isolate();
  // A missing context and an unknown id end in the same error below. The undefined returned with
  // it is only a placeholder, since script sees the exception.
  if (service_worker_context_) {
    const auto& running = service_worker_context_->GetRunningServiceWorkerInfos();
    if (auto it = running.find(version_id); it != running.end())
      return WorkerToScript(isolate, it->second);
  }
  raiser.ThrowError(kNoRunningWorkerError);
  return v8::Undefined(isolate);
}

void ServiceWorkers::OnReportConsoleMessage(int64_t version_id, const platform::base::Url&,
                                            const content::ServiceWorkerConsoleMessage& message) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // Called from native code, so it opens its own scope for the handles it makes.
  v8::HandleScope scope(isolate);
  ScriptObjectBuilder details(isolate);
  // Script gets the id as a double, which holds whole numbers exactly up to 2^53. The worker's
  // scope is not passed on; while the worker runs, FindRunning can give it from this id.
  details.Set(kWorkerVersionIdKey, static_cast<double>(version_id))
      .Set(kWorkerSourceKey, std::string(SourceText(message.source)))
      .Set(kWorkerLevelKey, message.level)
      .Set(kWorkerMessageKey, message.message)
      .Set(kWorkerLineNumberKey, message.line_number)
      .Set(kWorkerSourceUrlKey, message.source_url.possibly_invalid_spec());
  Emit(kWorkerConsoleEvent, details.Build());
}

void ServiceWorkers::OnRegistrationCompleted(const platform::base::Url& scope_url) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  v8::HandleScope scope(isolate);
  ScriptObjectBuilder details(isolate);
  // Uses the same key as WorkerToScript, so script can compare this scope directly with that of a
  // running worker.
  details.Set(kWorkerScopeKey, scope_url.possibly_invalid_spec());
  Emit(kWorkerRegistrationEvent, details.Build());
}

void ServiceWorkers::OnDestruct(content::ServiceWorkerContext* context) {
  if (context != service_worker_context_) return;
  service_worker_context_->RemoveObserver(this);
  // Cleared before the delete, so the destructor does not unregister a second time from a context
  // that is ending. No member may be touched after the delete.
  service_worker_context_ = nullptr;
  delete this;
}

}  // namespace brivanel
