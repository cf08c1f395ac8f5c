#include "renderer/renderer_client_common.h"

#include "common/node/builtin_scripts.h"
#include "common/node/names.h"
#include "platform/base/command_line.h"
#include "platform/base/strings.h"
#include "platform/binding/converter.h"
#include "platform/content/renderer/render_frame.h"
#include "platform/content/renderer/web_local_frame.h"
#include "renderer/api/world_bridge_module.h"
#include "renderer/names.h"
#include "renderer/api/frame_bindings.h"
#include "renderer/renderer_message_receiver.h"
#include "renderer/test_ipc.h"

namespace brivanel {
namespace {

RendererClientCommon* g_client = nullptr;

// The fixed texts the renderer's own scripts (lib/renderer) read.
constexpr ScriptName kRendererScriptNames[] = {
    {"ipcChannelTypeError", kScriptIpcChannelTypeError},
    {"ipcListenerTypeError", kScriptIpcListenerTypeError},
    {"rendererIpcModule", kRendererIpcModule},
    {"rendererIpcExport", kRendererIpcExport},
    {"scriptIpcHiddenKey", kScriptIpcHiddenKey},
    {"scriptIpcBuiltin", kScriptIpcBuiltin},
    {"preloadPathsChannel", kPreloadPathsChannel},
    {"documentStartEvent", kDocumentStartEvent},
    {"documentEndEvent", kDocumentEndEvent},
    {"pageGlobalPrefix", kPageGlobalPrefix},
    {"pageGlobalNameList", kPageGlobalNameList},
    {"nodeIntegrationHiddenKey", kNodeIntegrationHiddenKey},
    {"pageIpcExportKey", kPageIpcExportKey},
    {"preloadErrorLog", kPreloadErrorLog},
    {"processContextIsolatedKey", kProcessContextIsolatedKey},
};

bool HasFlag(platform::content::RenderFrame* frame, uint32_t flag) {
  return (frame->renderer_flags() & flag) != 0;
}

}  // namespace

RendererClientCommon::RendererClientCommon() {
  if (platform::base::CommandLine::InitializedForCurrentProcess()) {
    renderer_client_id_ = platform::base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(
        kRendererClientIdSwitch);
  }
  AddScriptNames(kRendererScriptNames);
  g_client = this;
}

std::vector<std::string> RendererClientCommon::ReadSchemeListSwitch(
    const platform::base::CommandLine& command_line, std::string_view name) {
  std::vector<std::string> schemes;
  const std::string value = command_line.GetSwitchValueASCII(name);
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(kSchemeListSeparator, start);
    if (end == std::string::npos) end = value.size();
    std::string_view item(value.data() + start, end - start);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.front())))
      item.remove_prefix(1);
    while (!item.empty() && std::isspace(static_cast<unsigned char>(item.back())))
      item.remove_suffix(1);
    if (!item.empty()) schemes.emplace_back(item);
    start = end + kSchemeListSeparator.size();
  }
  return schemes;
}

bool RendererClientCommon::ShouldLoadPreload(v8::Local<v8::Context> context,
                                             platform::content::RenderFrame* frame) {
  const bool qualifies =
      frame->IsMainFrame() ||
      HasFlag(frame, platform::content::kRendererFlagNodeIntegrationInSubFrames);
  return qualifies && !IsGuestPageFrame(context, frame);
}

bool RendererClientCommon::IsGuestPageFrame(v8::Local<v8::Context> context,
                                            platform::content::RenderFrame* frame) {
  if (frame->IsMainFrame()) return false;
  v8::Isolate* isolate = context->GetIsolate();
  v8::HandleScope scope(isolate);
  v8::Local<v8::Context> frame_context = GetFrameContext(frame->GetWebFrame(), isolate);
  if (frame_context.IsEmpty()) return false;
  v8::TryCatch try_catch(isolate);
  v8::Local<v8::Value> element;
  if (!frame_context->Global()
           ->Get(frame_context, platform::binding::StringToSymbol(isolate, "frameElement"))
           .ToLocal(&element) ||
      !element->IsObject())
    return false;
  v8::Local<v8::Private> mark =
      v8::Private::ForApi(isolate, platform::binding::StringToSymbol(isolate, kGuestElementMarkKey));
  v8::Local<v8::Value> value;
  if (!element.As<v8::Object>()->GetPrivate(frame_context, mark).ToLocal(&value)) return false;
  return value->IsTrue();
}

bool RendererClientCommon::ShouldNotifyClient(platform::content::RenderFrame* frame,
                                              int32_t world_id) {
  return ShouldNotifyClient(frame->renderer_flags(), frame->IsMainFrame(),
                            frame->GetWebFrame()->GetDocumentURL().spec() == "about:blank",
                            world_id);
}

bool RendererClientCommon::ShouldNotifyClient(uint32_t renderer_flags, bool main_frame,
                                              bool about_blank, int32_t world_id) {
  const bool subframes =
      (renderer_flags & platform::content::kRendererFlagNodeIntegrationInSubFrames) != 0;
  if (subframes && !main_frame && about_blank) return false;
  if ((renderer_flags & platform::content::kRendererFlagContextIsolation) &&
      (main_frame || subframes))
    return world_id == kIsolatedWorldId;
  return world_id == platform::content::kMainWorldId;
}

void RendererClientCommon::BindProcessInfo(v8::Isolate* isolate, v8::Local<v8::Object> process,
                                           platform::content::RenderFrame* frame) {
  ++next_context_id_;
  v8::Local<v8::Context> context = isolate->GetCurrentContext();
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

RendererClientCommon::~RendererClientCommon() {
  if (g_client == this) g_client = nullptr;
}

RendererClientCommon* RendererClientCommon::Get() { return g_client; }

v8::Local<v8::Context> RendererClientCommon::GetFrameContext(
    platform::content::WebLocalFrame* frame, v8::Isolate*) {
  return frame->MainWorldScriptContext();
}

void RendererClientCommon::RenderFrameCreated(platform::content::RenderFrame* frame) {
  OnFrameCreated(frame);
}

void RendererClientCommon::OnFrameCreated(platform::content::RenderFrame* frame) {
  // Each owns itself and goes with the frame. The form-field watcher, the
  // content settings, printing, extensions and spell checking have no
  // helpers in this build; the message receiver keeps its place after them.
  new RendererMessageReceiver(frame, this);
  AddWorldMembraneObserver(frame);
  AddFrameUtilityClient(frame);
  MaybeAddTestIpc(frame);
}

}  // namespace brivanel
