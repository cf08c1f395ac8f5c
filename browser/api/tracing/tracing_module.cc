/*
 * Lets scripts start, stop and query trace recordings run by the shared TraceCoordinator. The
 * functions answer with promises: a PendingPromise travels into the coordinator's callback and is
 * settled there, while script already holds the handle. Only a bad start configuration is thrown
 * at once. Stopping has two routes, a path given by script or a temporary file made on a worker
 * thread, and both meet in StopIntoPath.
 */
#include "browser/api/tracing/tracing_module.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <v8.h>

#include "browser/api/tracing/tracing_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "common/node/linked_module.h"
#include "platform/base/callback.h"
#include "platform/base/file_path.h"
#include "platform/base/file_util.h"
#include "platform/base/thread_pool.h"
#include "platform/binding/arguments.h"
#include "platform/content/trace_coordinator.h"

namespace brivanel {
namespace {

namespace base = platform::base;
using platform::binding::ScriptArguments;
using platform::content::TraceConfig;
using platform::content::TraceCoordinator;

// The handle is taken before the promise is moved into the callback, since the moved-from object
// can no longer supply it. The same order is kept in the other functions.
v8::Local<v8::Promise> GetCategories(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  TraceCoordinator::Get()->GetCategories(base::BindOnce(
      [](PendingPromise promise, std::vector<std::string> categories) {
        promise.ResolveWithConverted(std::move(categories));
      },
      std::move(promise)));
  return handle;
}

// The string form when both strings are there, else the dictionary form.
bool ReadTraceConfig(v8::Isolate* isolate, v8::Local<v8::Value> value, TraceConfig* config) {
  // A false return leaves the caller to tell two cases apart: a value of the wrong shape, or a
  // property getter that threw and left an exception pending.
  if (!value->IsObject()) return false;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> object = value.As<v8::Object>();
  v8::Local<v8::Value> filter;
  v8::Local<v8::Value> options;
  // A missing key reads as undefined and does not fail here; these reads fail only when script
  // code behind them throws.
  if (!object->Get(context, platform::binding::StringToV8(isolate, kCategoryFilterKey))
           .ToLocal(&filter) ||
      !object->Get(context, platform::binding::StringToV8(isolate, kTraceOptionsKey))
           .ToLocal(&options)) {
    return false;
  }
  // Both must be strings. With a filter string but no options, the whole object is read as a
  // dictionary instead.
  if (filter->IsString() && options->IsString()) {
    std::string filter_text;
    std::string options_text;
    platform::binding::ConvertFromV8(isolate, filter, &filter_text);
    platform::binding::ConvertFromV8(isolate, options, &options_text);
    *config = TraceConfig::FromStrings(filter_text, options_text);
    return true;
  }
  base::Value::Dict dict;
  if (!platform::binding::ConvertFromV8(isolate, value, &dict)) return false;
  *config = TraceConfig::FromDict(dict);
  return true;
}

v8::Local<v8::Promise> StartRecording(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value;
  TraceConfig config;
  // Catches what ReadTraceConfig may throw, so that a getter's exception is not replaced by the
  // general argument error.
  v8::TryCatch try_catch(isolate);
  if (!args->TakeNext(&value) || !ReadTraceConfig(isolate, value, &config)) {
    // A getter that threw: its exception goes on to script as it is.
    if (try_catch.HasCaught()) {
      try_catch.ReThrow();
      return {};
    }
    // This error is raised inside the scope of try_catch, which catches it as well. Without the
    // rethrow it would be dropped when the scope ends, and script would see no error.
    args->ThrowError();
    try_catch.ReThrow();
    return {};
  }
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // Shared, so that this frame and the callback both hold the promise, which resolves when the
  // coordinator reports the start.
  auto shared = std::make_shared<PendingPromise>(std::move(promise));
  const bool accepted = TraceCoordinator::Get()->StartTracing(
      config, base::BindOnce([](std::shared_ptr<PendingPromise> promise) { promise->Resolve(); },
                             shared));
  // On refusal this first handle never reaches script; a second promise, resolved at once, is
  // returned in its place.
  if (accepted) return handle;
  // A recording runs already: it goes on as it was.
  PendingPromise resolved(isolate);
  v8::Local<v8::Promise> done = resolved.GetPromise();
  resolved.Resolve();
  return done;
}

// Reached directly from StopRecording or as the reply to the worker task. The recording is checked
// here and not at the script call, because it may have ended while the temporary file was being
// made. That check comes first, so with neither a recording nor a file the error is the one for no
// recording.
void StopIntoPath(PendingPromise promise, std::optional<base::FilePath> path) {
  TraceCoordinator* coordinator = TraceCoordinator::Get();
  if (!coordinator->IsTracing()) {
    promise.RejectWithErrorMessage(kTraceNotRecordingError);
    return;
  }
  if (!path) {
    promise.RejectWithErrorMessage(kTraceNoFileError);
    return;
  }
  // The callback takes a share and this frame keeps one, so the promise can still be rejected
  // below if the coordinator refuses to stop.
  auto shared = std::make_shared<PendingPromise>(std::move(promise));
  // The path is both the target and a value bound to the callback, so that a successful stop
  // resolves with the place the trace was written to.
  const bool accepted = coordinator->StopTracing(
      *path, base::BindOnce(
                 [](std::shared_ptr<PendingPromise> promise, base::FilePath path, bool written) {
                   if (promise->IsEmpty()) return;
                   if (written)
                     promise->ResolveWithConverted(path);
                   else
                     promise->RejectWithErrorMessage(kTraceStopFailedError);
                 },
                 shared, *path));
  if (!accepted) shared->RejectWithErrorMessage(kTraceStopFailedError);
}

// The path is optional: no argument, an empty string or a number such as 5 all lead to a temporary
// file, whose path script learns from the resolved promise.
v8::Local<v8::Promise> StopRecording(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  v8::Local<v8::Value> value = args->PeekNext();
  std::string text;
  // The empty-handle test must come first, as calling IsString on an empty handle is invalid.
  if (!value.IsEmpty() && value->IsString() &&
      platform::binding::ConvertFromV8(isolate, value, &text) && !text.empty()) {
    StopIntoPath(std::move(promise), base::FilePath(text));
    return handle;
  }
  // Creating a file can block, so it is done off this thread. The promise is bound to the reply
  // and not to the task, so the worker never touches a script handle; the task's result becomes
  // the path argument of StopIntoPath.
  base::ThreadPool::Get()->PostTaskAndReplyWithResult(
      base::BindOnce([]() -> std::optional<base::FilePath> {
        base::FilePath path;
        // An empty result is not an error yet: StopIntoPath turns it into a rejection if a
        // recording is still running.
        if (!base::CreateTemporaryFile(&path)) return std::nullopt;
        return path;
      }),
      base::BindOnce(&StopIntoPath, std::move(promise)));
  return handle;
}

v8::Local<v8::Promise> GetTraceBufferUsage(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  TraceCoordinator::Get()->GetBufferUsage(base::BindOnce(
      [](PendingPromise promise, float percent_full, uint32_t events) {
        if (promise.IsEmpty()) return;
        v8::Isolate* isolate = promise.isolate();
        // The callback may run with no script on the stack, so it sets up what V8 needs itself.
        // The lock comes first, then a handle scope to hold the context's handle, then the context
        // in which the object is made.
        IsolateLockScope lock(isolate);
        v8::HandleScope handle_scope(isolate);
        v8::Local<v8::Context> context = promise.GetContext();
        v8::Context::Scope context_scope(context);
        v8::Local<v8::Object> usage = v8::Object::New(isolate);
        // The count is made from an unsigned value, so 3000000000 stays positive instead of
        // wrapping below zero.
        if (usage
                ->Set(context, platform::binding::StringToV8(isolate, kBufferPercentageKey),
                      v8::Number::New(isolate, percent_full))
                .IsNothing() ||
            usage
                ->Set(context, platform::binding::StringToV8(isolate, kBufferEventCountKey),
                      v8::Integer::NewFromUnsigned(isolate, events))
                .IsNothing()) {
          return;
        }
        promise.ResolveWithConverted(v8::Local<v8::Value>(usage));
      },
      std::move(promise)));
  return handle;
}

void InitTracingModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                       v8::Local<v8::Context>, void*) {
  SetModuleFunction(exports, kGetCategoriesFunction, &GetCategories);
  SetModuleFunction(exports, kStartRecordingFunction, &StartRecording);
  SetModuleFunction(exports, kStopRecordingFunction, &StopRecording);
  SetModuleFunction(exports, kGetTraceBufferUsageFunction, &GetTraceBufferUsage);
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterTracingModule, kTracingModule, InitTracingModule)

}  // namespace brivanel
