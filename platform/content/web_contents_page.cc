// The page-level traffic of a WebContents with its main frame's renderer:
// window opening, dialogs, before-unload and closing, focus, visibility,
// keys, full screen, locks and the hang timeout.
#include "platform/content/web_contents.h"

namespace platform::content {

bool WebContents::NeedToFireBeforeUnloadOrUnloadEvents() const { return false; }
void WebContents::DispatchBeforeUnload(bool auto_cancel) {}
void WebContents::ClosePage() {}
void WebContents::SetPageFocus(bool focused) { page_focused_ = focused; }
void WebContents::WasShown() { visible_ = true; }
void WebContents::WasHidden() { visible_ = false; }
void WebContents::DidChangeFullscreenState(bool is_fullscreen) { is_fullscreen_ = is_fullscreen; }
void WebContents::ExitFullscreen() {}
void WebContents::ForwardKeyboardEvent(const ui::NativeKeyboardEvent& event,
                                       base::OnceCallback<void(bool handled)> done) {
  if (done) std::move(done).Run(false);
}
void WebContents::GotResponseToPointerLockRequest(PointerLockResult result) {}
void WebContents::GotResponseToKeyboardLockRequest(bool allowed) {}

void RenderFrameHost::ExecuteJavaScriptInWorld(std::u16string script, int32_t world_id,
                                               bool user_gesture, bool await_promise,
                                               ExecuteScriptCallback callback) {
  ExecuteScriptResult result;
  result.renderer_gone = true;
  std::move(callback).Run(std::move(result));
}
void RenderFrameHost::NotifyUserActivation() {}

}  // namespace platform::content
