/*
 * Decides which of a frame's script contexts the renderer client hears about, and makes the
 * preload's isolated world. A new main-world context drives it: unless the start is held back, the
 * client is told if this is its world, and under context isolation an isolated world may then be
 * started, whose own context comes back through the same handler. A held-back start is remembered
 * in start_delayed_ and replayed when the window object is cleared for a real document. The same
 * world test filters release notices.
 */
#include "renderer/frame_script_observer.h"

#include <utility>

#include "ipc/runtime_interfaces.h"
#include "platform/base/strings.h"
#include "platform/content/renderer/web_local_frame.h"
#include "platform/ipc/interface_pipe.h"
#include "renderer/names.h"
#include "renderer/renderer_client_common.h"

namespace brivanel {

namespace {

namespace content = platform::content;

constexpr std::string_view kAboutBlank = "about:blank";

// The URL of the frame's security origin: about:blank for a document of
// that URL (it has no origin of its own), none for an opaque origin.
std::string OriginUrl(const content::WebLocalFrame* frame) {
  if (frame->GetDocumentURL().spec() == kAboutBlank) return std::string(kAboutBlank);
  const std::string& origin = frame->GetSecurityOrigin();
  return origin == "null" ? std::string() : origin;
}

}  // namespace

FrameScriptPreferences ReadFrameScriptPreferences(const content::RenderFrame* frame) {
  const uint32_t flags = frame->renderer_flags();
  FrameScriptPreferences preferences;
  preferences.context_isolation = flags & content::kRendererFlagContextIsolation;
  preferences.node_integration_in_subframes =
      flags & content::kRendererFlagNodeIntegrationInSubFrames;
  preferences.guest_page_element = flags & content::kRendererFlagGuestPageElement;
  return preferences;
}

FrameScriptObserver::FrameScriptObserver(content::RenderFrame* frame,
                                         RendererClientCommon* client)
    : content::RenderFrameObserver(frame), frame_(frame), client_(client) {}

FrameScriptObserver::~FrameScriptObserver() = default;

void FrameScriptObserver::OnDestruct() { delete this; }

void FrameScriptObserver::DidClearWindowObject() {
  content::WebLocalFrame* web_frame = frame_->GetWebFrame();
  // This main world was already announced while the start was held back, so the announcement is
  // repeated by hand. DidCreateScriptContext resets start_delayed_, so a later clear does not
  // repeat it.
  if (start_delayed_ && !web_frame->IsOnInitialEmptyDocument()) {
    v8::Isolate* isolate = web_frame->GetIsolate();
    v8::HandleScope handle_scope(isolate);
    v8::Local<v8::Context> context = web_frame->MainWorldScriptContext();
    if (!context.IsEmpty()) {
      v8::MicrotasksScope microtasks(context->GetIsolate(), context->GetMicrotaskQueue(),
                                 v8::MicrotasksScope::kDoNotRunMicrotasks);
      v8::Context::Scope context_scope(context);
      DidCreateScriptContext(context, content::kMainWorldId);
    }
  }
  client_->OnWindowObjectCleared(frame_);
}

void FrameScriptObserver::DidCreateScriptContext(v8::Local<v8::Context> context,
                                                 int32_t world_id) {
  content::WebLocalFrame* web_frame = frame_->GetWebFrame();
  // An opaque origin gives an empty text here, which differs from about:blank, so such a window
  // waits too; a scripted window on about:blank starts at once.
  if (web_frame->Opener() && web_frame->IsOnInitialEmptyDocument() &&
      OriginUrl(web_frame) != kAboutBlank) {
    // A window opened by script: its preload waits for its real document.
    start_delayed_ = true;
    return;
  }
  start_delayed_ = false;
  v8::MicrotasksScope microtasks(context->GetIsolate(), context->GetMicrotaskQueue(),
                                 v8::MicrotasksScope::kDoNotRunMicrotasks);
  if (ShouldNotifyClient(world_id)) client_->DidCreateScriptContext(context, frame_);
  const FrameScriptPreferences preferences = ReadFrameScriptPreferences(frame_);
  // The main-world test ends the nesting: the start script brings this method back with
  // kPreloadWorldId, and that inner call can tell the client but makes no further world.
  if (world_id == content::kMainWorldId && preferences.context_isolation &&
      (frame_->IsMainFrame() || preferences.node_integration_in_subframes)) {
    CreateIsolatedWorld();
    if (!client_->IsGuestPageFrame(context, frame_))
      client_->SetupMainWorldOverrides(context, frame_);
  }
}

// Nothing is cached; the answer follows the current flags and document URL. With isolation on and
// subframe integration off, the main frame answers true for world 999 only, while a subframe falls
// through to the main world. With subframe integration on, a subframe on about:blank answers false
// for every world.
bool FrameScriptObserver::ShouldNotifyClient(int32_t world_id) const {
  const FrameScriptPreferences preferences = ReadFrameScriptPreferences(frame_);
  const bool main_frame = frame_->IsMainFrame();
  if (preferences.node_integration_in_subframes && !main_frame &&
      OriginUrl(frame_->GetWebFrame()) == kAboutBlank) {
    return false;
  }
  if (preferences.context_isolation &&
      (main_frame || preferences.node_integration_in_subframes)) {
    return world_id == kPreloadWorldId;
  }
  return world_id == content::kMainWorldId;
}

void FrameScriptObserver::CreateIsolatedWorld() {
  content::WebLocalFrame* web_frame = frame_->GetWebFrame();
  content::IsolatedWorldInfo info;
  info.human_readable_name = std::string(kPreloadWorldName);
  info.security_origin = web_frame->GetSecurityOrigin();
  // The name and origin must be in place before the script below runs, because running it makes
  // the context.
  web_frame->SetIsolatedWorldInfo(kPreloadWorldId, std::move(info));
  // Running anything there makes the world's context, which is then
  // announced (and reported to the client) as installed.
  content::ScriptExecutionParams params;
  params.world_id = kPreloadWorldId;
  params.sources.push_back({platform::base::UTF8ToUTF16(kWorldStartScript), {}});
  web_frame->RequestExecuteScript(std::move(params), {});
}

void FrameScriptObserver::WillReleaseScriptContext(v8::Local<v8::Context> context,
                                                   int32_t world_id) {
  if (ShouldNotifyClient(world_id)) client_->WillReleaseScriptContext(context, frame_);
}

void FrameScriptObserver::DidMeaningfulLayout(int32_t layout_type) {
  if (layout_type != content::kVisuallyNonEmptyLayout) return;
  auto [remote, receiver] = platform::ipc::CreateInterfacePipe<wire::FrameUtility>();
  if (!remote.is_valid()) return;
  frame_->GetAssociatedInterface<wire::FrameUtility>(std::string(wire::FrameUtility::kName),
                                                     std::move(receiver));
  // The remote lives only for this call, so each qualifying layout makes its own pipe and sends
  // one notice.
  platform::ipc::Remote<wire::FrameUtility> utility(std::move(remote));
  utility->OnFrameNotice();
}

}  // namespace brivanel
