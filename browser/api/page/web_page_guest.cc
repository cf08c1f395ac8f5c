// The page's guest members: attaching a webview guest into its embedder's
// frame, detaching a page from the outer frame that shows it, the host
// page, and the walk that takes an embedder's guests out of full screen.
#include "browser/api/page/guest_page_names.h"
#include "browser/api/page/web_page.h"
#include "browser/page/guest_page_registry.h"
#include "browser/page/page_services.h"
#include "common/bindings/exception_raiser.h"
#include "platform/content/frame_tree.h"

namespace brivanel {

void WebPage::AttachToEmbedder(v8::Isolate* isolate, platform::content::WebContents* embedder,
                               int32_t frame_routing_id) {
  if (!guest_delegate_) {
    guest_attached_ = true;
    return;
  }
  std::string_view error = guest_delegate_->AttachToEmbedder(embedder, frame_routing_id);
  if (!error.empty()) {
    ExceptionRaiser(isolate).ThrowError(error);
    return;
  }
  guest_attached_ = true;
  // The page that shows the guest now is its embedder (host page, keys,
  // full screen).
  if (WebPage* page = WebPage::FromContents(embedder)) embedder_ = page->GetWeakPtr();
  EmitEvent(kGuestAttachedEvent);
}

void WebPage::DetachFromOuterFrame() {
  platform::content::WebContents* contents = web_contents();
  if (!contents) return;
  const int id = contents->GetOuterDelegateFrameTreeNodeId();
  if (id == platform::content::WebContents::kNoFrameTreeNodeId) return;
  platform::content::FrameTreeNode* node = platform::content::FrameTreeNode::GloballyFindByID(id);
  if (!node || !node->frame_tree()) return;
  node->frame_tree()->web_contents()->RemoveFrameTreeNode(node);
}

v8::Local<v8::Value> WebPage::GetHostPage(v8::Isolate* isolate) {
  WebPage* host = embedder_.get();
  v8::Local<v8::Object> wrapper;
  if (!host || !host->GetOrCreateWrapper(isolate).ToLocal(&wrapper)) return v8::Null(isolate);
  return wrapper;
}

void WebPage::SetIgnoreMenuShortcuts(bool ignore) {
  if (PagePreferences* preferences = PagePreferences::FromWebPage(web_contents()))
    preferences->set_keyboard_forwarding_off(ignore);
}

}  // namespace brivanel
