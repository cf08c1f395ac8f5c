/*
 * Runs the sandbox bundle in eligible frames and passes it the process events. An observer, one
 * per frame, reports contexts and document notices to the client. A main-world context that passes
 * RunsBundle puts the frame in both injected_frames_ (with an empty handle) and pending_frames_;
 * the document element takes it out of pending_frames_ and RunBundle then records the context,
 * calls the bundle with a fresh binding object and sends the loaded event. Document start and end
 * follow for injected frames, and the release of the recorded context sends exit. Events reach
 * script through InvokeProcessEventCallback, which looks up the callback under a hidden key on the
 * global at each call.
 */
#include "renderer/sandboxed_renderer_client.h"

#include <chrono>
#include <string>
#include <vector>

#include "common/bindings/script_dictionary.h"
#include "common/bindings/script_scopes.h"
#include "common/crash_keys.h"
#include "common/node/builtin_modules.h"
#include "common/node/linked_module.h"
#include "common/node/names.h"
#include "common/node/node_util.h"
#include "common/node/process_bindings.h"
#include "common/node/process_kind.h"
#include "platform/base/process_info.h"
#include "platform/base/process_metrics.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/names.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/names.h"
#include "renderer/renderer_modules.h"

namespace brivanel {
namespace {

using platform::binding::StringToV8;

// Puts the name in place of the first "%s": a format of "no %s here" with the name "fs" gives "no
// fs here". The format must contain "%s", since replace throws when find returns npos.
std::string FormatNoModule(std::string_view name) {
  std::string text(kSandboxNoModuleFormat);
  size_t at = text.find("%s");
  text.replace(at, 2, name);
  return text;
}

// False when the function can't be made or the property can't be defined. With kThrow, calling the
// function with `new` throws a TypeError instead of building an object.
bool SetFunction(v8::Local<v8::Context> context, v8::Local<v8::Object> target,
                 std::string_view name, v8::FunctionCallback callback) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Function> function;
  if (!v8::Function::New(context, callback, {}, 0, v8::ConstructorBehavior::kThrow)
           .ToLocal(&function))
    return false;
  return target->CreateDataProperty(context, StringToV8(isolate, name), function).FromMaybe(false);
}

// The property can't be overwritten, deleted or redefined by script, but it still shows up in
// enumeration, because DontEnum is not among the attributes. A failure to define it is ignored.
void SetReadOnly(v8::Local<v8::Context> context, v8::Local<v8::Object> target,
                 std::string_view name, v8::Local<v8::Value> value) {
  (void)target->DefineOwnProperty(context, StringToV8(context->GetIsolate(), name), value,
                                  static_cast<v8::PropertyAttribute>(v8::ReadOnly | v8::DontDelete));
}

// The getter's cache on the global: made on first use with a null
// prototype, so that nothing inherited ("constructor", or a name a page
// put on Object.prototype) can pass for a module.
v8::MaybeLocal<v8::Object> ModuleCache(v8::Local<v8::Context> context) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Private> key = HiddenValueKey(isolate, kSandboxModuleCacheKey);
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> value;
  if (global->HasPrivate(context, key).FromMaybe(false) &&
      global->GetPrivate(context, key).ToLocal(&value) && value->IsObject())
    return value.As<v8::Object>();
  v8::Local<v8::Object> cache = v8::Object::New(isolate, v8::Null(isolate), nullptr, nullptr, 0);
  // A cache that can't be stored is not handed out: the next call would not find it and would
  // initialise the modules a second time.
  if (!global->SetPrivate(context, key, cache).FromMaybe(false)) return {};
  return cache;
}

}  // namespace

// Answers from the cache when it can, else initialises the linked module into a new exports object
// and caches that. The cache hangs on the current context's global, so two contexts get separate
// exports for the same name.
void SandboxedGetBinding(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // The argument is tested, not converted, so an object with its own toString never runs script
  // here. A missing argument is reported as "undefined", any other non-string by a fixed text.
  if (info.Length() < 1 || !info[0]->IsString()) {
    isolate->ThrowException(v8::Exception::TypeError(
        StringToV8(isolate, FormatNoModule(info.Length() < 1 ? "undefined" : "(not a string)"))));
    return;
  }
  v8::Local<v8::String> name = info[0].As<v8::String>();
  const std::string module_name = platform::binding::V8ToString(isolate, name);
  v8::Local<v8::Object> cache;
  if (!ModuleCache(context).ToLocal(&cache)) return;
  // Own properties only: the cache has no prototype, but a page could not
  // reach it anyway; this keeps the rule where it matters.
  if (cache->HasOwnProperty(context, name).FromMaybe(false)) {
    v8::Local<v8::Value> cached;
    if (!cache->Get(context, name).ToLocal(&cached)) return;
    // A cached value counts only if it is an object; anything else falls through to a new
    // initialisation, whose exports then replace it.
    if (cached->IsObject()) {
      info.GetReturnValue().Set(cached);
      return;
    }
  }
  const node::node_module* record = FindLinkedModule(module_name);
  // A module without a context-aware initialiser can't be set up in this context, so it gives the
  // same error as an unknown name.
  if (!record || !record->nm_context_register_func) {
    isolate->ThrowException(
        v8::Exception::Error(StringToV8(isolate, FormatNoModule(module_name))));
    return;
  }
  v8::Local<v8::Object> exports = v8::Object::New(isolate);
  record->nm_context_register_func(exports, v8::Null(isolate), context, record->nm_priv);
  // The exports enter the cache only once the initialiser has returned, so a lookup never finds a
  // half-filled object. If the store fails, nothing is returned either.
  if (!cache->CreateDataProperty(context, name, exports).FromMaybe(false)) return;
  info.GetReturnValue().Set(exports);
}

void SandboxedCreatePreloadScript(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  if (info.Length() < 1 || !info[0]->IsString()) return;
  // Named by the preload's path, from its first line: its stacks and
  // console lines point into the preload, not into the runner.
  v8::Local<v8::Value> name = info.Length() > 1 && info[1]->IsString()
                                  ? info[1]
                                  : v8::Local<v8::Value>(v8::String::Empty(isolate));
  v8::ScriptOrigin origin(isolate, name);
  // Declared outside the block so that the script outlives the try_catch. That scope has to close
  // before the run, or it would swallow the preload's own exceptions along with compile errors.
  v8::Local<v8::Script> script;
  {
    // A compile error yields nothing, not a throw.
    v8::TryCatch try_catch(isolate);
    if (!v8::Script::Compile(context, info[0].As<v8::String>(), &origin).ToLocal(&script)) return;
  }
  // A throw from the run reaches the bundle, which reports it.
  v8::Local<v8::Value> result;
  if (script->Run(context).ToLocal(&result)) info.GetReturnValue().Set(result);
}

// Subtracts the creation time from the system clock: a process created at 12:00:00 and asked at
// 12:00:02.5 gives 2.5. An unknown creation time gives 0, and so does a negative difference, which
// a clock set back can cause.
void SandboxedProcessUptime(const v8::FunctionCallbackInfo<v8::Value>& info) {
  auto created = platform::base::GetProcessCreationTime(platform::base::GetCurrentProcId());
  double seconds = 0;
  if (created) {
    seconds = std::chrono::duration<double>(std::chrono::system_clock::now() - *created).count();
    if (seconds < 0) seconds = 0;
  }
  info.GetReturnValue().Set(seconds);
}

// Opens no handle scope of its own, so the caller must have one; the callers here also enter the
// context first. The callback is passed as its own receiver, so a non-arrow function sees itself
// as `this`.
void InvokeProcessEventCallback(v8::Local<v8::Context> context, std::string_view event) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::Local<v8::Private> key = HiddenValueKey(isolate, kSandboxEventCallbackKey);
  v8::Local<v8::Object> global = context->Global();
  v8::Local<v8::Value> callback;
  if (!global->HasPrivate(context, key).FromMaybe(false) ||
      !global->GetPrivate(context, key).ToLocal(&callback) || !callback->IsFunction())
    return;
  // Keeps a throw in the callback from reaching the native caller. It is not verbose, so message
  // listeners don't hear of the error either.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> argv[] = {StringToV8(isolate, event)};
  (void)callback.As<v8::Function>()->Call(context, callback, 1, argv);
}

SandboxedRendererClient::SandboxedRendererClient() {
  // Has to come before RegisterBuiltinModules, which calls the registration function handed over
  // here; in the other order the renderer's own modules would be missing from SandboxedGetBinding.
  InstallRendererModules();
  RegisterBuiltinModules();
  metrics_ = platform::base::ProcessMetrics::CreateCurrentProcessMetrics();
}

SandboxedRendererClient::~SandboxedRendererClient() {
  pending_frames_.clear();
  injected_frames_.clear();
  metrics_.reset();
}

bool SandboxedRendererClient::RunsBundle(v8::Local<v8::Context> context,
                                         platform::content::RenderFrame* frame,
                                         int32_t world_id) {
  // The frame is tested before its flags are read, so a null frame simply gives false.
  // ShouldLoadPreload is asked only when the world and the sandbox flag already fit.
  return world_id == 0 && frame &&
         (frame->renderer_flags() & platform::content::kRendererFlagSandbox) &&
         ShouldLoadPreload(context, frame);
}

namespace {
// Brings a frame's contexts and document notices to the client; owns
// itself and goes with the frame.
class SandboxFrameObserver : public platform::content::RenderFrameObserver {
 public:
  SandboxFrameObserver(platform::content::RenderFrame* frame, SandboxedRendererClient* client)
      : RenderFrameObserver(frame), client_(client) {}

  // Reports the contexts of all worlds; RunsBundle picks out the main world by its id.
  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    client_->OnMainWorldContextCreated(context, render_frame(), world_id);
  }
  // With context isolation the bundle's world goes before the main world.
  void WillReleaseScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    // The world id is not passed on, since the client decides by comparing the context itself with
    // the recorded one.
    client_->OnScriptContextReleased(context, render_frame());
  }
  void DidCreateDocumentElement() override { client_->OnDocumentElementCreated(render_frame()); }
  void RunScriptsAtDocumentStart() override { client_->OnDocumentStart(render_frame()); }
  void RunScriptsAtDocumentEnd() override { client_->OnDocumentEnd(render_frame()); }
  // The client must forget the frame before the observer goes, because its map and set are keyed
  // by the frame's pointer. Nothing may touch a member after the delete.
  void OnDestruct() override {
    client_->OnFrameGone(render_frame());
    delete this;
  }

 private:
  // Not owned: the client has to outlive the observers it creates.
  SandboxedRendererClient* const client_;
};
}  // namespace

void SandboxedRendererClient::RenderFrameCreated(platform::content::RenderFrame* frame) {
  new SandboxFrameObserver(frame, this);
  OnFrameCreated(frame);
}

void SandboxedRendererClient::InitializeBindings(v8::Local<v8::Object> binding,
                                                 v8::Local<v8::Context> context,
                                                 platform::content::RenderFrame* frame) {
  v8::Isolate* isolate = context->GetIsolate();
  SetFunction(context, binding, kSandboxGetModule, &SandboxedGetBinding);
  SetFunction(context, binding, kSandboxCreatePreloadScript, &SandboxedCreatePreloadScript);
  v8::Local<v8::Object> process = v8::Object::New(isolate);
  (void)binding->CreateDataProperty(context, StringToV8(isolate, kSandboxProcessObject), process);

  // The metrics object is shared by the process objects of all frames and stays owned by the
  // client, which passes it as a raw pointer.
  ProcessBindings::BindProcessMethods(process, metrics_.get());
  // Without a frame the object is still built, only without the frame's process information.
  if (frame) BindProcessInfo(isolate, process, frame);
  SetFunction(context, process, kSandboxUptimeMethod, &SandboxedProcessUptime);
  const std::vector<std::string> arguments = GetStoredProcessArguments();
  v8::Local<v8::Array> argv = v8::Array::New(isolate, static_cast<int>(arguments.size()));
  // Copies the stored arguments in order: two arguments fill indices 0 and 1. Unlike the three
  // values below, argv is a plain property that script may replace.
  for (size_t i = 0; i < arguments.size(); ++i)
    (void)argv->CreateDataProperty(context, static_cast<uint32_t>(i),
                                   StringToV8(isolate, arguments[i]));
  (void)process->CreateDataProperty(context, StringToV8(isolate, kSandboxArgvKey), argv);
  SetReadOnly(context, process, kSandboxPidKey,
              v8::Integer::New(isolate, platform::base::GetCurrentProcId()));
  SetReadOnly(context, process, kSandboxedProcessKey, v8::True(isolate));
  SetReadOnly(context, process, kProcessTypeProperty, StringToV8(isolate, kRendererProcessType));
}

void SandboxedRendererClient::OnMainWorldContextCreated(v8::Local<v8::Context> context,
                                                        platform::content::RenderFrame* frame,
                                                        int32_t world_id) {
  if (!RunsBundle(context, frame, world_id)) return;
  // Creates the entry, or drops the handle an earlier context left in it. From here on IsInjected
  // is true although the bundle has not run; a document event in between finds no callback on the
  // new global and does nothing.
  injected_frames_[frame].Reset();
  // The page's window and document come with the document engine, after
  // the context: the bundle runs once the document element exists, still
  // before any of the page's scripts.
  pending_frames_.insert(frame);
}

void SandboxedRendererClient::OnDocumentElementCreated(platform::content::RenderFrame* frame) {
  // Erasing first makes this a one-time step for each eligible context: a further notice finds
  // nothing to erase and returns. A frame that then turns out to have no web frame or context is
  // not tried again.
  if (pending_frames_.erase(frame) == 0) return;
  platform::content::WebLocalFrame* web_frame = frame->GetWebFrame();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!web_frame || !isolate) return;
  v8::HandleScope handle_scope(isolate);
  // Not necessarily the main-world context that made the frame eligible: with context isolation
  // this is the preload's own world.
  v8::Local<v8::Context> context = GetFrameContext(web_frame, isolate);
  if (!context.IsEmpty()) RunBundle(context, frame);
}

void SandboxedRendererClient::RunBundle(v8::Local<v8::Context> context,
                                        platform::content::RenderFrame* frame) {
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(context);
  auto injected = injected_frames_.find(frame);
  // Recorded before the bundle runs, so that a release of the context finds it even if that
  // happens during the call below.
  if (injected != injected_frames_.end()) injected->second.Reset(isolate, context);
  v8::Local<v8::Object> binding = v8::Object::New(isolate);
  InitializeBindings(binding, context, frame);
  const std::string_view parameters[] = {kSandboxBindingParameter};
  v8::Local<v8::Value> arguments[] = {binding};
  (void)CompileAndCallBuiltin(context, kSandboxBundleId, parameters, arguments);
  // Depends on the bundle having left its callback during the call above. If it has left none,
  // this does nothing.
  InvokeProcessEventCallback(context, kProcessLoadedEvent);
}

void SandboxedRendererClient::OnScriptContextReleased(v8::Local<v8::Context> context,
                                                      platform::content::RenderFrame* frame) {
  // The main world going ends a bundle still waiting for its document.
  const bool main_world = frame->GetWebFrame() && context == frame->GetWebFrame()->MainWorldScriptContext();
  // Released contexts fall into three cases. The recorded one sends exit and loses its entry; the
  // main world with another or no context recorded drops the entry silently; any other world
  // leaves the entry alone, as the bundle's context may still be alive.
  if (main_world) pending_frames_.erase(frame);
  auto injected = injected_frames_.find(frame);
  if (injected == injected_frames_.end()) return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  // The handle is empty while the bundle has not run, and then no context counts as the one it ran
  // in, so no exit is sent.
  const bool ran_here = !injected->second.IsEmpty() && injected->second.Get(isolate) == context;
  if (!ran_here) {
    if (main_world) injected_frames_.erase(injected);
    return;
  }
  // Goes before the callback runs: the frame no longer counts as injected while the exit handlers
  // run, and the iterator is not used after script has had control.
  injected_frames_.erase(injected);
  // Calling into script needs a microtask scope; this kind does not run the queue when it closes,
  // so the exit event starts no further script by itself.
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), true,
                            v8::MicrotasksScope::kDoNotRunMicrotasks);
  v8::Context::Scope context_scope(context);
  InvokeProcessEventCallback(context, kProcessExitEvent);
}

namespace {
// Looks the runtime context up anew for each event, with the same guards as
// OnDocumentElementCreated, and enters it for the call. A frame without a web frame or context
// loses the event; it is not kept for later.
void EmitDocumentEvent(RendererClientCommon* client, platform::content::RenderFrame* frame,
                       std::string_view event) {
  platform::content::WebLocalFrame* web_frame = frame->GetWebFrame();
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  if (!web_frame || !isolate) return;
  v8::HandleScope handle_scope(isolate);
  v8::Local<v8::Context> context = client->GetFrameContext(web_frame, isolate);
  if (context.IsEmpty()) return;
  MicrotaskScope microtasks(isolate, context->GetMicrotaskQueue(), true,
                            v8::MicrotasksScope::kDoNotRunMicrotasks);
  v8::Context::Scope context_scope(context);
  InvokeProcessEventCallback(context, event);
}
}  // namespace

void SandboxedRendererClient::OnDocumentStart(platform::content::RenderFrame* frame) {
  // Frames that never became eligible are skipped here, before any context is looked up.
  if (IsInjected(frame)) EmitDocumentEvent(this, frame, kDocumentStartEvent);
}

void SandboxedRendererClient::OnDocumentEnd(platform::content::RenderFrame* frame) {
  if (IsInjected(frame)) EmitDocumentEvent(this, frame, kDocumentEndEvent);
}

}  // namespace brivanel
