#include "renderer/extensions/renderer_extensions_client.h"

#include <utility>

#include "common/node/builtin_scripts.h"
#include "platform/base/json.h"
#include "platform/base/url.h"
#include "platform/binding/converter.h"
#include "platform/content/names.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/renderer_isolate.h"
#include "platform/content/renderer/web_local_frame.h"
#include "common/extensions/extension_wire_names.h"
#include "renderer/extensions/extension_background_worker.h"
#include "renderer/extensions/extension_names.h"

namespace brivanel {

namespace base = platform::base;
using platform::binding::StringToSymbol;
using platform::binding::StringToV8;
using platform::content::RenderFrame;

namespace {

RendererExtensionsClient* g_client = nullptr;

constexpr ScriptName kExtensionScriptNames[] = {
    {"extensionApiGlobal", kExtensionApiGlobal},
    {"extensionCallDroppedError", kExtensionCallDroppedError},
    {"extensionArgumentsNotJsonError", kExtensionArgumentsNotJsonError},
    {"extensionListenerTypeError", kExtensionListenerTypeError},
    {"extensionPortClosedError", kExtensionPortClosedError},
    {"extensionTabIdTypeError", kExtensionTabIdTypeError},
    {"extensionAddListenerMessage", kWireAddListenerMessage},
    {"extensionRemoveListenerMessage", kWireRemoveListenerMessage},
    {"extensionOpenChannelMessage", kWireOpenChannelMessage},
    {"extensionChannelOpenedMessage", kWireChannelOpenedMessage},
    {"extensionConnectMessage", kWireConnectMessage},
    {"extensionPostMessage", kWirePostMessage},
    {"extensionClosePortMessage", kWireClosePortMessage},
    {"extensionEventMessage", kWireEventMessage},
    {"extensionMessageEvent", kWireMessageEvent},
    {"extensionConnectEvent", kWireConnectEvent},
    {"extensionStorageChangedEvent", kWireStorageChangedEvent},
    {"extensionInstalledEvent", kWireInstalledEvent},
    {"extensionStartupEvent", kWireStartupEvent},
};

// The functions a content script's world lists (the browser refuses the
// others from it anyway).
constexpr std::string_view kContentScriptFunctions[] = {
    "runtime.getManifest", "storage.local.get",   "storage.local.set",
    "storage.local.remove", "storage.local.clear", "storage.local.getBytesInUse",
};

// One script context with the API: its frame, world, and the script's
// handler of the browser's messages. Natives name it by number, so a call
// after the context went finds nothing.
struct ApiContext {
  base::WeakPtr<RenderFrame> frame;
  int32_t world_id = 0;
  v8::Global<v8::Context> context;
  v8::Global<v8::Function> handler;
};

std::map<int, ApiContext>& Contexts() {
  static auto* contexts = new std::map<int, ApiContext>();
  return *contexts;
}
int g_next_context_id = 1;

ApiContext* ContextFromData(const v8::FunctionCallbackInfo<v8::Value>& info, int* id_out = nullptr) {
  if (!info.Data()->IsInt32()) return nullptr;
  const int id = info.Data().As<v8::Int32>()->Value();
  auto it = Contexts().find(id);
  if (it == Contexts().end() || !it->second.frame) return nullptr;
  if (id_out) *id_out = id;
  return &it->second;
}

std::string ArgText(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  if (!value->IsString()) return {};
  v8::String::Utf8Value utf8(isolate, value);
  return *utf8 ? std::string(*utf8, utf8.length()) : std::string();
}

void NativeRequest(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  int id = 0;
  ApiContext* context = ContextFromData(info, &id);
  if (!context || info.Length() < 3 || !info[0]->IsString() || !info[1]->IsString() ||
      !info[2]->IsFunction())
    return;
  auto done = std::make_shared<v8::Global<v8::Function>>(isolate, info[2].As<v8::Function>());
  context->frame->SendExtensionRequest(
      context->world_id, ArgText(isolate, info[0]), ArgText(isolate, info[1]),
      base::BindOnce(
          [](int id, std::shared_ptr<v8::Global<v8::Function>> done, v8::Isolate* isolate,
             uint32_t outcome, std::string results, std::string error) {
            auto it = Contexts().find(id);
            if (it == Contexts().end() || !it->second.frame) return;
            v8::HandleScope scope(isolate);
            v8::Local<v8::Context> context = it->second.context.Get(isolate);
            platform::content::ScriptEntryScope entry(isolate);
            v8::Context::Scope context_scope(context);
            v8::TryCatch try_catch(isolate);
            try_catch.SetVerbose(true);
            v8::Local<v8::Value> argv[] = {v8::Integer::NewFromUnsigned(isolate, outcome),
                                           StringToV8(isolate, results), StringToV8(isolate, error)};
            (void)done->Get(isolate)->Call(context, v8::Undefined(isolate), 3, argv);
          },
          id, done, isolate));
}

void NativeSend(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ApiContext* context = ContextFromData(info);
  if (!context || info.Length() < 1 || !info[0]->IsString()) return;
  context->frame->SendExtensionMessage(context->world_id, ArgText(info.GetIsolate(), info[0]));
}

void NativeSetHandler(const v8::FunctionCallbackInfo<v8::Value>& info) {
  ApiContext* context = ContextFromData(info);
  if (!context || info.Length() < 1 || !info[0]->IsFunction()) return;
  context->handler.Reset(info.GetIsolate(), info[0].As<v8::Function>());
}

int FindContextId(RenderFrame* frame, int32_t world_id) {
  for (auto& [id, c] : Contexts()) {
    if (c.frame.get() == frame && c.world_id == world_id) return id;
  }
  return 0;
}

// The frame's helper: it hears the browser's list and messages and the
// frame's contexts come and go.
class ExtensionFrameHelper : public platform::content::RenderFrameObserver {
 public:
  ExtensionFrameHelper(RenderFrame* frame, ExtensionDispatcher* dispatcher)
      : RenderFrameObserver(frame), dispatcher_(dispatcher) {}

  void OnExtensionList(const std::string& extensions) override {
    dispatcher_->SetExtensionList(extensions);
    std::optional<base::Value::Dict> list = base::JSONReader::ReadDict(extensions);
    context_type_ = list ? list->FindInt(kWireContextTypeKey).value_or(kWireExtensionPageContext) : kWireExtensionPageContext;
  }
  void DidCreateScriptContext(v8::Local<v8::Context> context, int32_t world_id) override {
    if (world_id != platform::content::kMainWorldId || !render_frame()) return;
    worker_.reset();
    // The extension's own document: its origin is the extension's.
    const base::Url& url = render_frame()->GetWebFrame()->GetDocumentURL();
    if (!url.is_valid() || !url.SchemeIs(platform::content::kExtensionScheme)) return;
    const base::Value::Dict* extension = dispatcher_->FindExtension(url.host());
    if (!extension) return;
    const bool background = context_type_ == kWireBackgroundPageContext;
    dispatcher_->InstallApi(render_frame(), context, world_id, url.host(),
                            background ? ExtensionContextType::kBackgroundPage
                                       : ExtensionContextType::kExtensionPage);
    // The hidden page of a worker background hosts the worker.
    const std::string* script = extension->FindString(kWireWorkerScriptKey);
    const std::string* base_url = extension->FindString(kWireUrlKey);
    if (background && script && base_url) {
      const base::Value::Dict* manifest = extension->FindDict(kWireManifestKey);
      const base::Value::Dict* entry = manifest ? manifest->FindDict("background") : nullptr;
      const std::string* kind = entry ? entry->FindString("type") : nullptr;
      StartWorker(url.host(), *base_url, *script, kind && *kind == "module");
    }
  }
  void WillReleaseScriptContext(v8::Local<v8::Context>, int32_t world_id) override {
    if (world_id == platform::content::kMainWorldId) worker_.reset();
    if (render_frame()) dispatcher_->ContextReleased(render_frame(), world_id);
  }
  void OnExtensionMessage(int32_t world_id, const std::string& message) override {
    if (world_id == kWireServiceWorkerWorldId) {
      if (worker_) worker_->DeliverMessage(message);
      return;
    }
    if (render_frame()) dispatcher_->DeliverMessage(render_frame(), world_id, message);
  }
  void OnDestruct() override {
    worker_.reset();
    if (render_frame()) dispatcher_->FrameGone(render_frame());
    delete this;
  }

 private:
  // The worker runs as one registered for the extension's base URL; the
  // client's check decides whether its global gets the API.
  void StartWorker(const std::string& extension_id, const std::string& scope, const std::string& script,
                   bool module) {
    RendererExtensionsClient* client = RendererExtensionsClient::Get();
    std::string info;
    if (client && client->AllowsServiceWorkerApi(scope, script))
      info = dispatcher_->ContextInfo(extension_id, /*content_script=*/false);
    worker_ = ExtensionBackgroundWorker::Start(render_frame(), script, module, std::move(info));
  }

  ExtensionDispatcher* const dispatcher_;
  int context_type_ = kWireExtensionPageContext;
  std::unique_ptr<ExtensionBackgroundWorker> worker_;
};

}  // namespace

// ---- The provider ------------------------------------------------------------------

std::vector<std::string_view> RendererExtensionApiProvider::NativeHandlerModules() const {
  return {kExtensionNativeModuleName};
}

std::vector<std::string_view> RendererExtensionApiProvider::HookedApis() const {
  return {kExtensionHookedApi, kTabsHookedApi};
}

// ---- The client ----------------------------------------------------------------------

RendererExtensionsClient::RendererExtensionsClient() {
  AddScriptNames(kExtensionScriptNames);
  g_client = this;
}

RendererExtensionsClient::~RendererExtensionsClient() {
  dispatcher_.reset();
  if (g_client == this) g_client = nullptr;
}

RendererExtensionsClient* RendererExtensionsClient::Get() { return g_client; }

void RendererExtensionsClient::AddAPIProvider(std::unique_ptr<RendererExtensionApiProvider> provider) {
  api_providers_.push_back(std::move(provider));
}

void RendererExtensionsClient::OnRenderThreadStarted() {
  std::vector<std::unique_ptr<RendererExtensionApiProvider>> providers = std::move(api_providers_);
  api_providers_.clear();
  dispatcher_ = std::make_unique<ExtensionDispatcher>(std::move(providers));
}

void RendererExtensionsClient::RenderFrameCreated(RenderFrame* frame) {
  if (dispatcher_) new ExtensionFrameHelper(frame, dispatcher_.get());
}

bool RendererExtensionsClient::AllowsServiceWorkerApi(const std::string& scope,
                                                      const std::string& script_url) const {
  const base::Url script(script_url);
  if (!script.is_valid() || !script.SchemeIs(platform::content::kExtensionScheme)) return false;
  const base::Value::Dict* extension = dispatcher_ ? dispatcher_->FindExtension(script.host()) : nullptr;
  if (!extension) return false;
  const std::string* worker = extension->FindString(kWireWorkerScriptKey);
  if (!worker) return false;
  const std::string* base_url = extension->FindString(kWireUrlKey);
  if (!base_url || scope != *base_url) return false;
  return script_url == *worker;
}

// ---- The dispatcher ------------------------------------------------------------------

ExtensionDispatcher::ExtensionDispatcher(
    std::vector<std::unique_ptr<RendererExtensionApiProvider>> providers)
    : providers_(std::move(providers)) {}

ExtensionDispatcher::~ExtensionDispatcher() = default;

void ExtensionDispatcher::SetExtensionList(const std::string& json) {
  std::optional<base::Value::Dict> list = base::JSONReader::ReadDict(json);
  if (!list) return;
  if (base::Value::List* extensions = list->FindList(kWireExtensionsKey)) extensions_ = std::move(*extensions);
  if (base::Value::List* functions = list->FindList(kWireFunctionsKey)) functions_ = std::move(*functions);
}

const base::Value::Dict* ExtensionDispatcher::FindExtension(const std::string& id) const {
  for (const base::Value& entry : extensions_) {
    const base::Value::Dict* dict = entry.GetIfDict();
    const std::string* entry_id = dict ? dict->FindString(kWireIdKey) : nullptr;
    if (entry_id && *entry_id == id) return dict;
  }
  return nullptr;
}

std::string ExtensionDispatcher::ContextInfo(const std::string& extension_id,
                                             bool content_script) const {
  base::Value::Dict info;
  info.Set(kWireExtensionIdKey, extension_id);
  info.Set("contentScript", content_script);
  const base::Value::Dict* extension = FindExtension(extension_id);
  const std::string* url = extension ? extension->FindString(kWireUrlKey) : nullptr;
  info.Set("baseUrl", url ? *url
                          : std::string(platform::content::kExtensionScheme) + "://" + extension_id + "/");
  const base::Value::Dict* manifest = extension ? extension->FindDict(kWireManifestKey) : nullptr;
  info.Set(kWireManifestKey, manifest ? manifest->Clone() : base::Value::Dict());
  // A web page's renderer holds no list of the session's functions: a
  // content script gets its fixed few.
  base::Value::List functions;
  if (content_script) {
    for (std::string_view f : kContentScriptFunctions) functions.Append(std::string(f));
  } else {
    for (const base::Value& name : functions_) {
      if (name.is_string()) functions.Append(name.GetString());
    }
  }
  info.Set(kWireFunctionsKey, std::move(functions));
  std::string info_json;
  base::JSONWriter::Write(info, &info_json);
  return info_json;
}

void ExtensionDispatcher::InstallApi(RenderFrame* frame, v8::Local<v8::Context> context,
                                     int32_t world_id, const std::string& extension_id,
                                     ExtensionContextType type) {
  if (type == ExtensionContextType::kWebPage || !frame) return;
  if (!FindBuiltinScript(kExtensionApiScriptId)) return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(context);
  // One API per context: a second install in the same context keeps the
  // first (its global cannot be replaced); a new document's context starts
  // over.
  if (const int existing = FindContextId(frame, world_id)) {
    if (Contexts()[existing].context.Get(isolate) == context) return;
    ContextReleased(frame, world_id);
  }
  const int id = g_next_context_id++;
  ApiContext& record = Contexts()[id];
  record.frame = frame->GetWeakPtr();
  record.world_id = world_id;
  record.context.Reset(isolate, context);

  const bool content_script = type == ExtensionContextType::kContentScript;
  const std::string info_json = ContextInfo(extension_id, content_script);

  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Object> natives = v8::Object::New(isolate);
  const auto add = [&](std::string_view name, v8::FunctionCallback callback) {
    v8::Local<v8::Function> function;
    if (v8::Function::New(context, callback, v8::Integer::New(isolate, id)).ToLocal(&function))
      (void)natives->Set(context, StringToSymbol(isolate, name), function);
  };
  add("request", &NativeRequest);
  add("send", &NativeSend);
  add("setHandler", &NativeSetHandler);
  (void)natives->Set(context, StringToSymbol(isolate, "info"), StringToV8(isolate, info_json));
  const std::string_view parameters[] = {kExtensionNativesParameter};
  v8::Local<v8::Function> script;
  if (!CompileBuiltinScript(context, kExtensionApiScriptId, parameters).ToLocal(&script)) return;
  v8::Local<v8::Value> argv[] = {natives};
  (void)script->Call(context, v8::Undefined(isolate), 1, argv);

  // The browser learns of the context; for a content-script world the
  // extension it says it is (the browser checks it).
  base::Value::Dict hello;
  hello.Set(kWireTypeKey, std::string(kWireContextMessage));
  hello.Set(kWireExtensionIdKey, extension_id);
  std::string hello_json;
  base::JSONWriter::Write(hello, &hello_json);
  frame->SendExtensionMessage(world_id, std::move(hello_json));
}

void ExtensionDispatcher::DeliverMessage(RenderFrame* frame, int32_t world_id,
                                         const std::string& message) {
  const int id = FindContextId(frame, world_id);
  if (!id) return;
  ApiContext& record = Contexts()[id];
  if (record.handler.IsEmpty()) return;
  v8::Isolate* isolate = v8::Isolate::GetCurrent();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> context = record.context.Get(isolate);
  v8::Local<v8::Function> handler = record.handler.Get(isolate);
  platform::content::ScriptEntryScope entry(isolate);
  v8::Context::Scope context_scope(context);
  v8::TryCatch try_catch(isolate);
  try_catch.SetVerbose(true);
  v8::Local<v8::Value> argv[] = {StringToV8(isolate, message)};
  (void)handler->Call(context, v8::Undefined(isolate), 1, argv);
}

void ExtensionDispatcher::ContextReleased(RenderFrame* frame, int32_t world_id) {
  if (const int id = FindContextId(frame, world_id)) Contexts().erase(id);
}

void ExtensionDispatcher::FrameGone(RenderFrame* frame) {
  for (auto it = Contexts().begin(); it != Contexts().end();) {
    if (!it->second.frame || it->second.frame.get() == frame)
      it = Contexts().erase(it);
    else
      ++it;
  }
}

// ---- The hooks for content-script worlds ---------------------------------------------

void DidCreateExtensionScriptContext(RenderFrame* frame, v8::Local<v8::Context> context,
                                     const std::string& extension_id, ExtensionContextType type) {
  RendererExtensionsClient* client = RendererExtensionsClient::Get();
  if (!client || !client->dispatcher() || !frame || context.IsEmpty()) return;
  // Only a content-script world of this frame.
  int32_t world_id = 0;
  platform::content::WebLocalFrame* web_frame =
      platform::content::WebLocalFrame::FromContext(context, &world_id);
  if (web_frame != frame->GetWebFrame() || world_id < kFirstExtensionWorldId) return;
  client->dispatcher()->InstallApi(frame, context, world_id, extension_id, type);
}

void WillReleaseExtensionScriptContext(RenderFrame* frame, v8::Local<v8::Context> context) {
  RendererExtensionsClient* client = RendererExtensionsClient::Get();
  if (!client || !client->dispatcher() || !frame) return;
  for (auto& [id, c] : Contexts()) {
    if (c.frame.get() == frame && c.context.Get(context->GetIsolate()) == context) {
      client->dispatcher()->ContextReleased(frame, c.world_id);
      return;
    }
  }
}

}  // namespace brivanel
