#include "renderer/renderer_client_common.h"

#include "platform/content/renderer/spell_check_provider.h"

#include "common/api/page_ipc_answer_names.h"
#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "common/fuses.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/names.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/scheme_registry.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/api/script_execution.h"
#include "renderer/api/world_bridge_module.h"
#include "renderer/frame_script_observer.h"
#include "renderer/names.h"
#include "renderer/api/frame_bindings.h"
#include "renderer/content_settings_observer.h"
#include "renderer/extensions/content_script_injector.h"
#include "renderer/extensions/content_script_set.h"
#include "renderer/api/renderer_ipc.h"
#include "common/api/guest_page_request_names.h"
#include "renderer/renderer_message_receiver.h"
#include "renderer/extensions/renderer_extensions_client.h"
#include "common/extensions/extension_common_client.h"
#include "renderer/test_ipc.h"

namespace brivanel {
namespace {

// Not owned. The client constructed last is the one Get() returns.
RendererClientCommon* g_client = nullptr;

// The fixed texts the renderer's own scripts (lib/renderer) read.
constexpr ScriptName kRendererScriptNames[] = {
    {"ipcChannelTypeError", kScriptIpcChannelTypeError},
    {"ipcListenerTypeError", kScriptIpcListenerTypeError},
    {"rendererIpcModule", kRendererIpcModule},
    {"rendererIpcExport", kRendererIpcExport},
    {"scriptIpcHiddenKey", kScriptIpcHiddenKey},
    {"scriptIpcBuiltin", kScriptIpcBuiltin},
    {"pageIpcBuiltin", kPageIpcBuiltin},
    {"preloadPathsChannel", kPreloadPathsChannel},
    {"documentStartEvent", kDocumentStartEvent},
    {"documentEndEvent", kDocumentEndEvent},
    {"pageGlobalPrefix", kPageGlobalPrefix},
    {"pageGlobalNameList", kPageGlobalNameList},
    {"nodeIntegrationHiddenKey", kNodeIntegrationHiddenKey},
    {"pageIpcExportKey", kPageIpcExportKey},
    {"preloadErrorLog", kPreloadErrorLog},
    {"processContextIsolatedKey", kProcessContextIsolatedKey},
    {"ipcErrorKey", kIpcErrorKey},
    {"replyNeverSentError", kReplyNeverSentError},
    {"ipcPageGoneError", kIpcPageGoneError},
    {"pageIpcRequestFailedFormat", kPageIpcRequestFailedFormat},
    {"guestPageElementName", kGuestPageElementName},
    {"guestContentElementName", kGuestContentElementName},
    {"allowGuestElementDefinitionName", kAllowGuestElementDefinitionName},
    {"markGuestElementName", kMarkGuestElementName},
    {"guestRequestName", kGuestRequestName},
    {"childFrameRoutingIdName", kChildFrameRoutingIdName},
};

// True when at least one bit of `flag` is set, so a mask of several bits would not require all of
// them.
bool HasFlag(platform::content::RenderFrame* frame, uint32_t flag) {
  return (frame->renderer_flags() & flag) != 0;
}

}  // namespace

// Without an initialised command line the scheme lists are skipped and the client id stays empty,
// but the script names and g_client are set all the same.
RendererClientCommon::RendererClientCommon() {
  if (platform::base::CommandLine::InitializedForCurrentProcess()) {
    const platform::base::CommandLine& command_line =
        *platform::base::CommandLine::ForCurrentProcess();
    // The privileges the browser gave schemes (its scheme-list switches),
    // before any document of this renderer asks for them.
    for (const std::string& scheme : ReadSchemeListSwitch(command_line, kServiceWorkerSchemesSwitch))
      platform::content::AddServiceWorkerScheme(scheme);
    for (const std::string& scheme : ReadSchemeListSwitch(command_line, kStandardSchemesSwitch))
      platform::content::AddStandardScheme(scheme, platform::content::SchemeType::kWithHost);
    for (const std::string& scheme : ReadSchemeListSwitch(command_line, kCorsSchemesSwitch))
      platform::content::AddCorsEnabledScheme(scheme);
    for (const std::string& scheme : ReadSchemeListSwitch(command_line, kSecureSchemesSwitch))
      platform::content::AddSecureScheme(scheme);
    // The first part of the context ids that BindProcessInfo builds.
    renderer_client_id_ = command_line.GetSwitchValueASCII(kRendererClientIdSwitch);
  }
  AddScriptNames(kRendererScriptNames);
  g_client = this;
}

void RendererClientCommon::RenderThreadStarted() {
  // The runtime's element names are kept from pages from the first
  // document on.
  AddReservedElementNames();
  // The extension layer: the process's common client, then the renderer's
  // client with the runtime's API provider and the dispatcher made from it.
  extensions_common_client_ = std::make_unique<ExtensionCommonClient>();
  ExtensionCommonClient::Set(extensions_common_client_.get());
  extensions_client_ = std::make_unique<RendererExtensionsClient>();
  extensions_client_->AddAPIProvider(std::make_unique<RendererExtensionApiProvider>());
  extensions_client_->OnRenderThreadStarted();
  if (platform::base::CommandLine::InitializedForCurrentProcess()) {
    const platform::base::CommandLine& command_line =
        *platform::base::CommandLine::ForCurrentProcess();
    for (const std::string& scheme : ReadSchemeListSwitch(command_line, kBypassCspSchemesSwitch))
      platform::content::AddCspBypassingScheme(scheme);
    for (const std::string& scheme : ReadSchemeListSwitch(command_line, kCodeCacheSchemesSwitch))
      platform::content::AddCodeCacheScheme(scheme);
  }
  if (IsFileProtocolPrivilegesEnabled())
    platform::content::AddServiceWorkerScheme(platform::content::kFileScheme);
}

// Walks the value once from separator to separator; order and duplicates are kept. Writing the
// separator as |, the value "a| |b" gives "a" from 0 to 1, then a blank item from 2 to 3 that
// trims to nothing and is dropped, then "b" from 4 to the end at 5. `start` becomes 6, past the
// size of 5, and the loop ends.
std::vector<std::string> RendererClientCommon::ReadSchemeListSwitch(
    const platform::base::CommandLine& command_line, std::string_view name) {
  std::vector<std::string> schemes;
  const std::string value = command_line.GetSwitchValueASCII(name);
  size_t start = 0;
  // An empty value, or one that ends in a separator, gets a last pass with an empty item, which is
  // dropped. The loop ends only because each pass moves `start` on by at least the separator's
  // length, so the separator must not be empty.
  while (start <= value.size()) {
    size_t end = value.find(kSchemeListSeparator, start);
    if (end == std::string::npos) end = value.size();
    std::string_view item(value.data() + start, end - start);
    // std::isspace is undefined for negative values, which a plain char can hold for bytes above
    // 127; hence the cast.
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
      item.remove_prefix(1);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
      item.remove_suffix(1);
    // The item must be copied, as the view points into `value`, which goes when this function
    // returns.
    if (!item.empty()) schemes.emplace_back(item);
    start = end + kSchemeListSeparator.size();
  }
  return schemes;
}

bool RendererClientCommon::ShouldLoadPreload(v8::Local<v8::Context> context,
                                             platform::content::RenderFrame* frame) {
  // A DevTools front end's frames run it too: the front end's own pages
  // are made of frames. The test is on the frame's own committed origin.
  const bool qualifies =
      frame->IsMainFrame() ||
      frame->GetWebFrame()->GetOriginURL().scheme() == platform::content::kDevToolsScheme ||
      frame->GetWebFrame()->GetOriginURL().scheme() == platform::content::kExtensionScheme ||
      HasFlag(frame, platform::content::kRendererFlagNodeIntegrationInSubFrames);
  return qualifies && !IsGuestPageFrame(context, frame);
}

bool RendererClientCommon::ShouldNotifyClient(platform::content::RenderFrame* frame,
                                              int32_t world_id) {
  // Only the exact address counts as blank: about:blank with a query or a fragment is treated like
  // any other document.
  return ShouldNotifyClient(frame->renderer_flags(), frame->IsMainFrame(),
                            frame->GetWebFrame()->GetDocumentURL().spec() == "about:blank",
                            world_id);
}

// With isolation, a main frame answers true for the preload world alone. A subframe does so only
// when the subframes flag is set too; with isolation but without that flag, it answers for the
// main world. Without isolation the main world is picked for both kinds of frame.
bool RendererClientCommon::ShouldNotifyClient(uint32_t renderer_flags, bool main_frame,
                                              bool about_blank, int32_t world_id) {
  const bool subframes =
      (renderer_flags & platform::content::kRendererFlagNodeIntegrationInSubFrames) != 0;
  // Tested before a world is chosen, so such a subframe answers false for every world. A main
  // frame on about:blank is not held back.
  if (subframes && !main_frame && about_blank) return false;
  if ((renderer_flags & platform::content::kRendererFlagContextIsolation) &&
      (main_frame || subframes))
    return world_id == kPreloadWorldId;
  return world_id == platform::content::kMainWorldId;
}

void RendererClientCommon::BindProcessInfo(v8::Isolate* isolate, v8::Local<v8::Object> process,
                                           platform::content::RenderFrame* frame) {
  // Counted up before use, so the first id ends in 1 and no two calls on this client share a
  // number. With client id "7", the third call gives "7", the separator, then "3".
  ++next_context_id_;
  // The caller must have entered a context already; the properties are defined in that one.
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  // Defining the property, instead of assigning it, keeps setters and inherited properties of
  // `process` out of it. A failed definition is ignored, and the remaining keys are still tried.
  const auto define = [&](std::string_view key, v8::Local<v8::Value> value) {
    (void)process->DefineOwnProperty(context, platform::binding::StringToSymbol(isolate, key),
                                     value, v8::ReadOnly);
  };
  define(kProcessIsMainFrameKey, v8::Boolean::New(isolate, frame->IsMainFrame()));
  define(kProcessContextIsolatedKey,
         v8::Boolean::New(isolate,
                          HasFlag(frame, platform::content::kRendererFlagContextIsolation)));
  const std::string id =
      renderer_client_id_ + std::string(kContextIdSeparator) + std::to_string(next_context_id_);
  define(kProcessContextIdKey, platform::binding::StringToV8(isolate, id));
}

void RendererClientCommon::SetContentScripts(
    std::vector<platform::content::ExtensionWorldItem> worlds,
    std::vector<platform::content::ContentScriptItem> scripts) {
  ContentScriptSet::Get().Set(std::move(worlds), std::move(scripts));
}

RendererClientCommon::~RendererClientCommon() {
  if (g_client == this) g_client = nullptr;
  extensions_client_.reset();
  if (ExtensionCommonClient::Get() == extensions_common_client_.get()) ExtensionCommonClient::Set(nullptr);
  extensions_common_client_.reset();
}

RendererClientCommon* RendererClientCommon::Get() { return g_client; }

v8::Local<v8::Context> RendererClientCommon::GetFrameContext(
    platform::content::WebLocalFrame* frame, v8::Isolate*) {
  // With context isolation the runtime lives in the preload's world (made
  // on first use in a frame that runs no preload); a frame without its
  // render frame has only its main world to offer.
  platform::content::RenderFrame* render_frame = frame->render_frame();
  // Only the isolation flag counts here, not whether the frame is a subframe. For a subframe of an
  // isolated page without the subframes flag this gives the preload's world, while
  // ShouldNotifyClient picks the main world.
  if (render_frame && HasFlag(render_frame, platform::content::kRendererFlagContextIsolation))
    return frame->GetScriptContextFromWorldId(kPreloadWorldId);
  return frame->MainWorldScriptContext();
}

void RendererClientCommon::RenderFrameCreated(platform::content::RenderFrame* frame) {
  OnFrameCreated(frame);
}

void RendererClientCommon::OnFrameCreated(platform::content::RenderFrame* frame) {
  // Each owns itself and goes with the frame. The form-field watcher,
  // printing and extensions have no helpers in this build; the message
  // receiver keeps its place after them.
  new ContentSettingsObserver(frame);
  new RendererMessageReceiver(frame, this);
  if (extensions_client_) extensions_client_->RenderFrameCreated(frame);
  new FrameScriptObserver(frame, this);
  AddWorldMembraneObserver(frame);
  AddFrameUtilityClient(frame);
  MaybeAddTestIpc(frame);
  ContentScriptInjector::Create(frame);
  // Fields of a page with spell checking on are checked by the session's
  // dictionaries, until a page's own provider takes the frame.
  if (HasFlag(frame, platform::content::kRendererFlagSpellcheck))
    platform::content::SpellCheckProvider::Create(frame);
}

void RendererClientCommon::OnWindowObjectCleared(platform::content::RenderFrame* frame) {
  platform::content::ScriptExecutionParams params;
  params.world_id = platform::content::kMainWorldId;
  params.sources.push_back({platform::base::UTF8ToUTF16(kWorldStartScript), {}});
  frame->GetWebFrame()->RequestExecuteScript(std::move(params), {});
}

// Finds the hosting element through the frame's own `frameElement`. That property is null when the
// parent document is of another origin, so such a frame counts as no guest here, the same as one
// whose element has no mark.
bool RendererClientCommon::IsGuestPageFrame(v8::Local<v8::Context> context,
                                            platform::content::RenderFrame* frame) {
  if (context.IsEmpty() || frame->IsMainFrame()) return false;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(context);
  // An exception from the lookups below stays here and makes the answer false, so the caller never
  // sees one pending.
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> element;
  if (!context->Global()
           ->Get(context, v8::String::NewFromUtf8Literal(isolate, "frameElement"))
           .ToLocal(&element) ||
      !element->IsObject()) {
    return false;
  }
  // ForApi finds the key by name in a registry of the whole isolate, so this is the key
  // MarkGuestElement sets, although the two build the name string in different ways. Page script
  // cannot list or read private properties.
  v8::Local<v8::Private> mark = v8::Private::ForApi(
      isolate, v8::String::NewFromUtf8(isolate, kGuestMarkKey.data(), v8::NewStringType::kNormal,
                                       static_cast<int>(kGuestMarkKey.size()))
                   .ToLocalChecked());
  v8::Local<v8::Value> value;
  // A private property that was never set reads as undefined, which is not true, so an unmarked
  // element needs no case of its own.
  return element.As<v8::Object>()->GetPrivate(context, mark).ToLocal(&value) && value->IsTrue();
}

namespace {

using platform::binding::StringToSymbol;

// Called from script with the element as its first argument. A call without an object does nothing
// and throws nothing.
void MarkGuestElement(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  if (info.Length() < 1 || !info[0]->IsObject()) return;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
  (void)info[0].As<v8::Object>()->SetPrivate(
      context, v8::Private::ForApi(isolate, StringToSymbol(isolate, kGuestMarkKey)), v8::True(isolate));
}

// The element's one road to the browser: requests on the guest channel
// of the frame's own connection, and nothing else. Data: the connection's
// wrapper.
void GuestRequest(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  auto* ipc = static_cast<RendererIpc*>(
      platform::binding::UnwrapObject(info.Data(), &RendererIpc::kWrapperInfo));
  platform::binding::ScriptArguments args(info);
  v8::Local<v8::Value> request;
  if (!ipc || !args.GetNext(&request)) {
    args.ThrowError();
    return;
  }
  // A check function after the request sees each answer first.
  info.GetReturnValue().Set(
      ipc->Request(isolate, true, std::string(kGuestRequestChannel), request, &args));
}

// The routing id of the frame of a window that is a child frame of the
// caller's frame; -1 for any other value.
void ChildFrameRoutingId(const v8::FunctionCallbackInfo<v8::Value>& info) {
  v8::Isolate* isolate = info.GetIsolate();
  int32_t id = -1;
  v8::Local<v8::Context> context;
  platform::content::WebLocalFrame* caller =
      platform::content::WebLocalFrame::FromContext(isolate->GetCurrentContext());
  if (caller && info.Length() > 0 && info[0]->IsObject() &&
      info[0].As<v8::Object>()->GetCreationContext().ToLocal(&context)) {
    platform::content::WebLocalFrame* frame = platform::content::WebLocalFrame::FromContext(context);
    if (frame && frame->Parent() == caller && frame->render_frame())
      id = frame->render_frame()->GetRoutingID();
  }
  info.GetReturnValue().Set(id);
}

}  // namespace

void RendererClientCommon::SetupMainWorldOverrides(v8::Local<v8::Context> context,
                                                   platform::content::RenderFrame* frame) {
  if (!ReadFrameScriptPreferences(frame).guest_page_element) return;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope handle_scope(isolate);
  v8::Context::Scope context_scope(context);
  v8::Local<v8::Object> api = v8::Object::New(isolate);
  v8::Local<v8::Function> allow, mark;
  if (!v8::Function::New(context, &RunWithGuestElementNames).ToLocal(&allow) ||
      !v8::Function::New(context, &MarkGuestElement).ToLocal(&mark)) {
    return;
  }
  api->Set(context, StringToSymbol(isolate, kAllowGuestElementDefinitionName), allow).Check();
  api->Set(context, StringToSymbol(isolate, kMarkGuestElementName), mark).Check();
  // The guest requests go through a connection of this world's own, held
  // by the function (page script never sees the connection itself).
  auto* ipc = new RendererIpc(frame, context);
  v8::Local<v8::Object> ipc_wrapper;
  v8::Local<v8::Function> request, routing_id;
  if (!ipc->GetWrapper(isolate).ToLocal(&ipc_wrapper)) {
    delete ipc;
    return;
  }
  if (!v8::Function::New(context, &GuestRequest, ipc_wrapper).ToLocal(&request) ||
      !v8::Function::New(context, &ChildFrameRoutingId).ToLocal(&routing_id)) {
    return;
  }
  api->Set(context, StringToSymbol(isolate, kGuestRequestName), request).Check();
  api->Set(context, StringToSymbol(isolate, kChildFrameRoutingIdName), routing_id).Check();
  // The runtime's world's hidden helper, passed over by the world bridge.
  v8::Local<v8::Context> source = GetFrameContext(frame->GetWebFrame(), isolate);
  if (!source.IsEmpty()) {
    v8::TryCatch try_catch(isolate);
    v8::Local<v8::Value> hidden, copy;
    v8::Local<v8::Private> key = v8::Private::ForApi(isolate, StringToSymbol(isolate, kGuestPageInternalKey));
    if (source->Global()->GetPrivate(source, key).ToLocal(&hidden) && !hidden->IsUndefined() &&
        CopyAcrossWorlds(source, context, hidden).ToLocal(&copy)) {
      api->Set(context, StringToSymbol(isolate, kGuestPageInternalKey), copy).Check();
    }
  }
  if (!FindBuiltinScript(kIsolatedBundleId)) return;
  v8::TryCatch try_catch(isolate);
  const std::string_view parameters[] = {kIsolatedApiParameter};
  v8::Local<v8::Function> bundle;
  if (!CompileBuiltinScript(context, kIsolatedBundleId, parameters).ToLocal(&bundle)) return;
  v8::Local<v8::Value> argv[] = {api};
  (void)bundle->Call(context, v8::Undefined(isolate), 1, argv);
}

}  // namespace brivanel
