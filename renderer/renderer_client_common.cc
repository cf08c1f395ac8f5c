#include "renderer/renderer_client_common.h"

#include "common/node/builtin_scripts.h"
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
};

}  // namespace

RendererClientCommon::RendererClientCommon() {
  g_client = this;
  AddScriptNames(kRendererScriptNames);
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
  // Both own themselves and go with the frame.
  new RendererMessageReceiver(frame, this);
  AddWorldMembraneObserver(frame);
  AddFrameUtilityClient(frame);
  MaybeAddTestIpc(frame);
}

}  // namespace brivanel
