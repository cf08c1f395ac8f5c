// The session's extensions: loading an unpacked folder (a promise of its
// description, its warnings as a process warning), finding, listing and
// removing them, and the registry's notifications as the session's events.
#include <string>

#include <v8.h>

#include "browser/api/session/session.h"
#include "browser/api/session/session_names.h"
#include "browser/extensions/extension_names.h"
#include "browser/extensions/session_extension_system.h"
#include "browser/session_context.h"
#include "common/bindings/container_converters.h"
#include "common/bindings/pending_promise.h"
#include "common/bindings/value_converter.h"
#include "common/node/node_util.h"
#include "platform/base/file_path.h"
#include "platform/binding/converter.h"
#include "platform/binding/function_template.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_registry.h"

namespace brivanel {

namespace base = platform::base;
namespace binding = platform::binding;
namespace extensions = platform::extensions;

namespace {

bool SetKey(v8::Local<v8::Context> context, v8::Local<v8::Object> object, std::string_view key,
            v8::Local<v8::Value> value) {
  v8::Isolate* isolate = context->GetIsolate();
  if (value.IsEmpty()) return false;
  return object->CreateDataProperty(context, binding::StringToV8(isolate, key), value)
      .FromMaybe(false);
}

}  // namespace

// An extension's description, its keys in a fixed order. Empty when it
// cannot be made.
v8::MaybeLocal<v8::Object> ExtensionInfoToScript(v8::Isolate* isolate,
                                                 const extensions::Extension& extension) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Object> info = v8::Object::New(isolate);
  auto text = [&](std::string_view value) -> v8::Local<v8::Value> {
    return binding::StringToV8(isolate, value);
  };
  if (!SetKey(context, info, kExtensionIdKey, text(extension.id())) ||
      !SetKey(context, info, kExtensionNameKey, text(extension.name())) ||
      !SetKey(context, info, kExtensionPathKey, text(extension.path().AsUTF8Unsafe())) ||
      !SetKey(context, info, kExtensionUrlKey, text(extension.url())) ||
      !SetKey(context, info, kExtensionVersionKey, text(extension.version())) ||
      !SetKey(context, info, kExtensionManifestKey, BaseValueToV8(isolate, extension.manifest())))
    return {};
  return scope.Escape(info);
}

// The descriptions of a list; empty when any cannot be made.
v8::MaybeLocal<v8::Array> ExtensionListToV8(
    v8::Isolate* isolate, const std::vector<std::shared_ptr<const extensions::Extension>>& list) {
  v8::EscapableHandleScope scope(isolate);
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  v8::Local<v8::Array> array = v8::Array::New(isolate, static_cast<int>(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    v8::Local<v8::Object> item;
    if (!ExtensionInfoToScript(isolate, *list[i]).ToLocal(&item) ||
        !array->Set(context, static_cast<uint32_t>(i), item).FromMaybe(false))
      return {};
  }
  return scope.Escape(array);
}

// Resolves with the description, after a process warning when the load
// had something to say; rejects with the error otherwise.
void SettleExtensionLoad(PendingPromise promise,
                         std::shared_ptr<const extensions::Extension> extension,
                         const std::string& text) {
  if (promise.IsEmpty()) return;
  if (!extension) {
    promise.RejectWithErrorMessage(text);
    return;
  }
  v8::Isolate* isolate = promise.isolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = promise.GetContext();
  v8::Context::Scope context_scope(context);
  if (!text.empty()) EmitProcessWarningInCurrentEnvironment(text, kExtensionWarningType);
  v8::Local<v8::Object> info;
  if (!ExtensionInfoToScript(isolate, *extension).ToLocal(&info)) return;
  ResolvePromiseWithValue(promise, info);
}

void Session::BindExtensionMembers(Builder& builder) {
  builder.SetMethod(kLoadExtensionMethod, &Session::LoadUnpackedExtension)
      .SetMethod(kRemoveExtensionMethod, &Session::DropExtension)
      .SetMethod(kGetExtensionMethod, &Session::FindExtension)
      .SetMethod(kGetAllExtensionsMethod, &Session::ListExtensions);
}

v8::Local<v8::Promise> Session::LoadUnpackedExtension(ScriptArguments* args) {
  v8::Isolate* isolate = args->isolate();
  PendingPromise promise(isolate);
  v8::Local<v8::Promise> handle = promise.GetPromise();
  base::FilePath path;
  if (!args->GetNext(&path)) {
    binding::ThrowArgumentConversionError(args, {}, 0);
    return handle;
  }
  // The path's form is judged before the session's kind.
  if (!path.IsAbsolute()) {
    promise.RejectWithErrorMessage(kRelativeExtensionPathError);
    return handle;
  }
  SessionExtensionSystem* system = context_ ? SessionExtensionSystem::Get(context_) : nullptr;
  if (!context_ || context_->IsInMemory() || !system) {
    promise.RejectWithErrorMessage(kInMemoryExtensionError);
    return handle;
  }
  int flags = extensions::kFollowSymlinksAnywhere;
  v8::Local<v8::Value> options;
  if (args->TakeNext(&options) && options->IsObject()) {
    v8::Local<v8::Value> allow;
    if (options.As<v8::Object>()
            ->Get(isolate->GetCurrentContext(), binding::StringToV8(isolate, kAllowFileAccessOption))
            .ToLocal(&allow) &&
        allow->IsTrue())
      flags |= extensions::kAllowFileAccess;
  }
  system->LoadExtension(path, flags, base::BindOnce(&SettleExtensionLoad, std::move(promise)));
  return handle;
}

void Session::DropExtension(const std::string& id) {
  SessionExtensionSystem* system = context_ ? SessionExtensionSystem::Get(context_) : nullptr;
  if (!system || !system->loader()) return;
  system->loader()->registrar()->RemoveExtension(id, extensions::UnloadedReason::kUninstall);
}

v8::Local<v8::Value> Session::FindExtension(v8::Isolate* isolate, const std::string& id) {
  SessionExtensionSystem* system = context_ ? SessionExtensionSystem::Get(context_) : nullptr;
  std::shared_ptr<const extensions::Extension> extension =
      system ? system->registry()->GetExtensionById(id, extensions::ExtensionRegistry::kEverything)
             : nullptr;
  v8::Local<v8::Object> info;
  if (!extension || !ExtensionInfoToScript(isolate, *extension).ToLocal(&info))
    return v8::Null(isolate);
  return info;
}

v8::Local<v8::Value> Session::ListExtensions(v8::Isolate* isolate) {
  std::vector<std::shared_ptr<const extensions::Extension>> list;
  if (SessionExtensionSystem* system = context_ ? SessionExtensionSystem::Get(context_) : nullptr) {
    for (const auto& [id, extension] : system->registry()->GenerateInstalledExtensionsSet()) {
      // The runtime's own are not the application's.
      if (extension->location() != extensions::ManifestLocation::kComponent)
        list.push_back(extension);
    }
  }
  v8::Local<v8::Array> array;
  if (!ExtensionListToV8(isolate, list).ToLocal(&array)) return v8::Undefined(isolate);
  return array;
}

// ---- Registry events ----------------------------------------------------------------------

void Session::ObserveExtensions() {
  SessionExtensionSystem* system = context_ ? SessionExtensionSystem::Get(context_) : nullptr;
  if (!system) return;
  system->registry()->AddObserver(&extension_watch_);
  observed_extensions_ = system->GetWeakPtr();
  if (ExtensionLoader* loader = system->loader()) {
    loader->set_problem_reporter(
        base::BindRepeating(&Session::ReportExtensionProblem, weak_factory_.GetWeakPtr()));
  }
}

void Session::StopObservingExtensions() {
  if (SessionExtensionSystem* system = observed_extensions_.get()) {
    system->registry()->RemoveObserver(&extension_watch_);
    if (ExtensionLoader* loader = system->loader()) loader->set_problem_reporter({});
  }
  observed_extensions_.reset();
}

void Session::EmitExtensionEvent(std::string_view name, const extensions::Extension& extension) {
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!isolate_) return;
  v8::HandleScope scope(isolate_);
  if (!GetWrapper(isolate_).ToLocal(&wrapper) || !wrapper->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> info;
  if (!ExtensionInfoToScript(isolate_, extension).ToLocal(&info)) return;
  Emit(name, v8::Local<v8::Value>(info));
}

void Session::ReportExtensionProblem(const std::string& text) {
  v8::Local<v8::Object> wrapper;
  v8::Local<v8::Context> context;
  if (!isolate_) return;
  v8::HandleScope scope(isolate_);
  if (!GetWrapper(isolate_).ToLocal(&wrapper) || !wrapper->GetCreationContext().ToLocal(&context))
    return;
  v8::Context::Scope context_scope(context);
  EmitProcessWarningInCurrentEnvironment(text, kExtensionWarningType);
}

void Session::ExtensionWatch::OnExtensionLoaded(const extensions::Extension& extension) {
  session_->EmitExtensionEvent(kExtensionLoadedEvent, extension);
}

void Session::ExtensionWatch::OnExtensionReady(const extensions::Extension& extension) {
  session_->EmitExtensionEvent(kExtensionReadyEvent, extension);
}

void Session::ExtensionWatch::OnExtensionUnloaded(const extensions::Extension& extension,
                                                  extensions::UnloadedReason) {
  session_->EmitExtensionEvent(kExtensionUnloadedEvent, extension);
}

}  // namespace brivanel
