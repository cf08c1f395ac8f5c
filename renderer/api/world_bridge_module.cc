/*
 * Gives script of a frame four native functions that move values between the frame's script worlds
 * or ask which world is running. A call that moves a value reads its arguments, finds the contexts
 * through one process-wide resolver, passes the value through the world bridge with a cache made
 * for that call, and sets the result on the target global or an object below it. Published values
 * are frozen by default. Separately, an observer added to a frame remembers its isolated worlds
 * weakly and installs the document membrane in them once the main world's document is available.
 */
#include "renderer/api/world_bridge_module.h"

#include <string>
#include <utility>
#include <vector>

#include "common/bindings/exception_raiser.h"
#include "common/node/linked_module.h"
#include "platform/binding/arguments.h"
#include "platform/binding/converter.h"
#include "platform/content/feature_list.h"
#include "platform/content/renderer/document_engine_interfaces.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/names.h"
#include "renderer/world_bridge.h"

namespace brivanel {
namespace {

namespace content = platform::content;
using platform::binding::ScriptArguments;

// The frame of the context, through the frame's own worlds: an isolated
// world's context is made on first use.
class FrameWorldResolver : public BridgeWorldResolver {
 public:
  v8::MaybeLocal<v8::Context> MainWorldContext(v8::Local<v8::Context> context) override {
    return WorldContext(context, content::kMainWorldId);
  }
  v8::MaybeLocal<v8::Context> WorldContext(v8::Local<v8::Context> context,
                                           int32_t world_id) override {
    content::WebLocalFrame* frame = content::WebLocalFrame::FromContext(context);
    if (!frame) return {};
    v8::Local<v8::Context> world = frame->GetScriptContextFromWorldId(world_id);
    if (world.IsEmpty()) return {};
    return world;
  }
};

// Null means the built-in resolver. Only the pointer is kept, so a resolver set here must outlive
// its use.
BridgeWorldResolver* g_resolver = nullptr;

BridgeWorldResolver* Resolver() {
  static FrameWorldResolver* fallback = new FrameWorldResolver();
  return g_resolver ? g_resolver : fallback;
}

using platform::binding::StringToV8;

// Script may not see microtasks run inside these calls.
class CallScope {
 public:
  explicit CallScope(v8::Isolate* isolate)
      : scope_(isolate, v8::MicrotasksScope::kDoNotRunMicrotasks) {}

 private:
  v8::MicrotasksScope scope_;
};

// Walks depth-first and freezes an object after the objects below it. An object enters `seen`
// before its children are visited, so a cycle ends: for a.self = a, the inner call finds a in the
// set and returns true, and the outer call then freezes a. False stops the walk at once and leaves
// whatever was already frozen as it is.
bool DeepFreeze(v8::Local<v8::Context> context, v8::Local<v8::Object> object, v8::Local<v8::Set> seen) {
  if (seen->Has(context, object).FromMaybe(true)) return true;
  if (seen->Add(context, object).IsEmpty()) return false;
  // A page's DOM object or a membrane proxy is not the publisher's to
  // freeze: the engine keeps its own state on it.
  v8::Local<v8::Context> creation;
  if (object->IsProxy() || (object->GetCreationContext().ToLocal(&creation) &&
                            content::IsEngineObject(creation, object)))
    return true;
  v8::Local<v8::Array> keys;
  if (!object
           ->GetPropertyNames(context, v8::KeyCollectionMode::kOwnOnly, v8::ONLY_ENUMERABLE,
                              v8::IndexFilter::kIncludeIndices, v8::KeyConversionMode::kKeepNumbers)
           .ToLocal(&keys))
    return false;
  for (uint32_t i = 0; i < keys->Length(); ++i) {
    v8::Local<v8::Value> key, value;
    // This is an ordinary read, so an accessor's getter runs here and the object it returns is
    // frozen; a getter that throws ends the walk.
    if (!keys->Get(context, i).ToLocal(&key) || !object->Get(context, key).ToLocal(&value))
      return false;
    // JavaScript refuses to freeze a typed array that has elements, so trying one would fail the
    // whole walk; it is skipped and its elements stay writable.
    if (value->IsObject() && !value->IsTypedArray() &&
        !DeepFreeze(context, value.As<v8::Object>(), seen))
      return false;
  }
  return object->SetIntegrityLevel(context, v8::IntegrityLevel::kFrozen).FromMaybe(false);
}

// The object at the key path but its last key, from `global`; empty when a
// key is missing or not an object.
v8::MaybeLocal<v8::Object> WalkKeyPath(v8::Local<v8::Context> context, v8::Local<v8::Object> global,
                                       const std::vector<std::string>& path) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Object> current = global;
  // Stops one short of the end: for the path a, b, c it reads a, then b, and returns b, leaving c
  // to the caller. A one-key path returns the global itself.
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    v8::Local<v8::Value> next;
    if (!current->Get(context, StringToV8(isolate, path[i])).ToLocal(&next) || !next->IsObject()) return {};
    current = next.As<v8::Object>();
  }
  return current;
}

void PublishIntoWorld(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  CallScope call_scope(isolate);
  ScriptArguments args(info);
  int32_t world_id = 0;
  std::string key;
  v8::Local<v8::Value> value;
  if (!args.GetNext(&world_id) || !args.GetNext(&key) || !args.TakeNext(&value)) {
    args.ThrowError();
    return;
  }
  // The value is the caller's: its own world is the source, whichever
  // world that is.
  v8::Local<v8::Context> source = isolate->GetCurrentContext();
  v8::Local<v8::Context> target;
  if (!Resolver()->WorldContext(source, world_id).ToLocal(&target)) {
    ExceptionRaiser(isolate).ThrowError(kWorldBridgeNoFrameError);
    return;
  }
  v8::Local<v8::Object> global = target->Global();
  v8::Local<v8::String> name = StringToV8(isolate, key);
  v8::Context::Scope target_scope(target);
  // Has looks up the prototype chain too, so a name such as toString is refused although the
  // global does not own it. A lookup that fails also counts as taken.
  if (global->Has(target, name).FromMaybe(true)) {
    ExceptionRaiser(isolate).ThrowError(kPublishNameTakenError);
    return;
  }
  WorldBridgeObjectCache cache(isolate);
  v8::Local<v8::Value> passed;
  if (!BridgeValueToContext(source, target, value, source->Global(), &cache, false, 0,
                            BridgeErrorSide::kSource)
           .ToLocal(&passed))
    return;
  if (content::FeatureList::IsEnabled(kWritablePublishedApisFeature, false)) {
    global->CreateDataProperty(target, name, passed).FromMaybe(false);
    return;
  }
  // The freeze comes before the define, so a refused freeze leaves the name unpublished. A
  // top-level typed array is left out for the same reason as in DeepFreeze.
  if (passed->IsObject() && !passed->IsTypedArray() &&
      !DeepFreezeObject(passed.As<v8::Object>(), target))
    return;
  // Freezing guards what is inside the object; these attributes guard the name itself against
  // assignment and deletion. The property stays enumerable because DontEnum is not set.
  global
      ->DefineOwnProperty(target, name, passed,
                          static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete))
      .FromMaybe(false);
}

// The source world is taken from where the value was created, not from the running context as in
// PublishIntoWorld. The value is therefore read as an object, since a primitive has no creation
// context.
void OverrideGlobalValue(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  CallScope call_scope(isolate);
  ScriptArguments args(info);
  std::vector<std::string> path;
  v8::Local<v8::Object> value;
  bool dynamic = false;
  if (!args.GetNext(&path) || !args.GetNext(&value) || !args.GetNext(&dynamic)) {
    args.ThrowError();
    return;
  }
  // path.back() below needs at least one key, so an empty path is a quiet no-op.
  if (path.empty()) return;
  v8::Local<v8::Context> source, main;
  if (!value->GetCreationContext().ToLocal(&source) ||
      !Resolver()->MainWorldContext(source).ToLocal(&main)) {
    ExceptionRaiser(isolate).ThrowError(kWorldBridgeNoFrameError);
    return;
  }
  v8::Context::Scope main_scope(main);
  v8::Local<v8::Object> holder;
  // Missing steps of the path are not created: when a.b is to be set and the main world has no
  // object a, the call ends with nothing changed.
  if (!WalkKeyPath(main, main->Global(), path).ToLocal(&holder)) return;
  WorldBridgeObjectCache cache(isolate);
  v8::Local<v8::Value> passed;
  if (!BridgeValueToContext(source, main, value, source->Global(), &cache, dynamic, 1,
                            BridgeErrorSide::kSource)
           .ToLocal(&passed))
    return;
  // A plain assignment, so an accessor already at this key has its setter called instead of being
  // replaced.
  holder->Set(main, StringToV8(isolate, path.back()), passed).FromMaybe(false);
}

void OverrideGlobalProperty(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  CallScope call_scope(isolate);
  ScriptArguments args(info);
  std::vector<std::string> path;
  v8::Local<v8::Object> getter;
  v8::Local<v8::Value> setter;
  if (!args.GetNext(&path) || !args.GetNext(&getter)) {
    args.ThrowError();
    return;
  }
  // The setter may be left out.
  if (!args.TakeNext(&setter)) setter = v8::Undefined(isolate);
  // Set before the quiet early exits so that they report false; only the define at the end can
  // change it.
  info.GetReturnValue().Set(false);
  if (path.empty()) return;
  v8::Local<v8::Context> source, main;
  if (!getter->GetCreationContext().ToLocal(&source) ||
      !Resolver()->MainWorldContext(source).ToLocal(&main)) {
    ExceptionRaiser(isolate).ThrowError(kWorldBridgeNoFrameError);
    return;
  }
  v8::Context::Scope main_scope(main);
  v8::Local<v8::Object> holder;
  if (!WalkKeyPath(main, main->Global(), path).ToLocal(&holder)) return;
  WorldBridgeObjectCache cache(isolate);
  v8::Local<v8::Value> passed_getter, passed_setter = v8::Undefined(isolate);
  if (!BridgeValueToContext(source, main, getter, source->Global(), &cache, false, 1,
                            BridgeErrorSide::kSource)
           .ToLocal(&passed_getter))
    return;
  // A setter that is not an object, such as undefined or null, is dropped and the property becomes
  // getter-only. An object that is no function is left to the check below.
  if (setter->IsObject() &&
      !BridgeValueToContext(source, main, setter, source->Global(), &cache, false, 1,
                            BridgeErrorSide::kSource)
           .ToLocal(&passed_setter))
    return;
  // V8's accessor descriptor takes only functions or undefined, so other bridged values must end
  // here.
  if (!passed_getter->IsFunction() || !(passed_setter->IsUndefined() || passed_setter->IsFunction()))
    return;
  // Enumerable and configurable are left unset: a new property gets false for both, while an
  // existing one keeps its own. So once a new accessor is defined, a later call with a different
  // getter is refused and returns false.
  v8::PropertyDescriptor descriptor(passed_getter, passed_setter);
  info.GetReturnValue().Set(
      holder->DefineProperty(main, StringToV8(isolate, path.back()), descriptor).FromMaybe(false));
}

void IsCallerInMainWorld(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> calling = isolate->GetCurrentContext();
  v8::Local<v8::Context> main;
  if (!Resolver()->MainWorldContext(calling).ToLocal(&main)) {
    ExceptionRaiser(isolate).ThrowError(kWorldBridgeNoFrameError);
    return;
  }
  info.GetReturnValue().Set(main == calling);
}

void InitWorldBridgeModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                           v8::Local<v8::Context> context, void*) {
  InitializeWorldBridgeModule(exports, context);
}

// Lives as long as its frame: AddWorldMembraneObserver allocates it and keeps no pointer, and it
// deletes itself in OnDestruct.
class WorldMembraneObserver : public content::RenderFrameObserver {
 public:
  explicit WorldMembraneObserver(content::RenderFrame* frame) : RenderFrameObserver(frame) {}

  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    if (world_id == content::kMainWorldId) return;
    v8::Isolate* isolate = context->GetIsolate();
    worlds_.emplace_back(isolate, context);
    // Weak, so that this list does not keep a dropped world's context alive; a collected context
    // leaves an empty handle, which the loops here must allow for.
    worlds_.back().SetWeak();
    // This does nothing while the main world has no engine document; DidCreateDocumentElement
    // tries again for the remembered worlds.
    Install(context);
  }

  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    if (world_id == content::kMainWorldId) return;
    std::erase_if(worlds_, [&](const v8::Global<v8::Context>& world) {
      return world.IsEmpty() || world == context;
    });
  }

  void DidCreateDocumentElement() override {
    for (const v8::Global<v8::Context>& world : worlds_) {
      if (world.IsEmpty()) continue;
      v8::Isolate* isolate = v8::Isolate::GetCurrent();
      v8::HandleScope scope(isolate);
      Install(world.Get(isolate));
    }
  }

  void OnDestruct() override { delete this; }

 private:
  void Install(v8::Local<v8::Context> world) {
    content::RenderFrame* frame = render_frame();
    if (!frame || !frame->GetWebFrame()) return;
    v8::Local<v8::Context> main = frame->GetWebFrame()->MainWorldScriptContext();
    if (main.IsEmpty() || content::EngineDocument(main).IsEmpty()) return;
    InstallWorldMembraneGlobals(main, world);
  }

  std::vector<v8::Global<v8::Context>> worlds_;
};

}  // namespace

void AddWorldMembraneObserver(content::RenderFrame* frame) { new WorldMembraneObserver(frame); }

void SetBridgeWorldResolver(BridgeWorldResolver* resolver) { g_resolver = resolver; }

bool DeepFreezeObject(v8::Local<v8::Object> object, v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  // One identity set for the whole call: each object is frozen once,
  // however many paths lead to it, and no hash can stand for another.
  return DeepFreeze(context, object, v8::Set::New(isolate));
}

void InitializeWorldBridgeModule(v8::Local<v8::Object> exports, v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  const std::pair<std::string_view, v8::FunctionCallback> functions[] = {
      {kPublishIntoWorld, &PublishIntoWorld},
      {kOverrideGlobalValue, &OverrideGlobalValue},
      {kOverrideGlobalProperty, &OverrideGlobalProperty},
      {kIsCallerInMainWorld, &IsCallerInMainWorld},
  };
  for (const auto& [name, callback] : functions) {
    // kThrow makes calling these with new a TypeError. A failed creation or set ends the process,
    // as ToLocalChecked and Check do.
    v8::Local<v8::Function> fn =
        v8::Function::New(context, callback, {}, 0, v8::ConstructorBehavior::kThrow).ToLocalChecked();
    fn->SetName(StringToV8(isolate, name));
    exports->Set(context, StringToV8(isolate, name), fn).Check();
  }
}

BRIVANEL_LINKED_MODULE(RegisterWorldBridgeModule, kWorldBridgeModule, InitWorldBridgeModule)

}  // namespace brivanel
