/*
 * Passes JavaScript values between contexts and shows a page's engine objects to an isolated world
 * through proxies. BridgeValueToContext is the centre: primitives go as they are, functions become
 * proxy functions, promises are relayed, arrays and plain objects are copied member by member,
 * engine objects become membrane proxies and the rest is structured-cloned. Proxy functions and
 * the proxies' traps use the same pass for arguments and results. The links between the two sides
 * are private properties on objects and globals. InstallWorldMembraneGlobals fills a world's
 * global with these proxies and belongs before page script, since it copies the page's console as
 * it finds it.
 */
#include "renderer/world_bridge.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "common/bindings/clone_serializer.h"
#include "common/bindings/names.h"
#include "platform/content/names.h"
#include "platform/content/trace_event.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/content/renderer/document_engine_interfaces.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/ipc/cloneable_message.h"
#include "platform/binding/converter.h"
#include "renderer/names.h"

namespace brivanel {
namespace {

namespace content = platform::content;

// Limit on the recursion depth of a pass. An array adds 1 for each level, a plain object 2 (one on
// entering CopyObjectAcrossContexts, one for the property), so a value inside 1000 nested arrays
// or 500 nested plain objects is passed at depth 1000 and throws.
constexpr int32_t kMaxDepth = 1000;

// The membrane's own private keys: the engine object behind a proxy's
// target, a world's number, a world's trap handler, and the pending
// destination promises of a world.
constexpr std::string_view kMembraneObjectKey = "brivanel:membrane:object";
// On a proxy's target: the object holding what the world's script set on the proxy.
constexpr std::string_view kMembraneExpandosKey = "brivanel:membrane:expandos";
constexpr std::string_view kMembraneWorldIdKey = "brivanel:membrane:world-id";
constexpr std::string_view kMembraneHandlerKey = "brivanel:membrane:handler";
// Completed with a world's number and stored on the engine object, so that one object can have a
// separate proxy in each of several worlds.
constexpr std::string_view kMembraneProxyKeyPrefix = "brivanel:membrane:proxy:";
// A mark on the world's global that its console was dealt with; its presence is what counts.
constexpr std::string_view kWorldConsoleKey = "brivanel:membrane:console";
// On the world's global: its proxy of the page's window, which WorldWindowGet and WorldWindowSet
// go through.
constexpr std::string_view kWorldWindowKey = "brivanel:membrane:window";
constexpr std::string_view kPendingPromisesKey = "brivanel:world-bridge:pending-promises";

using platform::binding::StringToV8;

// Private keys are looked up on every pass and call; the fixed ones are
// kept per isolate, by text.
v8::Local<v8::Private> PrivateKey(v8::Isolate* isolate, std::string_view text) {
  // The map is allocated once and not freed, so no destructor runs on it at exit. An Eternal
  // handle lasts as long as its isolate, which suits a small fixed set of texts but not keys that
  // grow in number with the worlds.
  static auto* keys =
      new std::map<std::pair<v8::Isolate*, std::string>, v8::Eternal<v8::Private>, std::less<>>();
  auto [it, added] = keys->try_emplace({isolate, std::string(text)});
  if (added) it->second.Set(isolate, v8::Private::ForApi(isolate, StringToV8(isolate, text)));
  return it->second.Get(isolate);
}

// Keys made at run time (one per world) are not kept.
v8::Local<v8::Private> DynamicPrivateKey(v8::Isolate* isolate, const std::string& text) {
  // ForApi gives the same private symbol for the same text in an isolate, so a key rebuilt from
  // its text still finds what was stored under it earlier.
  return v8::Private::ForApi(isolate, StringToV8(isolate, text));
}

// The string `message` of a thrown object, read without letting a
// throwing getter escape; empty when there is none.
v8::MaybeLocal<v8::String> ThrownMessage(v8::Local<v8::Context> context, v8::Local<v8::Value> thrown) {
  if (!thrown->IsObject()) return {};
  v8::Isolate* isolate = context->GetIsolate();
  // Reading `message` may run a getter. What it throws ends in this scope and the caller sees an
  // empty result, as for a thrown primitive or a message that is not a string.
  v8::TryCatch inner(isolate);
  v8::Local<v8::Value> message;
  if (!thrown.As<v8::Object>()->Get(context, StringToV8(isolate, "message")).ToLocal(&message) ||
      !message->IsString())
    return {};
  return message.As<v8::String>();
}

// The context is entered first so that the Error gets that world's own prototype, and `instanceof
// Error` holds for the script that catches it.
void ThrowError(v8::Local<v8::Context> context, v8::Local<v8::String> text) {
  v8::Context::Scope scope(context);
  context->GetIsolate()->ThrowException(v8::Exception::Error(text));
}

// A native error of `source` made anew in `destination` as structured clone
// makes it: its kind (by name), message and stack; nothing else of it
// passes. Empty when it cannot be read (a throwing getter).
v8::MaybeLocal<v8::Value> ErrorAcrossContexts(v8::Local<v8::Context> source,
                                              v8::Local<v8::Context> destination,
                                              v8::Local<v8::Value> error) {
  v8::Isolate* isolate = source->GetIsolate();
  platform::ipc::CloneableMessage message;
  {
    v8::Context::Scope scope(source);
    v8::TryCatch try_catch(isolate);
    if (!SerializeValue(isolate, error, &message)) {
      // A termination is no ordinary exception: it is passed on, or script that is being stopped
      // could carry on after this scope.
      if (try_catch.HasTerminated()) try_catch.ReThrow();
      return {};
    }
  }
  v8::Context::Scope scope(destination);
  v8::Local<v8::Value> copy;
  // Deserialising inside the destination gives the copy that world's prototypes. Anything but a
  // native error counts as a failure and leaves the fallback to the caller.
  if (!DeserializeValue(isolate, message).ToLocal(&copy) || !copy->IsNativeError()) return {};
  return copy;
}

// Raises in `to` what a call into `from` threw, as `to` is to see it: an
// error as its copy, else a plain Error with the thrown object's string
// message, else one with the bridge's thrown-value text. A termination met
// on the way goes on as it is.
void RethrowAcrossContexts(v8::Local<v8::Context> from, v8::Local<v8::Context> to,
                           v8::Local<v8::Value> thrown) {
  // For example, a thrown TypeError arrives as a TypeError with its message and stack, a thrown
  // {message: "no"} as an Error with the text "no", and a thrown string or number as an Error with
  // the fixed text, the thrown value itself left behind.
  v8::Isolate* isolate = from->GetIsolate();
  v8::Local<v8::Value> exception;
  {
    v8::TryCatch try_catch(isolate);
    if (!thrown->IsNativeError() || !ErrorAcrossContexts(from, to, thrown).ToLocal(&exception)) {
      v8::Local<v8::String> text;
      if (!ThrownMessage(from, thrown).ToLocal(&text))
        text = StringToV8(isolate, kBridgeThrownValueError);
      v8::Context::Scope scope(to);
      exception = v8::Exception::Error(text);
    }
    if (try_catch.HasTerminated()) {
      try_catch.ReThrow();
      return;
    }
  }
  // Thrown after the TryCatch above has closed; inside it the exception would be caught right here
  // and not reach the caller in `to`.
  v8::Context::Scope scope(to);
  isolate->ThrowException(exception);
}

// What is left once the special kinds are ruled out. A class instance counts as plain, and its
// copy has its own enumerable properties but not its class. Functions are not ruled out, so this
// has to be asked after the function case, as BridgeValueToContext does.
bool IsPlainObject(v8::Local<v8::Value> v) {
  return v->IsObject() && !v->IsDate() && !v->IsArgumentsObject() && !v->IsBigIntObject() &&
         !v->IsBooleanObject() && !v->IsNumberObject() && !v->IsStringObject() &&
         !v->IsSymbolObject() && !v->IsNativeError() && !v->IsRegExp() && !v->IsPromise() &&
         !v->IsMap() && !v->IsSet() && !v->IsMapIterator() && !v->IsSetIterator() &&
         !v->IsWeakMap() && !v->IsWeakSet() && !v->IsArrayBuffer() && !v->IsArrayBufferView() &&
         !v->IsArray() && !v->IsDataView() && !v->IsSharedArrayBuffer() &&
         !v->IsGeneratorObject() && !v->IsWasmModuleObject() && !v->IsWasmMemoryObject() &&
         !v->IsModuleNamespaceObject() && !v->IsProxy();
}

// ---- Proxy functions -------------------------------------------------------

void InvokeProxiedFunction(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Runs when script calls a proxy function. The data object carries the original function, its
  // receiver and the dynamic flag under private keys. Arguments are passed into the original's
  // world, the call is made there, and the result or the exception is passed back. When one of the
  // three is absent the call just returns undefined.
  BRIVANEL_TRACE_SPAN(platform::content::kWorldBridgeSpan.data());
  v8::Isolate* isolate = info.GetIsolate();
  if (!info.Data()->IsObject()) return;
  v8::Local<v8::Object> data = info.Data().As<v8::Object>();
  // The proxy function was created in the destination of its pass, so the current context during
  // the call is the world it was made for.
  v8::Local<v8::Context> calling = isolate->GetCurrentContext();
  v8::Local<v8::Value> dynamic, function, receiver;
  if (!GetBridgePrivateValue(calling, data, kBridgeDynamicPropertiesKey).ToLocal(&dynamic) ||
      !GetBridgePrivateValue(calling, data, kBridgeFunctionKey).ToLocal(&function) ||
      !GetBridgePrivateValue(calling, data, kBridgeReceiverKey).ToLocal(&receiver) ||
      !function->IsFunction())
    return;
  v8::Local<v8::Function> target_fn = function.As<v8::Function>();
  v8::Local<v8::Context> target;
  if (!target_fn->GetCreationContext().ToLocal(&target)) return;
  const bool dynamic_properties = dynamic->IsTrue();
  v8::Context::Scope target_scope(target);
  // One cache for the whole call: with a plain object o, f(o, o) reaches the original with one
  // copy given twice, not with two copies.
  WorldBridgeObjectCache cache(isolate);

  std::vector<v8::Local<v8::Value>> args;
  args.reserve(info.Length());
  for (int i = 0; i < info.Length(); ++i) {
    v8::Local<v8::Value> arg;
    // The calling world's global becomes the receiver of functions among the arguments. A failure
    // is thrown on the calling side, which is the source in this direction.
    if (!BridgeValueToContext(calling, target, info[i], calling->Global(), &cache,
                              dynamic_properties, 0, BridgeErrorSide::kSource)
             .ToLocal(&arg))
      return;
    args.push_back(arg);
  }

  v8::Local<v8::Value> result;
  v8::Local<v8::Value> thrown;
  {
    // Caught here so that the target world's exception object does not reach the caller directly;
    // it is rebuilt for the calling world further down.
    v8::TryCatch try_catch(isolate);
    v8::MaybeLocal<v8::Value> maybe =
        target_fn->Call(target, receiver, static_cast<int>(args.size()), args.data());
    if (try_catch.HasCaught()) {
      if (try_catch.HasTerminated()) {
        try_catch.ReThrow();
        return;
      }
      thrown = try_catch.Exception();
    } else if (!maybe.ToLocal(&result)) {
      return;
    }
  }
  // Raised once the catching scope is gone, so that the caller sees it.
  if (!thrown.IsEmpty()) {
    RethrowAcrossContexts(target, calling, thrown);
    return;
  }

  v8::Local<v8::Value> passed;
  v8::Local<v8::String> failure_text;
  {
    // A result that cannot be passed becomes a plain Error of the calling world: with the message
    // of what was thrown if that is a string, else with V8's text for it, else with the fixed
    // text.
    v8::TryCatch try_catch(isolate);
    bool ok = BridgeValueToContext(target, calling, result, target->Global(), &cache,
                                   dynamic_properties, 0, BridgeErrorSide::kDestination)
                  .ToLocal(&passed);
    if (try_catch.HasCaught()) {
      if (try_catch.HasTerminated()) {
        try_catch.ReThrow();
        return;
      }
      if (!ThrownMessage(calling, try_catch.Exception()).ToLocal(&failure_text)) {
        failure_text = !try_catch.Message().IsEmpty() ? try_catch.Message()->Get()
                                                      : StringToV8(isolate, kBridgeReturnValueError);
      }
    } else if (!ok) {
      return;
    }
  }
  if (!failure_text.IsEmpty()) {
    ThrowError(calling, failure_text);
    return;
  }
  info.GetReturnValue().Set(passed);
}

// ---- Promises --------------------------------------------------------------

// What a bridged promise's two handlers share. The contexts are held
// weakly: an unsettled source promise must not keep a gone destination
// document (or its own) alive. The destination's resolver lives in its own
// world, on its global, under `id`. The relay goes when it has settled,
// when both handler functions are collected, or with the isolate.
class PromiseRelay : public platform::binding::PerIsolateData::DisposeObserver {
 public:
  // Registers with the isolate's data, when there is any, so that the relay hears of the isolate's
  // end and lets its handles go in time.
  PromiseRelay(v8::Isolate* isolate, v8::Local<v8::Context> source,
               v8::Local<v8::Context> destination, int32_t id)
      : isolate_(isolate), source(isolate, source), destination(isolate, destination), id(id) {
    this->source.SetWeak();
    this->destination.SetWeak();
    data_ = platform::binding::PerIsolateData::From(isolate);
    if (data_) data_->AddDisposeObserver(this);
  }

  // Holds `fn` weakly; the relay goes once no handler is left.
  void Hold(v8::Local<v8::Function> fn) {
    // Two calls fit, one for each handler. V8 keeps the slot's address as the callback parameter,
    // so a slot must not move while its handle is weak; the fixed array inside the heap-allocated
    // relay sees to that.
    Slot& slot = slots_[held_++];
    slot.relay = this;
    slot.fn.Reset(isolate_, fn);
    slot.fn.SetWeak(&slot, &PromiseRelay::OnHandlerCollected, v8::WeakCallbackType::kParameter);
  }

  // After a settlement: nothing calls the handlers again.
  void Finish() { Destroy(); }

  v8::Global<v8::Context> source;
  v8::Global<v8::Context> destination;
  const int32_t id;
  bool done = false;

 private:
  struct Slot {
    PromiseRelay* relay = nullptr;
    v8::Global<v8::Function> fn;
  };

  // Private, so a relay can be neither a local variable nor deleted from outside: it ends through
  // Destroy or OnDisposed.
  ~PromiseRelay() override = default;

  // A weak callback has to reset its handle before it returns. alive_ starts at 2, so the
  // collection of one handler leaves 1 and the relay stays for the other; the second collection
  // brings it to 0 and frees the relay.
  static void OnHandlerCollected(const v8::WeakCallbackInfo<Slot>& info) {
    Slot* slot = info.GetParameter();
    slot->fn.Reset();
    PromiseRelay* relay = slot->relay;
    if (--relay->alive_ == 0) relay->Destroy();
  }

  // Unregisters before the delete, as the isolate's data would otherwise keep a pointer to a freed
  // relay. Nothing may touch the relay after this call.
  void Destroy() {
    for (Slot& slot : slots_) slot.fn.Reset();
    source.Reset();
    destination.Reset();
    if (data_) data_->RemoveDisposeObserver(this);
    delete this;
  }

  // PerIsolateData::DisposeObserver:
  void OnBeforeDispose(v8::Isolate*) override {
    // The handles are reset while the isolate still exists; the memory itself goes later, in
    // OnDisposed.
    for (Slot& slot : slots_) slot.fn.Reset();
    source.Reset();
    destination.Reset();
  }
  void OnDisposed() override { delete this; }

  v8::Isolate* const isolate_;
  platform::binding::PerIsolateData* data_ = nullptr;
  Slot slots_[2];
  int held_ = 0;
  int alive_ = 2;
};

int32_t g_next_promise_id = 1;

v8::Local<v8::Map> PendingPromises(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Value> map;
  // Made on first use. The map holds the resolvers strongly for as long as the global lives, which
  // lets the relay itself carry just a number.
  if (GetBridgePrivateValue(context, context->Global(), kPendingPromisesKey).ToLocal(&map) &&
      map->IsMap())
    return map.As<v8::Map>();
  v8::Context::Scope scope(context);
  v8::Local<v8::Map> made = v8::Map::New(isolate);
  SetBridgePrivateValue(context, context->Global(), kPendingPromisesKey, made);
  return made;
}

template <bool kFulfilled>
void OnSourcePromiseSettled(const v8::FunctionCallbackInfo<v8::Value>& info) {
  // Runs in the source world when its promise settles; the template flag picks Resolve or Reject.
  // The resolver is taken out of the destination's map by the relay's id, the value is passed
  // over, and the destination's promise is settled with it.
  v8::Isolate* isolate = info.GetIsolate();
  auto* relay = static_cast<PromiseRelay*>(info.Data().As<v8::External>()->Value());
  if (relay->done) return;
  relay->done = true;
  // A destructor does this so that the relay is freed on each of the returns below.
  struct FinishOnExit {
    PromiseRelay* relay;
    ~FinishOnExit() { relay->Finish(); }
  } finish{relay};
  // A weak handle is empty once its context was collected, and then the settlement is dropped.
  if (relay->source.IsEmpty() || relay->destination.IsEmpty()) return;
  v8::Local<v8::Context> source = relay->source.Get(isolate);
  v8::Local<v8::Context> destination = relay->destination.Get(isolate);
  v8::Local<v8::Map> pending = PendingPromises(destination);
  v8::Local<v8::Value> id = v8::Integer::New(isolate, relay->id);
  v8::Local<v8::Value> resolver_value;
  // V8's resolver is the promise object itself, hence the promise check and the cast below.
  if (!pending->Get(destination, id).ToLocal(&resolver_value) || !resolver_value->IsPromise())
    return;
  pending->Delete(destination, id).Check();
  v8::Local<v8::Promise::Resolver> resolver = resolver_value.As<v8::Promise::Resolver>();

  WorldBridgeObjectCache cache(isolate);
  v8::Local<v8::Value> passed;
  v8::TryCatch try_catch(isolate);
  bool ok = BridgeValueToContext(source, destination, info[0], source->Global(), &cache, false, 0,
                                 BridgeErrorSide::kDestination)
                .ToLocal(&passed);
  v8::Context::Scope scope(destination);
  // A value that cannot be passed rejects the destination's promise with an Error, even if the
  // source's promise was fulfilled.
  if (try_catch.HasCaught()) {
    if (try_catch.HasTerminated()) return;
    v8::Local<v8::String> text;
    if (!ThrownMessage(destination, try_catch.Exception()).ToLocal(&text)) {
      text = !try_catch.Message().IsEmpty()
                 ? try_catch.Message()->Get()
                 : StringToV8(isolate, kFulfilled ? kBridgeFulfilledValueError : kBridgeRejectedReasonError);
    }
    try_catch.Reset();
    resolver->Reject(destination, v8::Exception::Error(text)).Check();
    return;
  }
  if (!ok) return;
  if (kFulfilled)
    resolver->Resolve(destination, passed).Check();
  else
    resolver->Reject(destination, passed).Check();
}

// The handler reaches the relay through a raw pointer in an External, which keeps nothing alive;
// Hold ties the relay's life to the handler functions instead.
v8::MaybeLocal<v8::Function> MakeRelayHandler(v8::Local<v8::Context> source, PromiseRelay* relay,
                                              v8::FunctionCallback callback) {
  v8::Isolate* isolate = source->GetIsolate();
  v8::Local<v8::Function> fn;
  if (!v8::Function::New(source, callback, v8::External::New(isolate, relay), 1,
                         v8::ConstructorBehavior::kThrow)
           .ToLocal(&fn))
    return {};
  relay->Hold(fn);
  return fn;
}

// Makes a new promise in the destination and attaches two handlers to the source's. The resolver
// goes into the destination's map before the handlers are attached, so a settlement finds it. The
// new promise is still pending on return even if the source's has settled, because V8 runs promise
// handlers as microtasks.
v8::MaybeLocal<v8::Value> BridgePromise(v8::Local<v8::Context> source,
                                        v8::Local<v8::Context> destination,
                                        v8::Local<v8::Promise> promise,
                                        WorldBridgeObjectCache* cache) {
  v8::Isolate* isolate = source->GetIsolate();
  v8::Local<v8::Promise::Resolver> resolver;
  {
    v8::Context::Scope scope(destination);
    if (!v8::Promise::Resolver::New(destination).ToLocal(&resolver)) return {};
  }
  auto* relay = new PromiseRelay(isolate, source, destination, g_next_promise_id++);
  PendingPromises(destination)
      ->Set(destination, v8::Integer::New(isolate, relay->id), resolver)
      .ToLocalChecked();
  v8::Local<v8::Function> on_fulfilled, on_rejected;
  // Handlers that were never attached are never called.
  if (!MakeRelayHandler(source, relay, &OnSourcePromiseSettled<true>).ToLocal(&on_fulfilled) ||
      !MakeRelayHandler(source, relay, &OnSourcePromiseSettled<false>).ToLocal(&on_rejected)) {
    relay->Finish();
    return {};
  }
  {
    v8::Context::Scope scope(source);
    // From here on the source promise holds the handlers. If it is collected unsettled they go
    // with it, and the weak callbacks then free the relay.
    if (promise->Then(source, on_fulfilled, on_rejected).IsEmpty()) return {};
  }
  v8::Local<v8::Promise> made = resolver->GetPromise();
  // A promise met twice in one pass gives one promise on the other side.
  cache->CacheProxiedObject(promise, made);
  return made;
}

// ---- The membrane ----------------------------------------------------------

// Whether two contexts are worlds of one frame.
bool SameFrame(v8::Local<v8::Context> a, v8::Local<v8::Context> b) {
  // A context without a frame matches nothing, not even another one without a frame.
  content::WebLocalFrame* frame = content::WebLocalFrame::FromContext(a);
  return frame && frame == content::WebLocalFrame::FromContext(b);
}

// The token of the origin `context` acts for: its frame's main world's. An
// isolated world's own token is unique to it, so that V8 keeps the worlds
// apart, but the world still stands for its frame's document where another
// frame's window is concerned.
v8::Local<v8::Value> OriginToken(v8::Local<v8::Context> context) {
  if (content::WebLocalFrame* frame = content::WebLocalFrame::FromContext(context)) {
    v8::Local<v8::Context> main = frame->MainWorldScriptContext();
    if (!main.IsEmpty()) return main->GetSecurityToken();
  }
  // The fallback when the context has no frame or the frame's main world has no context: the token
  // of the context itself.
  return context->GetSecurityToken();
}

// A member of the page's window on an isolated world's global: read and
// written through the world's membrane proxy of the window, as the engine
// installed the member.
v8::MaybeLocal<v8::Object> WorldWindowProxy(v8::Local<v8::Context> world) {
  v8::Local<v8::Value> proxy;
  if (!GetBridgePrivateValue(world, world->Global(), kWorldWindowKey).ToLocal(&proxy) ||
      !proxy->IsObject())
    return {};
  return proxy.As<v8::Object>();
}

// The member's name comes as the function's data. The lookup goes through the window proxy and so
// through MembraneGet, which fetches the page's value and passes it over; without a window proxy
// the read gives undefined.
void WorldWindowGet(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> world = info.GetIsolate()->GetCurrentContext();
  v8::Local<v8::Object> proxy;
  v8::Local<v8::Value> value;
  if (WorldWindowProxy(world).ToLocal(&proxy) &&
      proxy->Get(world, info.Data()).ToLocal(&value))
    info.GetReturnValue().Set(value);
}

// The write ends in MembraneSet, so an accessor member is set on the page's window while a data
// member is changed for this world alone.
void WorldWindowSet(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Local<v8::Context> world = info.GetIsolate()->GetCurrentContext();
  v8::Local<v8::Object> proxy;
  if (info.Length() > 0 && WorldWindowProxy(world).ToLocal(&proxy))
    (void)proxy->Set(world, info.Data(), info[0]);
}


// Tells a membrane proxy from other proxies by the private key on its target. A Proxy that script
// made around an object of its own has no such key there and gives empty; a revoked one has no
// target object and gives empty too.
v8::MaybeLocal<v8::Object> MembraneObject(v8::Local<v8::Context> context, v8::Local<v8::Value> value) {
  if (!value->IsProxy()) return {};
  v8::Local<v8::Value> target = value.As<v8::Proxy>()->GetTarget();
  if (!target->IsObject()) return {};
  v8::Local<v8::Value> object;
  if (!GetBridgePrivateValue(context, target.As<v8::Object>(), kMembraneObjectKey).ToLocal(&object) ||
      !object->IsObject())
    return {};
  return object.As<v8::Object>();
}

// The engine object behind a trap's target, and the page it belongs to.
bool TrapObject(v8::Local<v8::Context> world, v8::Local<v8::Value> target,
                v8::Local<v8::Object>* object, v8::Local<v8::Context>* page) {
  // The shared first step of the traps that need the engine object. It returns false when the
  // target carries none or the object's context is no longer to be had, and the trap then stops
  // early.
  v8::Local<v8::Value> value;
  if (!target->IsObject() ||
      !GetBridgePrivateValue(world, target.As<v8::Object>(), kMembraneObjectKey).ToLocal(&value) ||
      !value->IsObject())
    return false;
  *object = value.As<v8::Object>();
  return (*object)->GetCreationContext().ToLocal(page);
}

// What script of the proxy's world set on it: kept apart from the target's
// own properties (a function target has a prototype of its own).
v8::Local<v8::Object> Expandos(v8::Local<v8::Context> world, v8::Local<v8::Object> target) {
  // Created when a trap first asks for it. It has no prototype, so a lookup here finds what script
  // set and nothing inherited.
  v8::Isolate* isolate = world->GetIsolate();
  v8::Local<v8::Value> existing;
  if (GetBridgePrivateValue(world, target, kMembraneExpandosKey).ToLocal(&existing) &&
      existing->IsObject())
    return existing.As<v8::Object>();
  v8::Context::Scope scope(world);
  v8::Local<v8::Object> made = v8::Object::New(isolate, v8::Null(isolate), nullptr, nullptr, 0);
  SetBridgePrivateValue(world, target, kMembraneExpandosKey, made);
  return made;
}

// The descriptor of `key` for `object` from the interfaces as the engine
// installed them: from the object's own record if it is a constructor or
// prototype, else from the first recorded prototype on its chain, then on
// along the recorded chain.
v8::MaybeLocal<v8::Object> RecordedDescriptor(v8::Local<v8::Context> page, v8::Local<v8::Object> object,
                                              v8::Local<v8::Value> key) {
  v8::Local<v8::Array> entry;
  v8::Local<v8::Value> current = object;
  // Walks the live prototype chain up to the first object that has a record. The bound of 64
  // limits the walk, and a proxy in the chain ends it as well.
  for (int i = 0; i < 64 && current->IsObject() && !current->IsProxy(); ++i) {
    if (content::EngineInterfaceEntry(page, current.As<v8::Object>()).ToLocal(&entry)) break;
    current = current.As<v8::Object>()->GetPrototype();
  }
  // From there on the records alone are followed: index 0 holds the map from key to descriptor,
  // index 1 the parent to go on with. Say an object has no record, its prototype A has one without
  // the key, and A's parent B has the key: the first loop stops at A, this one misses once and
  // then returns B's descriptor. Members that page script replaced on a live prototype are not
  // consulted.
  for (int i = 0; i < 64 && !entry.IsEmpty(); ++i) {
    v8::Local<v8::Value> descriptors = entry->Get(page, 0).ToLocalChecked();
    v8::Local<v8::Value> found;
    if (descriptors->IsMap() && descriptors.As<v8::Map>()->Get(page, key).ToLocal(&found) &&
        found->IsObject())
      return found.As<v8::Object>();
    v8::Local<v8::Value> parent = entry->Get(page, 1).ToLocalChecked();
    if (!parent->IsObject() ||
        !content::EngineInterfaceEntry(page, parent.As<v8::Object>()).ToLocal(&entry))
      break;
  }
  return {};
}

// Empty means the field is absent, which differs from a field that holds undefined: a setter-only
// accessor has a `get` of undefined. Own fields alone count, so a `get` that page script put on
// Object.prototype is not taken for one.
v8::MaybeLocal<v8::Value> OwnField(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                                   const char* field) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::String> name = StringToV8(isolate, field);
  if (!object->HasOwnProperty(context, name).FromMaybe(false)) return {};
  return object->Get(context, name);
}

// Calls `fn` of the page and passes the result into `world`; what it
// throws reaches `world` as an error of its kind, message and stack (any
// other thrown value as a plain Error with its message).
v8::MaybeLocal<v8::Value> CallIntoPage(v8::Local<v8::Context> page, v8::Local<v8::Context> world,
                                       v8::Local<v8::Function> fn, v8::Local<v8::Value> receiver,
                                       std::vector<v8::Local<v8::Value>> args, bool construct) {
  v8::Isolate* isolate = page->GetIsolate();
  v8::Local<v8::Value> result;
  v8::Local<v8::Value> thrown;
  {
    // The call runs in the page's context, and what it throws is caught there so that the world
    // gets a rebuilt error instead of the page's own object.
    v8::Context::Scope scope(page);
    v8::TryCatch try_catch(isolate);
    v8::MaybeLocal<v8::Value> maybe;
    // NewInstance makes its own `this`, so in a construct call the receiver serves just as the
    // parent of the result further down.
    if (construct) {
      v8::Local<v8::Object> made;
      if (fn->NewInstance(page, static_cast<int>(args.size()), args.data()).ToLocal(&made))
        maybe = made;
    } else {
      maybe = fn->Call(page, receiver, static_cast<int>(args.size()), args.data());
    }
    if (try_catch.HasCaught()) {
      if (try_catch.HasTerminated()) {
        try_catch.ReThrow();
        return {};
      }
      thrown = try_catch.Exception();
    } else if (!maybe.ToLocal(&result)) {
      return {};
    }
  }
  if (!thrown.IsEmpty()) {
    RethrowAcrossContexts(page, world, thrown);
    return {};
  }
  // The receiver goes along as the parent: if the result is a function that gets a proxy function,
  // that proxy will call it with this object as `this`.
  WorldBridgeObjectCache cache(isolate);
  return BridgeValueToContext(page, world, result, receiver, &cache, false, 0,
                              BridgeErrorSide::kDestination);
}

// Passes one value from the world into the page, with errors raised on the world's side. The cache
// is new for each value, unlike in InvokeProxiedFunction, so a plain object given as two arguments
// to a page method arrives as two copies.
v8::MaybeLocal<v8::Value> IntoPage(v8::Local<v8::Context> world, v8::Local<v8::Context> page,
                                   v8::Local<v8::Value> value) {
  WorldBridgeObjectCache cache(world->GetIsolate());
  return BridgeValueToContext(world, page, value, world->Global(), &cache, false, 0,
                              BridgeErrorSide::kSource);
}

// Looks in three places in order: what this world set on the proxy, the members the engine
// installed, and the prototype of the proxy's target. The trap's arguments are the target at 0 and
// the key at 1.
void MembraneGet(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> world = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  v8::Local<v8::Context> page;
  if (!TrapObject(world, info[0], &object, &page) || !info[1]->IsName()) return;
  v8::Local<v8::Object> target = info[0].As<v8::Object>();
  v8::Local<v8::Name> key = info[1].As<v8::Name>();
  v8::Local<v8::Value> result;
  // What this world set on the proxy is its own.
  v8::Local<v8::Object> expandos = Expandos(world, target);
  if (expandos->HasOwnProperty(world, key).FromMaybe(false)) {
    if (expandos->Get(world, key).ToLocal(&result)) info.GetReturnValue().Set(result);
    return;
  }
  v8::Local<v8::Object> descriptor;
  v8::Local<v8::Value> field;
  if (RecordedDescriptor(page, object, key).ToLocal(&descriptor)) {
    // The getter is called with the real object as receiver, not with the proxy. When the accessor
    // has no getter function the read gives undefined, and the search ends here rather than going
    // on to the prototypes.
    if (OwnField(page, descriptor, "get").ToLocal(&field)) {
      if (field->IsFunction() &&
          CallIntoPage(page, world, field.As<v8::Function>(), object, {}, false).ToLocal(&result))
        info.GetReturnValue().Set(result);
      return;
    }
    if (OwnField(page, descriptor, "value").ToLocal(&field)) {
      WorldBridgeObjectCache cache(isolate);
      if (BridgeValueToContext(page, world, field, object, &cache, false, 0,
                               BridgeErrorSide::kDestination)
              .ToLocal(&result))
        info.GetReturnValue().Set(result);
    }
    return;
  }
  // The rest (toString, call, bind...) from this world's own prototypes.
  v8::Local<v8::Value> base = target->GetPrototype();
  // The target was made in this world, so its prototype is one of the world's own and what is
  // found on it needs no passing.
  if (base->IsObject() && base.As<v8::Object>()->Get(world, key).ToLocal(&result))
    info.GetReturnValue().Set(result);
}

// There are three outcomes. For an accessor with a setter the value is passed into the page and
// set there; for an accessor without one it is dropped; for a data member or an unknown key it is
// stored among the expandos, where MembraneGet looks first, so the page does not see the change.
void MembraneSet(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> world = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  v8::Local<v8::Context> page;
  // Answered ahead of the work: a false answer would make an assignment in strict-mode script
  // throw a TypeError, even where the value is simply dropped.
  info.GetReturnValue().Set(true);
  if (!TrapObject(world, info[0], &object, &page) || !info[1]->IsName()) return;
  v8::Local<v8::Object> target = info[0].As<v8::Object>();
  v8::Local<v8::Name> key = info[1].As<v8::Name>();
  v8::Local<v8::Object> descriptor;
  v8::Local<v8::Value> field, passed;
  if (RecordedDescriptor(page, object, key).ToLocal(&descriptor)) {
    if (OwnField(page, descriptor, "set").ToLocal(&field) ||
        OwnField(page, descriptor, "get").ToLocal(&field)) {
      v8::Local<v8::Value> setter;
      if (OwnField(page, descriptor, "set").ToLocal(&setter) && setter->IsFunction() &&
          IntoPage(world, page, info[2]).ToLocal(&passed))
        CallIntoPage(page, world, setter.As<v8::Function>(), object, {passed}, false);
      return;
    }
  }
  Expandos(world, target)->CreateDataProperty(world, key, info[2]).FromMaybe(false);
}

// Asks the same three sources as MembraneGet. The order differs, which does not matter for a yes
// or no.
void MembraneHas(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> world = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  v8::Local<v8::Context> page;
  if (!TrapObject(world, info[0], &object, &page) || !info[1]->IsName()) return;
  v8::Local<v8::Name> key = info[1].As<v8::Name>();
  v8::Local<v8::Object> descriptor;
  v8::Local<v8::Value> base = info[0].As<v8::Object>()->GetPrototype();
  bool has = Expandos(world, info[0].As<v8::Object>())->HasOwnProperty(world, key).FromMaybe(false) ||
             (base->IsObject() && base.As<v8::Object>()->Has(world, key).FromMaybe(false)) ||
             !RecordedDescriptor(page, object, key).IsEmpty();
  info.GetReturnValue().Set(has);
}

// An engine prototype is returned as its proxy, and one object meets one proxy in a given world,
// so identity comparisons along a prototype chain hold. A prototype that is no engine object is
// not shown; the target's own, which belongs to this world, is given instead.
void MembraneGetPrototypeOf(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> world = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  v8::Local<v8::Context> page;
  if (!TrapObject(world, info[0], &object, &page)) return;
  v8::Local<v8::Value> proto = object->GetPrototype();
  if (content::IsEngineObject(page, proto))
    info.GetReturnValue().Set(GetMembraneProxy(page, world, proto.As<v8::Object>()));
  else
    info.GetReturnValue().Set(info[0].As<v8::Object>()->GetPrototype());
}

// By the rules for proxies, a false answer makes Object.setPrototypeOf throw a TypeError and
// Reflect.setPrototypeOf return false.
void MembraneRefuse(const v8::FunctionCallbackInfo<v8::Value>& info) {
  info.GetReturnValue().Set(false);
}

// Passes a trap's argument list item by item. The result is true with nothing added if the list is
// no array, and false at the first item that cannot be passed; the callers then do not call the
// page.
bool PageArguments(v8::Local<v8::Context> world, v8::Local<v8::Context> page,
                   v8::Local<v8::Value> list, std::vector<v8::Local<v8::Value>>* args) {
  if (!list->IsArray()) return true;
  v8::Local<v8::Array> array = list.As<v8::Array>();
  for (uint32_t i = 0; i < array->Length(); ++i) {
    v8::Local<v8::Value> item, passed;
    if (!array->Get(world, i).ToLocal(&item) || !IntoPage(world, page, item).ToLocal(&passed))
      return false;
    args->push_back(passed);
  }
  return true;
}

// The trap's arguments are the target, `this` and the argument list. `this` is passed as other
// values are: a membrane proxy becomes its engine object and the world's global becomes the page's
// window, so a page method called on either gets the page's own object as receiver.
void MembraneApply(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> world = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  v8::Local<v8::Context> page;
  if (!TrapObject(world, info[0], &object, &page) || !object->IsFunction()) return;
  v8::Local<v8::Value> receiver;
  std::vector<v8::Local<v8::Value>> args;
  if (!IntoPage(world, page, info[1]).ToLocal(&receiver) ||
      !PageArguments(world, page, info[2], &args))
    return;
  v8::Local<v8::Value> result;
  if (CallIntoPage(page, world, object.As<v8::Function>(), receiver, std::move(args), false)
          .ToLocal(&result))
    info.GetReturnValue().Set(result);
}

// The argument list is at 1 here, and the new.target at 2 is not used: the instance is made by the
// page's constructor itself. The page's global is handed over as the parent for the result.
void MembraneConstruct(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> world = isolate->GetCurrentContext();
  v8::Local<v8::Object> object;
  v8::Local<v8::Context> page;
  if (!TrapObject(world, info[0], &object, &page) || !object->IsFunction()) return;
  std::vector<v8::Local<v8::Value>> args;
  if (!PageArguments(world, page, info[1], &args)) return;
  v8::Local<v8::Value> result;
  if (CallIntoPage(page, world, object.As<v8::Function>(), page->Global(), std::move(args), true)
          .ToLocal(&result))
    info.GetReturnValue().Set(result);
}

void NoOp(const v8::FunctionCallbackInfo<v8::Value>&) {}

// The trap handler of `world`, made once: an object of that world whose
// traps are native functions, so nothing of the page runs in its place.
v8::Local<v8::Object> MembraneHandler(v8::Local<v8::Context> world) {
  v8::Isolate* isolate = world->GetIsolate();
  v8::Local<v8::Value> existing;
  if (GetBridgePrivateValue(world, world->Global(), kMembraneHandlerKey).ToLocal(&existing) &&
      existing->IsObject())
    return existing.As<v8::Object>();
  // Without a prototype, a trap that is not listed below cannot be supplied through the world's
  // Object.prototype; such an operation goes to the target itself. The object is made in the
  // current context, so the world has to be entered first, as GetMembraneProxy does.
  v8::Local<v8::Object> handler = v8::Object::New(isolate, v8::Null(isolate), nullptr, nullptr, 0);
  const std::pair<const char*, v8::FunctionCallback> traps[] = {
      {"get", &MembraneGet},
      {"set", &MembraneSet},
      {"has", &MembraneHas},
      {"getPrototypeOf", &MembraneGetPrototypeOf},
      {"setPrototypeOf", &MembraneRefuse},
      {"apply", &MembraneApply},
      {"construct", &MembraneConstruct},
  };
  for (const auto& [name, callback] : traps) {
    v8::Local<v8::Function> fn =
        v8::Function::New(world, callback, {}, 0, v8::ConstructorBehavior::kThrow).ToLocalChecked();
    handler->CreateDataProperty(world, StringToV8(isolate, name), fn).Check();
  }
  SetBridgePrivateValue(world, world->Global(), kMembraneHandlerKey, handler);
  return handler;
}

int32_t g_next_world_id = 1;

// Numbers a world the first time it is asked about, keeps the number on the world's global and
// forms the key from it: the first world gets 1 and the key "brivanel:membrane:proxy:1".
v8::Local<v8::Private> MembraneProxyKey(v8::Local<v8::Context> world) {
  v8::Isolate* isolate = world->GetIsolate();
  v8::Local<v8::Value> id;
  if (!GetBridgePrivateValue(world, world->Global(), kMembraneWorldIdKey).ToLocal(&id) ||
      !id->IsInt32()) {
    id = v8::Integer::New(isolate, g_next_world_id++);
    SetBridgePrivateValue(world, world->Global(), kMembraneWorldIdKey, id);
  }
  std::string key(kMembraneProxyKeyPrefix);
  key += std::to_string(id.As<v8::Int32>()->Value());
  return DynamicPrivateKey(isolate, key);
}

}  // namespace

// ---- The cache -------------------------------------------------------------

v8::MaybeLocal<v8::Value> WorldBridgeObjectCache::GetCachedProxiedObject(
    v8::Local<v8::Value> object) const {
  // Identity hashes can collide, so the hash just picks a bucket and the handles in it are
  // compared for the same object. Primitives have no entry and give empty.
  if (!object->IsObject()) return {};
  v8::Local<v8::Object> key = object.As<v8::Object>();
  auto it = buckets_.find(key->GetIdentityHash());
  if (it == buckets_.end()) return {};
  for (const Entry& entry : it->second) {
    if (entry.key.Get(isolate_) == key) return entry.value.Get(isolate_);
  }
  return {};
}

void WorldBridgeObjectCache::CacheProxiedObject(v8::Local<v8::Value> object,
                                                v8::Local<v8::Value> made) {
  if (!object->IsObject()) return;
  v8::Local<v8::Object> key = object.As<v8::Object>();
  std::vector<Entry>& bucket = buckets_[key->GetIdentityHash()];
  // A second call for the same object replaces the value, which keeps one entry for each object in
  // the bucket.
  for (Entry& entry : bucket) {
    if (entry.key.Get(isolate_) == key) {
      entry.value.Reset(isolate_, made);
      return;
    }
  }
  bucket.push_back(Entry{v8::Global<v8::Object>(isolate_, key), v8::Global<v8::Value>(isolate_, made)});
}

// ---- Private values --------------------------------------------------------

v8::MaybeLocal<v8::Value> GetBridgePrivateValue(v8::Local<v8::Context> context,
                                                v8::Local<v8::Object> object,
                                                std::string_view key) {
  v8::Local<v8::Private> name = PrivateKey(context->GetIsolate(), key);
  // GetPrivate gives undefined for a missing key. The check beforehand makes absence an empty
  // result, so that callers can tell it from a stored undefined, such as the receiver of a
  // function that had none.
  if (!object->HasPrivate(context, name).FromMaybe(false)) return {};
  return object->GetPrivate(context, name);
}

void SetBridgePrivateValue(v8::Local<v8::Context> context, v8::Local<v8::Object> object,
                           std::string_view key, v8::Local<v8::Value> value) {
  // Only the bridge's own objects get these; storing cannot fail on them.
  object->SetPrivate(context, PrivateKey(context->GetIsolate(), key), value).Check();
}

// ---- The pass --------------------------------------------------------------

v8::MaybeLocal<v8::Value> BridgeValueToContext(v8::Local<v8::Context> source,
                                               v8::Local<v8::Context> destination,
                                               v8::Local<v8::Value> value,
                                               v8::Local<v8::Value> parent,
                                               WorldBridgeObjectCache* cache,
                                               bool dynamic_properties, int32_t recursion_depth,
                                               BridgeErrorSide error_side) {
  // The order of the cases matters: the cache and the windows come before anything is made, engine
  // objects before functions because a constructor is both, and structured clone last for what no
  // other case took. On failure the result is empty.
  v8::Isolate* isolate = source->GetIsolate();
  v8::EscapableHandleScope handle_scope(isolate);
  // The side that asked for the pass sees its errors: the source when arguments go out, the
  // destination when results come back.
  v8::Local<v8::Context> error_context =
      error_side == BridgeErrorSide::kSource ? source : destination;
  if (recursion_depth >= kMaxDepth) {
    v8::Context::Scope scope(error_context);
    isolate->ThrowException(v8::Exception::TypeError(StringToV8(isolate, kBridgeDepthError)));
    return {};
  }
  // Primitives belong to no context, so the same handle is good on both sides.
  if (value->IsString() || value->IsNumber() || value->IsNullOrUndefined() ||
      value->IsBoolean() || value->IsSymbol() || value->IsBigInt())
    return handle_scope.Escape(value);

  v8::Local<v8::Value> cached;
  // This keeps shared references shared, and it ends the walk through a plain object that contains
  // itself.
  if (cache->GetCachedProxiedObject(value).ToLocal(&cached)) return handle_scope.Escape(cached);

  // Every world of a frame has the frame's one window: its own global.
  if (value->StrictEquals(source->Global()) && SameFrame(source, destination))
    return handle_scope.Escape(destination->Global());
  // Another frame's window reaches a world only where the scripts of that
  // world's document could reach it: of the same origin (the main world's
  // token; an isolated world's global, whose token is its own, is no
  // window another context reaches). The membrane makes no access checks
  // of its own.
  v8::Local<v8::Context> owner;
  // Equal tokens let the window go on to the membrane cases below; unequal ones give the
  // destination null in its place.
  if (value->IsObject() && value.As<v8::Object>()->GetCreationContext().ToLocal(&owner) &&
      value->StrictEquals(owner->Global()) &&
      !owner->GetSecurityToken()->StrictEquals(OriginToken(destination)))
    return handle_scope.Escape(v8::Null(isolate));

  // The membrane first: an engine object (a constructor included) or one of
  // its proxies is never copied or wrapped as a plain function.
  v8::Local<v8::Object> engine_object;
  v8::Local<v8::Context> page;
  if (MembraneObject(source, value).ToLocal(&engine_object) &&
      engine_object->GetCreationContext().ToLocal(&page)) {
    // What goes on is the object behind the proxy, so proxies are not stacked when a value crosses
    // several worlds.
    return handle_scope.Escape(GetMembraneProxy(page, destination, engine_object));
  }
  if (value.As<v8::Object>()->GetCreationContext().ToLocal(&page) &&
      content::IsEngineObject(page, value)) {
    return handle_scope.Escape(GetMembraneProxy(page, destination, value.As<v8::Object>()));
  }

  if (value->IsFunction()) {
    v8::Local<v8::Object> fn = value.As<v8::Object>();
    v8::Local<v8::Value> marker;
    // The marker on a proxy function is the function it stands for. If that one was made in the
    // destination, the value is on its way home and the original is returned, so a round trip adds
    // no layer.
    if (!GetBridgePrivateValue(source, fn, kBridgeProxyMarkerKey).ToLocal(&marker)) marker.Clear();
    v8::Context::Scope scope(destination);
    v8::Local<v8::Context> marker_context;
    if (!marker.IsEmpty() && marker->IsFunction() &&
        marker.As<v8::Function>()->GetCreationContext().ToLocal(&marker_context) &&
        marker_context == destination)
      return handle_scope.Escape(marker);
    // InvokeProxiedFunction reads these three back under the same keys. The receiver is the object
    // the function was found on, so calling f on a copy of obj still runs the original with the
    // original obj as `this`.
    v8::Local<v8::Object> data = v8::Object::New(isolate);
    SetBridgePrivateValue(destination, data, kBridgeFunctionKey, value);
    SetBridgePrivateValue(destination, data, kBridgeReceiverKey, parent);
    SetBridgePrivateValue(destination, data, kBridgeDynamicPropertiesKey,
                          v8::Boolean::New(isolate, dynamic_properties));
    v8::Local<v8::Function> proxy;
    if (!v8::Function::New(destination, &InvokeProxiedFunction, data, 0,
                           v8::ConstructorBehavior::kThrow)
             .ToLocal(&proxy))
      return {};
    SetBridgePrivateValue(destination, proxy, kBridgeProxyMarkerKey, value);
    cache->CacheProxiedObject(value, proxy);
    return handle_scope.Escape(proxy);
  }

  if (value->IsPromise()) {
    v8::Local<v8::Value> made;
    if (!BridgePromise(source, destination, value.As<v8::Promise>(), cache).ToLocal(&made))
      return {};
    return handle_scope.Escape(made);
  }

  if (value->IsNativeError()) {
    v8::Local<v8::Value> copy;
    if (ErrorAcrossContexts(source, destination, value).ToLocal(&copy))
      return handle_scope.Escape(copy);
    // While execution is being stopped no further script should run, and the fallback below could
    // run a getter.
    if (isolate->IsExecutionTerminating()) return {};
    v8::Local<v8::String> text;
    {
      // The copy as an error failed, so a plain Error has to do. Its text is the string message,
      // or V8's own description of the value when the message is no string or its getter throws.
      v8::Context::Scope scope(source);
      v8::TryCatch try_catch(isolate);
      v8::Local<v8::Value> message;
      if (value.As<v8::Object>()->Get(source, StringToV8(isolate, "message")).ToLocal(&message) &&
          message->IsString())
        text = message.As<v8::String>();
      else
        text = v8::Exception::CreateMessage(isolate, value)->Get();
    }
    v8::Context::Scope scope(destination);
    return handle_scope.Escape(v8::Exception::Error(text));
  }

  if (value->IsArray()) {
    v8::Local<v8::Array> array = value.As<v8::Array>();
    const uint32_t length = array->Length();
    v8::Context::Scope scope(destination);
    v8::Local<v8::Array> copy = v8::Array::New(isolate, static_cast<int>(length));
    // Just the indexed elements pass, each read in the source and written in the destination. A
    // hole arrives as an own element: for [1, , 3] the copy has undefined set at index 1.
    for (uint32_t i = 0; i < length; ++i) {
      v8::Local<v8::Value> element, passed;
      {
        v8::Context::Scope source_scope(source);
        if (!array->Get(source, i).ToLocal(&element)) return {};
      }
      // The array is the parent, so a function element is later called with the array as `this`,
      // as array[i]() would do. One element that cannot be passed fails the whole array.
      if (!BridgeValueToContext(source, destination, element, array, cache, dynamic_properties,
                                recursion_depth + 1, error_side)
               .ToLocal(&passed))
        return {};
      if (!copy->CreateDataProperty(destination, i, passed).FromMaybe(false)) return {};
    }
    cache->CacheProxiedObject(value, copy);
    return handle_scope.Escape(copy);
  }

  if (IsPlainObject(value)) {
    v8::Local<v8::Object> copy;
    if (!CopyObjectAcrossContexts(source, destination, value.As<v8::Object>(), cache,
                                  dynamic_properties, recursion_depth + 1, error_side)
             .ToLocal(&copy))
      return {};
    return handle_scope.Escape(copy);
  }

  // Structured clone for the rest; what cannot be cloned fails with the
  // serialiser's error in the error side's context.
  platform::ipc::CloneableMessage message;
  {
    // An exception object is made in whatever context is current, so the side that is to see the
    // serialiser's error is entered for the call.
    v8::Context::Scope scope(error_context);
    if (!SerializeValue(isolate, value, &message)) return {};
  }
  v8::Context::Scope scope(destination);
  v8::Local<v8::Value> result;
  if (!DeserializeValue(isolate, message).ToLocal(&result)) {
    v8::Context::Scope error_scope(error_context);
    isolate->ThrowException(v8::Exception::Error(StringToV8(isolate, kCloneFailedError)));
    return {};
  }
  cache->CacheProxiedObject(value, result);
  return handle_scope.Escape(result);
}

v8::MaybeLocal<v8::Object> CopyObjectAcrossContexts(v8::Local<v8::Context> source,
                                                    v8::Local<v8::Context> destination,
                                                    v8::Local<v8::Object> value,
                                                    WorldBridgeObjectCache* cache,
                                                    bool dynamic_properties,
                                                    int32_t recursion_depth,
                                                    BridgeErrorSide error_side) {
  v8::Isolate* isolate = source->GetIsolate();
  v8::EscapableHandleScope handle_scope(isolate);
  v8::Local<v8::Object> copy;
  {
    v8::Context::Scope scope(destination);
    copy = v8::Object::New(isolate);
  }
  // Cached before its properties are copied: with o.self = o, the property finds the unfinished
  // copy, and the copy's `self` then refers to the copy.
  cache->CacheProxiedObject(value, copy);

  v8::Local<v8::Array> keys;
  {
    v8::Context::Scope scope(source);
    // A failure to list the keys is swallowed and yields an empty copy. Symbol keys are listed
    // too, as the filter does not skip them.
    v8::TryCatch try_catch(isolate);
    if (!value
             ->GetPropertyNames(source, v8::KeyCollectionMode::kOwnOnly, v8::ONLY_ENUMERABLE,
                                v8::IndexFilter::kIncludeIndices,
                                v8::KeyConversionMode::kKeepNumbers)
             .ToLocal(&keys))
      return handle_scope.Escape(copy);
  }

  v8::Local<v8::String> get_name = StringToV8(isolate, "get");
  v8::Local<v8::String> set_name = StringToV8(isolate, "set");
  for (uint32_t i = 0; i < keys->Length(); ++i) {
    v8::Local<v8::Value> key = keys->Get(source, i).ToLocalChecked();
    v8::Local<v8::Name> name;
    // Index keys come as numbers because of kKeepNumbers: the key of {7: x} is the number 7 and
    // becomes the string "7" here. A key that cannot be converted is skipped.
    if (key->IsName()) {
      name = key.As<v8::Name>();
    } else if (!key->ToString(source).ToLocal(&name)) {
      continue;
    }

    // With the flag an accessor stays an accessor: its getter and setter are passed as functions
    // with the original object as parent, so each read of the copy asks the source again. Without
    // it the getter runs once, at the plain read further down, and its value is copied.
    if (dynamic_properties) {
      v8::Local<v8::Value> descriptor;
      {
        v8::Context::Scope scope(source);
        if (!value->GetOwnPropertyDescriptor(source, name).ToLocal(&descriptor) ||
            !descriptor->IsObject())
          continue;
      }
      v8::Local<v8::Object> d = descriptor.As<v8::Object>();
      // Own fields only: the descriptor is an object of the source world,
      // whose Object.prototype script may have given a `get` of its own.
      bool has_get = d->HasOwnProperty(source, get_name).FromMaybe(false);
      bool has_set = d->HasOwnProperty(source, set_name).FromMaybe(false);
      if (has_get || has_set) {
        v8::Local<v8::Value> getter = has_get ? d->Get(source, get_name).ToLocalChecked()
                                              : v8::Undefined(isolate).As<v8::Value>();
        v8::Local<v8::Value> setter = has_set ? d->Get(source, set_name).ToLocalChecked()
                                              : v8::Undefined(isolate).As<v8::Value>();
        // An accessor that cannot be passed is left out of the copy, and its error ends in this
        // scope.
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::Value> passed_getter, passed_setter;
        if (!BridgeValueToContext(source, destination, getter, value, cache, true, 1, error_side)
                 .ToLocal(&passed_getter) ||
            !BridgeValueToContext(source, destination, setter, value, cache, true, 1, error_side)
                 .ToLocal(&passed_setter))
          continue;
        v8::Context::Scope scope(destination);
        // A missing half was passed as undefined and becomes an empty handle here, which leaves
        // that half of the accessor unset.
        copy->SetAccessorProperty(
            name, passed_getter->IsFunction() ? passed_getter.As<v8::Function>() : v8::Local<v8::Function>(),
            passed_setter->IsFunction() ? passed_setter.As<v8::Function>() : v8::Local<v8::Function>(),
            static_cast<v8::PropertyAttribute>(v8::DontEnum | v8::DontDelete));
        continue;
      }
    }

    v8::Local<v8::Value> property;
    {
      v8::Context::Scope scope(source);
      // A getter run for an earlier key may have removed this one since the keys were listed; such
      // a key is skipped.
      if (!value->Has(source, name).FromMaybe(false)) continue;
      // A getter that throws fails the whole copy, and its exception is left for the caller.
      if (!value->Get(source, name).ToLocal(&property)) return {};
    }
    v8::Local<v8::Value> passed;
    if (!BridgeValueToContext(source, destination, property, value, cache, dynamic_properties,
                              recursion_depth + 1, error_side)
             .ToLocal(&passed))
      return {};
    // Own data properties, so neither an own `__proto__` key nor a setter
    // on the destination's Object.prototype changes what the copy is.
    v8::Context::Scope scope(destination);
    copy->CreateDataProperty(destination, name, passed).FromMaybe(false);
  }
  return handle_scope.Escape(copy);
}

// ---- The membrane's entry points ------------------------------------------

v8::Local<v8::Value> GetMembraneProxy(v8::Local<v8::Context> page, v8::Local<v8::Context> world,
                                      v8::Local<v8::Object> object) {
  v8::Isolate* isolate = page->GetIsolate();
  v8::EscapableHandleScope handle_scope(isolate);
  v8::Local<v8::Context> creation;
  // An object of the destination itself needs no proxy. This is what unwraps a membrane proxy when
  // it is passed back to the page as an argument or as `this`.
  if (object->GetCreationContext().ToLocal(&creation) && creation == world)
    return handle_scope.Escape(object);
  v8::Local<v8::Private> key = MembraneProxyKey(world);
  v8::Local<v8::Value> existing;
  if (object->HasPrivate(page, key).FromMaybe(false) &&
      object->GetPrivate(page, key).ToLocal(&existing) && existing->IsProxy())
    return handle_scope.Escape(existing);
  v8::Context::Scope scope(world);
  v8::Local<v8::Object> target;
  // A Proxy can be called or constructed only if its target can, so an engine function needs a
  // function as target. NoOp's empty body will do, as the apply and construct traps answer in its
  // place.
  if (object->IsFunction())
    target = v8::Function::New(world, &NoOp).ToLocalChecked();
  else
    target = v8::Object::New(isolate);
  SetBridgePrivateValue(world, target, kMembraneObjectKey, object);
  v8::Local<v8::Proxy> proxy = v8::Proxy::New(world, target, MembraneHandler(world)).ToLocalChecked();
  // Held by the object: the pair lives while either is reachable, and the
  // same object always meets the same proxy in this world.
  object->SetPrivate(page, key, proxy).Check();
  return handle_scope.Escape(proxy);
}

// Empty when the value is no membrane proxy.
v8::MaybeLocal<v8::Object> GetMembraneTarget(v8::Local<v8::Context> context,
                                             v8::Local<v8::Value> value) {
  return MembraneObject(context, value);
}

void InstallWorldMembraneGlobals(v8::Local<v8::Context> page, v8::Local<v8::Context> world) {
  v8::Isolate* isolate = page->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Object> global = world->Global();
  const auto attributes = v8::DontEnum;
  v8::Local<v8::Array> constructors = content::EngineInterfaceConstructors(page);
  for (uint32_t i = 0; i < constructors->Length(); ++i) {
    v8::Local<v8::Value> pair = constructors->Get(page, i).ToLocalChecked();
    // A pair holds the constructor's name and the constructor; an entry of another shape is
    // skipped.
    if (!pair->IsArray()) continue;
    v8::Local<v8::Value> name = pair.As<v8::Array>()->Get(page, 0).ToLocalChecked();
    v8::Local<v8::Value> constructor = pair.As<v8::Array>()->Get(page, 1).ToLocalChecked();
    if (!name->IsString() || !constructor->IsObject()) continue;
    v8::Local<v8::Value> proxy = GetMembraneProxy(page, world, constructor.As<v8::Object>());
    v8::Context::Scope scope(world);
    global->DefineOwnProperty(world, name.As<v8::String>(), proxy, attributes).FromMaybe(false);
  }
  v8::Local<v8::Object> document;
  if (content::EngineDocument(page).ToLocal(&document)) {
    v8::Local<v8::Value> proxy = GetMembraneProxy(page, world, document);
    v8::Context::Scope scope(world);
    global->DefineOwnProperty(world, StringToV8(isolate, "document"), proxy, attributes).FromMaybe(false);
  }
  // The world's `window` is its own global, which stands for the page's
  // window: the members the engine gave the window (addEventListener,
  // location...) reach the page's through the membrane; what the world's
  // own global has (its language, Node.js's globals) stays its own.
  v8::Local<v8::Value> window_proxy;
  // The stored window proxy doubles as the sign that this part has run, so a second call for the
  // same world does not define the members again.
  if (!GetBridgePrivateValue(world, global, kWorldWindowKey).ToLocal(&window_proxy)) {
    window_proxy = GetMembraneProxy(page, world, page->Global());
    SetBridgePrivateValue(world, global, kWorldWindowKey, window_proxy);
    v8::Context::Scope scope(world);
    v8::TryCatch try_catch(isolate);
    for (const char* name : {"window", "self"})
      global->DefineOwnProperty(world, StringToV8(isolate, name), global, attributes).FromMaybe(false);
    v8::Local<v8::Array> entry;
    v8::Local<v8::Value> descriptors;
    if (content::EngineInterfaceEntry(page, page->Global()).ToLocal(&entry) &&
        entry->Get(page, 0).ToLocal(&descriptors) && descriptors->IsMap()) {
      // AsArray lists a map as key, value, key, value: two members give a length of 4 with the
      // keys at 0 and 2. The values are not needed, since the accessors look the member up on each
      // use.
      v8::Local<v8::Array> pairs = descriptors.As<v8::Map>()->AsArray();
      for (uint32_t i = 0; i + 1 < pairs->Length(); i += 2) {
        // A name the world's global already has is left alone, and a check that fails counts as
        // already there.
        v8::Local<v8::Value> key = pairs->Get(page, i).ToLocalChecked();
        // The page's `process` stand-in is no business of the world's.
        if (!key->IsString() || key.As<v8::String>()->StringEquals(StringToV8(isolate, "process")) ||
            global->HasOwnProperty(world, key.As<v8::String>()).FromMaybe(true))
          continue;
        // Accessors rather than copied values, so each use asks the page's window anew. The key
        // travels as the functions' data, which lets one pair of callbacks serve all these
        // members.
        v8::Local<v8::Function> getter, setter;
        if (!v8::Function::New(world, &WorldWindowGet, key, 0, v8::ConstructorBehavior::kThrow)
                 .ToLocal(&getter) ||
            !v8::Function::New(world, &WorldWindowSet, key, 1, v8::ConstructorBehavior::kThrow)
                 .ToLocal(&setter))
          continue;
        global->SetAccessorProperty(key.As<v8::String>(), getter, setter, attributes);
      }
    }
  }
  // The world's console writes where the page's does: a copy of the page's
  // console as it is now (before page script), its methods calling the
  // page's originals. Once per world; what the world has made of its own
  // console since (Node.js's, say) stays.
  v8::Local<v8::Value> done;
  if (GetBridgePrivateValue(world, global, kWorldConsoleKey).ToLocal(&done)) return;
  // Marked before the copy is made, so a console that cannot be read now is not tried again by a
  // later call, when page script may have changed it.
  SetBridgePrivateValue(world, global, kWorldConsoleKey, v8::True(isolate));
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> console;
  v8::Local<v8::Array> names;
  {
    v8::Context::Scope scope(page);
    if (!page->Global()->Get(page, StringToV8(isolate, "console")).ToLocal(&console) ||
        !console->IsObject() ||
        !console.As<v8::Object>()
             ->GetOwnPropertyNames(page, v8::SKIP_SYMBOLS)
             .ToLocal(&names))
      return;
  }
  v8::Local<v8::Object> copy;
  {
    v8::Context::Scope scope(world);
    copy = v8::Object::New(isolate);
  }
  WorldBridgeObjectCache cache(isolate);
  for (uint32_t i = 0; i < names->Length(); ++i) {
    v8::Local<v8::Value> name, method, proxy;
    {
      v8::Context::Scope scope(page);
      // Members that are not functions are left out. If a getter throws, the error ends in the
      // try_catch above the loop and that name is skipped.
      if (!names->Get(page, i).ToLocal(&name) || !name->IsString() ||
          !console.As<v8::Object>()->Get(page, name).ToLocal(&method) || !method->IsFunction())
        continue;
    }
    // The page's console is the parent, so a method that gets a proxy function runs with that
    // console as `this`.
    if (!BridgeValueToContext(page, world, method, console, &cache, false, 0,
                              BridgeErrorSide::kDestination)
             .ToLocal(&proxy))
      continue;
    v8::Context::Scope scope(world);
    copy->CreateDataProperty(world, name.As<v8::String>(), proxy).FromMaybe(false);
  }
  v8::Context::Scope scope(world);
  // Defined once the copy is complete, in place of the console the world's global had.
  global->DefineOwnProperty(world, StringToV8(isolate, "console"), copy, attributes).FromMaybe(false);
}

}  // namespace brivanel
