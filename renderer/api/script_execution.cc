/*
 * Runs script text in a frame's main or isolated worlds and answers with a promise, calling an
 * optional callback before settling it. Both run functions parse their arguments, build the
 * execution parameters and pass them to Execute, which ties a request object to the frame's
 * completion callback. The completion picks the result, copies it when it is an object of another
 * context, and reports success or failure. Badly typed leading arguments raise at once, whereas a
 * gone frame or a refused world id goes to the callback and the promise. Setting up an isolated
 * world runs no code in it and reports by raising only.
 */
#include "renderer/api/script_execution.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/bindings/exception_raiser.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_function.h"
#include "common/bindings/script_scopes.h"
#include "platform/base/strings.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/names.h"
#include "renderer/world_bridge.h"

namespace brivanel {

namespace content = platform::content;
using platform::binding::ScriptArguments;

namespace {

// When set, replaces the world bridge for every copy CopyAcrossWorlds makes; null means the bridge
// is used.
CrossWorldCopier g_copier = nullptr;

using platform::binding::StringToSymbol;

// The Error belongs to the context entered at the time of the call, so callers enter the one whose
// script should receive it.
v8::Local<v8::Value> ErrorOf(v8::Isolate* isolate, std::string_view text) {
  return v8::Exception::Error(platform::binding::StringToV8(isolate, text).As<v8::String>());
}

// The optional trailing arguments: each is taken only when the next
// argument has its type, otherwise it stays for the next one.
struct Optionals {
  bool user_gesture = false;
  // Empty when no mode was given, which leaves the timing at its default.
  std::optional<std::string> mode;
  SharedScriptFunction callback;
};

// Reads gesture, mode and callback in that fixed order. With (true, fn) the gesture is true, the
// mode stays empty and fn is the callback. With (fn, true) fn is taken and the true is never read.
// When with_mode is false a string is not skipped, so a callback after it is not found.
Optionals PeekOptionals(ScriptArguments* args, bool with_mode) {
  Optionals out;
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> next = args->PeekNext();
  if (!next.IsEmpty() && next->IsBoolean()) {
    out.user_gesture = next->IsTrue();
    args->TakeNext(&next);
    next = args->PeekNext();
  }
  if (with_mode && !next.IsEmpty() && next->IsString()) {
    out.mode = *v8::String::Utf8Value(isolate, next);
    args->TakeNext(&next);
    next = args->PeekNext();
  }
  if (!next.IsEmpty() && next->IsFunction()) {
    out.callback = SharedScriptFunction(isolate, next);
    args->TakeNext(&next);
  }
  return out;
}

// Calls the caller's callback with (result, error): itself as receiver, in
// its own creation context, under that context's microtask scope.
void RunCallback(v8::Isolate* isolate, const SharedScriptFunction& callback,
                 v8::Local<v8::Value> result, v8::Local<v8::Value> error) {
  // No callback was given, or it can no longer be called; the caller goes on to settle the promise
  // either way.
  if (!callback.IsAlive()) return;
  v8::HandleScope handle_scope(isolate);
  // Held as a local handle for the whole call, since the function also serves as its own receiver.
  v8::Local<v8::Function> function = callback.NewHandle(isolate);
  v8::Local<v8::Context> creation;
  if (!function->GetCreationContext().ToLocal(&creation)) return;
  MicrotaskScope microtasks(isolate, creation->GetMicrotaskQueue(), false,
                            v8::MicrotasksScope::kRunMicrotasks);
  v8::Context::Scope context_scope(creation);
  v8::Local<v8::Value> argv[] = {result, error};
  // What the callback throws is its own affair: the promise settles still.
  v8::TryCatch try_catch(isolate);
  (void)function->Call(creation, function, 2, argv);
}

// One execution call: the promise to settle, the callback to call first.
class ScriptExecutionRequest {
 public:
  ScriptExecutionRequest(PendingPromise promise, SharedScriptFunction callback)
      : promise_(std::move(promise)), callback_(std::move(callback)) {}

  // Tells the callback (undefined, Error) and then rejects the promise. The promise is given the
  // text, not the Error object the callback saw.
  void Fail(std::string_view text) {
    v8::Isolate* isolate = promise_.isolate();
    if (!isolate) return;
    v8::HandleScope handle_scope(isolate);
    {
      v8::Local<v8::Context> context = promise_.GetContext();
      // The Error needs an entered context to be made in. The scope is optional because the
      // promise's context may be gone, and the block closes it before the promise is rejected.
      std::optional<v8::Context::Scope> scope;
      if (!context.IsEmpty()) scope.emplace(context);
      RunCallback(isolate, callback_, v8::Undefined(isolate), ErrorOf(isolate, text));
    }
    promise_.RejectWithErrorMessage(text);
  }

  // Tells the callback (value, undefined) and then resolves. The caller must have a HandleScope
  // open and pass a value that already belongs to the promise's context or to none.
  void Succeed(v8::Local<v8::Value> value) {
    v8::Isolate* isolate = promise_.isolate();
    v8::Local<v8::Context> context = promise_.GetContext();
    v8::Context::Scope scope(context);
    RunCallback(isolate, callback_, value, v8::Undefined(isolate));
    ResolvePromiseWithValue(promise_, value);
  }

  // Receives the frame's results and settles from the first one alone. An empty list means nothing
  // was produced, and an empty first handle means the script failed; each has its own error text.
  void Completed(const std::vector<v8::Local<v8::Value>>& values) {
    if (promise_.IsEmpty()) return;
    v8::Isolate* isolate = promise_.isolate();
    v8::HandleScope handle_scope(isolate);
    // The completion may come from a task of its own (a posted run, an
    // awaited promise, a document that went): what the settling queues
    // runs when it is done, not at some later entry.
    content::ScriptEntryScope entry(isolate);
    if (values.empty()) return Fail(kScriptNoResultError);
    v8::Local<v8::Value> value = values.front();
    if (value.IsEmpty()) return Fail(kScriptFailedError);
    v8::Local<v8::Context> destination = promise_.GetContext();
    // Primitives belong to no context and can be handed over as they are; only objects may need
    // copying.
    if (value->IsObject()) {
      v8::Local<v8::Context> source;
      const bool has_source = value.As<v8::Object>()->GetCreationContext().ToLocal(&source);
      // True when exactly one of the two contexts is missing, or when both exist and differ. For a
      // main-world run requested from an isolated world, an object result has the main context as
      // source and the isolated one as destination, so it is copied. A run in the caller's own
      // context skips this and keeps the object's identity.
      if (has_source != !destination.IsEmpty() || (has_source && source != destination)) {
        // The text used when a context is missing or the copy fails silently; a copy that throws
        // an exception with a string message replaces it.
        std::string failure(kScriptResultCopyError);
        v8::Local<v8::Value> copy;
        if (has_source && !destination.IsEmpty()) {
          v8::TryCatch try_catch(isolate);
          const bool copied = CopyAcrossWorlds(source, destination, value).ToLocal(&copy);
          // An exception voids the copy even if a value came back. The TryCatch keeps it from
          // escaping, and its message becomes the rejection's text.
          if (try_catch.HasCaught()) {
            copy.Clear();
            // The exception's own message, as script would read it.
            v8::Local<v8::Value> exception = try_catch.Exception();
            v8::Local<v8::Value> message;
            v8::Local<v8::Context> where;
            if (exception->IsObject() &&
                exception.As<v8::Object>()->GetCreationContext().ToLocal(&where) &&
                exception.As<v8::Object>()
                    ->Get(where, StringToSymbol(isolate, "message"))
                    .ToLocal(&message) &&
                message->IsString()) {
              failure = *v8::String::Utf8Value(isolate, message);
            }
          } else if (!copied) {
            copy.Clear();
          }
        }
        if (copy.IsEmpty()) return Fail(failure);
        return Succeed(copy);
      }
    }
    Succeed(value);
  }

 private:
  PendingPromise promise_;
  SharedScriptFunction callback_;
};

void Execute(content::RenderFrame* frame, content::ScriptExecutionParams params,
             PendingPromise promise, SharedScriptFunction callback) {
  // The completion callback owns the request, so the promise and callback live as long as the
  // frame holds it. `frame` must not be null; both callers refuse a missing one first.
  auto request = std::make_unique<ScriptExecutionRequest>(std::move(promise), std::move(callback));
  frame->GetWebFrame()->RequestExecuteScript(
      std::move(params),
      platform::base::BindOnce(
          [](std::unique_ptr<ScriptExecutionRequest> request,
             const std::vector<v8::Local<v8::Value>>& values) { request->Completed(values); },
          std::move(request)));
}

// The frame is gone or the id refused: the callback (if any) hears it
// first, then the promise is rejected; nothing runs.
v8::Local<v8::Promise> Refuse(PendingPromise promise, const SharedScriptFunction& callback,
                              std::string_view text) {
  // Taken before the promise is moved into the temporary request, which is destroyed once Fail
  // returns.
  v8::Local<v8::Promise> handle = promise.GetPromise();
  ScriptExecutionRequest(std::move(promise), callback).Fail(text);
  return handle;
}

}  // namespace

void SetCrossWorldCopier(CrossWorldCopier copier) { g_copier = copier; }

// An empty result means the copy failed, possibly with an exception pending, so callers have to
// check for both, as Completed does.
v8::MaybeLocal<v8::Value> CopyAcrossWorlds(v8::Local<v8::Context> source,
                                           v8::Local<v8::Context> destination,
                                           v8::Local<v8::Value> value) {
  if (g_copier) return g_copier(source, destination, value);
  // A fresh pass of the world bridge: accessors read once, errors raised
  // in the source context.
  WorldBridgeObjectCache cache(source->GetIsolate());
  return BridgeValueToContext(source, destination, value, source->Global(), &cache,
                              /*dynamic_properties=*/false, /*recursion_depth=*/0,
                              BridgeErrorSide::kSource);
}

v8::Local<v8::Promise> RunScriptInMainWorld(content::RenderFrame* frame, ScriptArguments* args,
                                            std::string_view frame_gone_text) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> code;
  // There is no conversion to string: a number or an object is refused by raising, before any
  // promise exists.
  if (!args->TakeNext(&code) || !code->IsString()) {
    args->ThrowError();
    return {};
  }
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  // Read before the frame is tested, because a refusal has to reach the callback too.
  Optionals optionals = PeekOptionals(args, /*with_mode=*/false);
  if (!frame) return Refuse(std::move(promise), optionals.callback, frame_gone_text);

  content::ScriptExecutionParams params;
  params.world_id = content::kMainWorldId;
  std::u16string text;
  platform::binding::ConvertFromV8(isolate, code, &text);
  params.sources.push_back({std::move(text), {}});
  params.user_activation = optionals.user_gesture;
  // If the script yields a promise, the run completes with that promise's outcome rather than with
  // the promise itself.
  params.promise_result = content::ScriptExecutionParams::PromiseResult::kAwait;
  Execute(frame, std::move(params), std::move(promise), std::move(optionals.callback));
  return handle;
}

v8::Local<v8::Promise> RunScriptsInIsolatedWorld(content::RenderFrame* frame,
                                                 ScriptArguments* args,
                                                 std::string_view frame_gone_text) {
  v8::Isolate* isolate = args->isolate();
  int32_t world_id = 0;
  if (!args->GetNext(&world_id)) {
    args->ThrowError();
    return {};
  }
  v8::Local<v8::Value> scripts;
  if (!args->TakeNext(&scripts) || !scripts->IsArray()) {
    args->ThrowError();
    return {};
  }
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> entries = scripts.As<v8::Array>();
  std::vector<v8::Local<v8::Object>> objects;
  // The list is checked in full before the promise is made, so an entry that is not an object
  // raises instead of rejecting. The entries' own properties are not read yet, and a refused call
  // never runs their getters.
  for (uint32_t i = 0; i < entries->Length(); ++i) {
    v8::Local<v8::Value> entry;
    if (!entries->Get(context, i).ToLocal(&entry)) return {};
    if (!entry->IsObject()) {
      args->ThrowError();
      return {};
    }
    objects.push_back(entry.As<v8::Object>());
  }

  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  Optionals optionals = PeekOptionals(args, /*with_mode=*/true);
  if (!frame) return Refuse(std::move(promise), optionals.callback, frame_gone_text);
  // Ids the frame does not take as worlds never reach it.
  if (world_id != content::kMainWorldId && !content::IsIsolatedWorldId(world_id))
    return Refuse(std::move(promise), optionals.callback, kBadWorldIdError);

  content::ScriptExecutionParams params;
  params.world_id = world_id;
  params.user_activation = optionals.user_gesture;
  params.promise_result = content::ScriptExecutionParams::PromiseResult::kAwait;
  // A missing or unrecognised mode matches neither branch and keeps the default timing without an
  // error. The plain asynchronous mode differs from the first only in not setting wait_for_load.
  if (optionals.mode == kExecutionModeAsyncHoldingLoad) {
    params.timing = content::ScriptExecutionParams::Timing::kAsynchronous;
    params.wait_for_load = true;
  } else if (optionals.mode == kExecutionModeAsync) {
    params.timing = content::ScriptExecutionParams::Timing::kAsynchronous;
  }
  for (v8::Local<v8::Object> entry : objects) {
    v8::Local<v8::Value> url, code;
    // For each entry the url is read before the code, and either read may run a getter belonging
    // to the caller.
    if (!entry->Get(context, StringToSymbol(isolate, kScriptEntryUrlKey)).ToLocal(&url) ||
        !entry->Get(context, StringToSymbol(isolate, kScriptEntryCodeKey)).ToLocal(&code)) {
      return {};  // a getter threw: that exception is what script sees
    }
    // One entry without string code refuses the whole call. Nothing has run by then, since the
    // sources go to the frame together after the loop.
    if (!code->IsString())
      return Refuse(std::move(promise), optionals.callback, kScriptEntryNoCodeError);
    content::WebScriptSource source;
    platform::binding::ConvertFromV8(isolate, code, &source.code);
    // A url that is not a string is ignored, and the source keeps its default one.
    if (url->IsString()) source.url = platform::base::Url(*v8::String::Utf8Value(isolate, url));
    params.sources.push_back(std::move(source));
  }
  Execute(frame, std::move(params), std::move(promise), std::move(optionals.callback));
  return handle;
}

void ConfigureIsolatedWorld(content::RenderFrame* frame, ScriptArguments* args,
                            std::string_view frame_gone_text) {
  v8::Isolate* isolate = args->isolate();
  int32_t world_id = 0;
  v8::Local<v8::Value> info;
  if (!args->GetNext(&world_id)) {
    args->ThrowError();
    return;
  }
  if (!args->TakeNext(&info) || !info->IsObject()) {
    args->ThrowError();
    return;
  }
  ExceptionRaiser raiser(isolate);
  // A gone frame's world is left alone: none of the information's getters
  // runs.
  if (!frame) return raiser.ThrowError(frame_gone_text);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // False only when reading the property threw, leaving that exception pending. A missing or
  // non-string value is not an error: the field just stays empty.
  auto read = [&](std::string_view key, std::string* out) {
    v8::Local<v8::Value> value;
    if (!info.As<v8::Object>()->Get(context, StringToSymbol(isolate, key)).ToLocal(&value)) return false;
    if (value->IsString()) *out = *v8::String::Utf8Value(isolate, value);
    return true;
  };
  content::IsolatedWorldInfo world;
  // Reads origin, policy and name in that order and stops at the first that throws, so the frame
  // is not given half-read information.
  if (!read(kWorldInfoOriginKey, &world.security_origin) ||
      !read(kWorldInfoCspKey, &world.content_security_policy) ||
      !read(kWorldInfoNameKey, &world.human_readable_name)) {
    return;
  }
  // Tested after the reads, so the getters run even for an id that is then refused. Unlike
  // RunScriptsInIsolatedWorld, this makes no exception for the main world's id.
  if (!content::IsIsolatedWorldId(world_id)) return raiser.ThrowError(kBadWorldIdError);
  // A policy needs an origin: a policy with an empty origin raises, while an origin alone, a name
  // alone or no information at all is accepted.
  if (!world.content_security_policy.empty() && world.security_origin.empty())
    return raiser.ThrowError(kWorldPolicyWithoutOriginError);
  frame->GetWebFrame()->SetIsolatedWorldInfo(world_id, std::move(world));
}

}  // namespace brivanel
