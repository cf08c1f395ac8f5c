/*
 * Turns each script call into one request to the cookie store and one promise, which waits in a
 * shared slot. The store's answer and a closed-pipe guard both reach into that slot, and whichever
 * comes first takes the promise out, so it is settled once. Arguments of the wrong type throw
 * before a promise exists; later failures reject it. In the other direction, the constructor
 * subscribes to the session's change fanout, and each change becomes a script event if the wrapper
 * has a listener for it.
 */
#include "browser/api/cookies/cookies.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <v8.h>

#include "browser/net/closed_pipe_guard.h"
#include "browser/names.h"
#include "browser/net/cookie_store_connection.h"
#include "browser/session_context.h"
#include "common/bindings/call_script.h"
#include "common/bindings/cookie_converter.h"
#include "common/bindings/cookie_names.h"
#include "common/bindings/isolate_host.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/script_scopes.h"
#include "common/bindings/value_converter.h"
#include "platform/binding/converter.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace net = platform::net;

binding::WrapperInfo Cookies::kWrapperInfo{kCookiesTypeName.data()};

namespace {

void RefuseConstruction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetIsolate()->ThrowException(v8::Exception::TypeError(
      binding::StringToV8(info.GetIsolate(), kCookiesConstructionError)));
}

// A promise owed by the store: settled by its answer, or rejected with the
// closed pipe's text when the store's connection goes first.
struct PromiseSlot {
  explicit PromiseSlot(PendingPromise promise) : promise(std::move(promise)) {}
  std::optional<PendingPromise> promise;
  // A moved-from optional still counts as holding a value, so the reset is what makes a second
  // Take return nothing. Every path that settles the promise goes through here.
  std::optional<PendingPromise> Take() {
    std::optional<PendingPromise> taken = std::move(promise);
    promise.reset();
    return taken;
  }
};
using Slot = std::shared_ptr<PromiseSlot>;

// The closure keeps its own reference to the slot, so it works after the script call has returned.
// If the answer took the promise first, Take returns nothing and the closure has no effect.
ClosedPipeGuard RejectWhenClosed(Slot slot) {
  return ClosedPipeGuard(base::BindOnce(
      [](Slot slot) {
        if (std::optional<PendingPromise> promise = slot->Take())
          promise->RejectWithErrorMessage(net::ErrorToString(net::ERR_FAILED));
      },
      slot));
}

// Resolves with undefined once the store answers.
base::OnceClosure ResolveWhenDone(Slot slot) {
  // The guard is bound into the answer callback itself, so it lives as long as the answer is
  // awaited and goes away with a callback that is dropped without running.
  return base::BindOnce(
      [](Slot slot, ClosedPipeGuard guard) {
        // Disarmed before the promise is taken: the guard ends with this callback, and an answered
        // request is not a closed pipe.
        guard.Disarm();
        if (std::optional<PendingPromise> promise = slot->Take())
          PendingPromise::ResolveOnUiThread(std::move(*promise));
      },
      slot, RejectWhenClosed(slot));
}

// Converting the list creates V8 handles, and the answer can arrive with no script running, so a
// handle scope and the promise's own context are entered first. Without an isolate nothing can be
// converted, and the promise is left as it is.
void ResolveWithCookieList(PendingPromise promise, const std::vector<CookieFields>& cookies) {
  v8::Isolate* isolate = promise.isolate();
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = promise.GetContext();
  v8::Context::Scope context_scope(context);
  promise.ResolveWithConverted(v8::Local<v8::Value>(CookieListToArray(isolate, cookies)));
}

}  // namespace

// The null check has to come before construction, because the constructor dereferences the context
// at once.
v8::MaybeLocal<v8::Object> Cookies::Create(v8::Isolate* isolate, SessionContext* context) {
  if (!context) return {};
  return (new Cookies(context))->GetWrapper(isolate);
}

// The callback holds a bare pointer to this object, so the subscription must not outlive it; the
// destructor cancels it for that reason. With no fanout the methods still work, but no change
// events arrive.
Cookies::Cookies(SessionContext* context) : context_(context) {
  if (CookieChangeFanout* fanout = context->cookie_change_fanout()) {
    subscription_ = fanout->Subscribe(base::BindRepeating(
        [](Cookies* self, const CookieChange& change) { self->OnCookieChanged(change); },
        base::Unretained(this)));
  }
}

Cookies::~Cookies() {
  context_ = nullptr;
  subscription_.Cancel();
}

const char* Cookies::GetTypeName() { return kCookiesTypeName.data(); }

Cookies::Builder Cookies::GetObjectTemplateBuilder(v8::Isolate* isolate) {
  v8::Local<v8::FunctionTemplate> templ =
      GetEventEmitterClassTemplate(isolate, &kWrapperInfo, kCookiesTypeName);
  templ->SetCallHandler(&RefuseConstruction);
  Builder builder(isolate, kCookiesTypeName.data(), templ);
  builder.SetMethod(kCookiesGetMethod, &Cookies::Query)
      .SetMethod(kCookiesRemoveMethod, &Cookies::DeleteByName)
      .SetMethod(kCookiesSetMethod, &Cookies::SetFromDetails)
      .SetMethod(kCookiesFlushMethod, &Cookies::FlushPending);
  return builder;
}

// The argument is only peeked at until it has passed the checks, so that the error raised for the
// next argument is about this one. Functions are objects to V8 and need their own test. The url
// narrows what the store is asked for, and the filter is applied to the list that comes back:
// {name: "sid"} asks with an empty url and leaves the selection to SelectByFilter.
v8::Local<v8::Promise> Cookies::Query(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> filter_value = args->PeekNext();
  if (filter_value.IsEmpty() || !filter_value->IsObject() || filter_value->IsFunction()) {
    ThrowErrorForNextArgument(args);
    return {};
  }
  args->TakeNext(&filter_value);
  v8::Local<v8::Object> filter_object = filter_value.As<v8::Object>();
  // A url that is there but no string would otherwise ask for every
  // site's cookies: refused.
  std::string url;
  // Reading the property can run a script getter. If that throws, the result is empty and the
  // method returns at once, leaving the getter's exception to reach the caller.
  v8::Local<v8::Value> url_value;
  if (!filter_object
           ->Get(isolate->GetCurrentContext(), binding::StringToV8(isolate, kCookieUrlKey))
           .ToLocal(&url_value))
    return {};
  // Only undefined counts as no url. {url: null} is not undefined and not a string, so it throws
  // like {url: 5}.
  if (!url_value->IsUndefined()) {
    if (!url_value->IsString()) {
      args->ThrowTypeError(kCookieFilterUrlError);
      return {};
    }
    binding::ConvertFromV8(isolate, url_value, &url);
  }
  base::Value::Dict filter;
  // A failed conversion may have filled in some keys; replacing the dictionary drops them, so a
  // filter applies whole or not at all.
  if (!V8ToBaseDictionary(isolate, filter_value, &filter)) filter = base::Value::Dict();
  PendingPromise promise(isolate);
  // The handle must be taken now: the next step moves the promise into the slot, and the local
  // object is spent.
  v8::Local<v8::Promise> result = promise.GetPromise();
  Slot slot = std::make_shared<PromiseSlot>(std::move(promise));
  cookie_store::GetCookies(
      context_, url,
      base::BindOnce(
          [](Slot slot, ClosedPipeGuard guard, base::Value::Dict filter,
             std::vector<CookieFields> cookies) {
            guard.Disarm();
            if (std::optional<PendingPromise> promise = slot->Take())
              ResolveWithCookieList(std::move(*promise), SelectByFilter(filter, std::move(cookies)));
          },
          slot, RejectWhenClosed(slot), std::move(filter)));
  return result;
}

// Takes the url, then the name. Each must already be a string, so a number such as 5 raises the
// argument error. The store's answer carries no value here, so a resolved promise does not tell
// whether a cookie matched.
v8::Local<v8::Promise> Cookies::DeleteByName(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  std::string url, name;
  v8::Local<v8::Value> value = args->PeekNext();
  if (value.IsEmpty() || !value->IsString() || !args->GetNext(&url)) {
    ThrowErrorForNextArgument(args);
    return {};
  }
  value = args->PeekNext();
  if (value.IsEmpty() || !value->IsString() || !args->GetNext(&name)) {
    ThrowErrorForNextArgument(args);
    return {};
  }
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  Slot slot = std::make_shared<PromiseSlot>(std::move(promise));
  cookie_store::DeleteCookies(context_, base::Url(url), name, ResolveWhenDone(slot));
  return result;
}

v8::Local<v8::Promise> Cookies::SetFromDetails(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  v8::Local<v8::Value> value = args->PeekNext();
  base::Value::Dict details;
  // Only the keys a cookie is made from are read: a burst of sets would
  // otherwise convert every key of every object.
  if (value.IsEmpty() || !value->IsObject() || value->IsFunction() ||
      !V8ToBaseDictionaryKeys(isolate, value.As<v8::Object>(), kCookieDetailsKeys, &details)) {
    ThrowErrorForNextArgument(args);
    return {};
  }
  args->TakeNext(&value);
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  CookieDetails read;
  std::string error;
  // From here on failures reject instead of throwing: the argument had the right type, but its
  // values do not make a cookie. Nothing has been sent yet, so the promise needs no slot.
  if (!ReadCookieDetails(details, &read, &error)) {
    promise.RejectWithErrorMessage(error);
    return result;
  }
  Slot slot = std::make_shared<PromiseSlot>(std::move(promise));
  const bool sent = cookie_store::SetCookie(
      context_, read,
      base::BindOnce(
          [](Slot slot, ClosedPipeGuard guard, CookieStatusText status) {
            guard.Disarm();
            std::optional<PendingPromise> promise = slot->Take();
            if (!promise) return;
            // Zero reasons means that the store took the cookie. Any other value rejects with a
            // text built from the whole status.
            if (status.reasons == 0)
              PendingPromise::ResolveOnUiThread(std::move(*promise));
            else
              promise->RejectWithErrorMessage(CookieFailureMessage(status));
          },
          slot, RejectWhenClosed(slot)),
      &error);
  // A request that was not sent is refused here with the error SetCookie filled in, unless the
  // slot has been emptied already.
  if (!sent) {
    if (std::optional<PendingPromise> refused = slot->Take())
      refused->RejectWithErrorMessage(error);
  }
  return result;
}

v8::Local<v8::Promise> Cookies::FlushPending(v8::Isolate* isolate) {
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> result = promise.GetPromise();
  Slot slot = std::make_shared<PromiseSlot>(std::move(promise));
  cookie_store::FlushStore(context_, ResolveWhenDone(slot));
  return result;
}

// Called from the fanout and not from script, so it sets up its own handle scope and enters the
// context the wrapper was created in, where the event's objects are then made. A change is dropped
// when the isolate, wrapper or context is missing.
void Cookies::OnCookieChanged(const CookieChange& change) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  if (!isolate) return;
  v8::HandleScope scope(isolate);
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  v8::Local<v8::Context> context;
  if (!wrapper->GetCreationContext().ToLocal(&context)) return;
  v8::Context::Scope context_scope(context);
  // Nobody listens: no record is made (a burst of sets brings thousands of
  // changes). Asked for each change, so that a listener added between two
  // of them hears every later one.
  if (!HasScriptListeners(isolate, wrapper, kCookieChangedEvent)) return;
  // Cause 0 is the one that leaves a cookie in place: 0 gives removed = false, 1 or any other
  // value gives true.
  const bool removed = change.cause != 0;
  const std::string cause(CookieChangeCauseToText(change.cause));
  v8::Local<v8::Object> cookie = CookieToDictionary(isolate, change.cookie);
  Emit(kCookieChangedEvent, cookie, cause, removed);
}

}  // namespace brivanel
