/*
 * Translates between tab ids, pages and frames for extension messaging, and hands out the
 * process-wide client that owns the delegate doing so. A tab id is the id of a page's WebPage
 * object, so GetTabInformation and GetWebContentsByTabId are each other's inverse. Lookups that
 * find nothing give an empty optional or null.
 */
#include "browser/extensions/extension_messaging_delegate.h"

#include "browser/api/page/web_page.h"
#include "browser/extensions/extension_api_names.h"
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/extensions/extension_page_observer.h"
#include "browser/page/print_manager.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace base = platform::base;
using platform::content::RenderFrameHost;
using platform::content::WebContents;

std::optional<base::Value::Dict> ExtensionMessagingDelegate::GetTabInformation(
    WebContents* contents) const {
  WebPage* page = contents ? WebPage::FromContents(contents) : nullptr;
  if (!page) return std::nullopt;
  base::Value::Dict tab;
  tab.Set(kApiTabIdKey, page->GetId());
  tab.Set(kApiTabUrlKey, contents->GetLastCommittedURL().spec());
  tab.Set(kApiTabTitleKey, base::UTF16ToUTF8(contents->GetTitle()));
  tab.Set(kApiTabAudibleKey, contents->IsCurrentlyAudible());
  return tab;
}

WebContents* ExtensionMessagingDelegate::GetWebContentsByTabId(int tab_id) const {
  WebPage* page = WebPage::FromId(tab_id);
  return page ? page->web_contents() : nullptr;
}

std::optional<ExtensionMessagingDelegate::TabReceiver> ExtensionMessagingDelegate::GetReceiverForTab(
    WebContents* contents, int frame_id, const std::string& document_id) const {
  RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  if (!main) return std::nullopt;
  // Id 0 stands for the main frame and any other id for a child's frame tree node id. The main
  // frame's own node id is skipped, so it matches nothing.
  const auto frame_with_id = [&](int id) -> RenderFrameHost* {
    if (id == 0) return main;
    for (platform::content::FrameTreeNode* node : contents->GetFrameTree()->Nodes()) {
      if (!node->IsMainFrame() && node->frame_tree_node_id() == id) return node->current_frame_host();
    }
    return nullptr;
  };
  // Neither a frame nor a document is named, so the message goes to the main frame and its
  // children; the later returns pick exactly one frame.
  if (frame_id == -1 && document_id.empty()) return TabReceiver{main, true};
  if (!document_id.empty()) {
    RenderFrameHost* frame = ExtensionFunctionDispatcher::FrameOfDocumentId(document_id);
    // The document lookup takes no tab, so a document living in another tab has to be turned down
    // here.
    if (!frame || frame->GetWebContents() != contents) return std::nullopt;
    // When both are given they must agree: frame id 0 with the document id of a child frame gives
    // no receiver.
    if (frame_id != -1 && frame_with_id(frame_id) != frame) return std::nullopt;
    return TabReceiver{frame, false};
  }
  // Negative ids other than -1, such as -2, are no frame at all.
  RenderFrameHost* frame = frame_id >= 0 ? frame_with_id(frame_id) : nullptr;
  if (!frame) return std::nullopt;
  return TabReceiver{frame, false};
}

ExtensionApiClient* ExtensionApiClient::Get() {
  // Nothing here deletes the client, so it and the delegate it owns last until the process ends.
  static ExtensionApiClient* client = new ExtensionApiClient();
  return client;
}

void ExtensionApiClient::AttachWebContentsHelpers(WebContents* contents) const {
  if (!contents) return;
  PrintManager::CreateForWebContents(contents);
  ExtensionPageObserver::CreateForWebPage(contents);
}

ExtensionMessagingDelegate* ExtensionApiClient::GetMessagingDelegate() {
  if (!messaging_delegate_) messaging_delegate_ = std::make_unique<ExtensionMessagingDelegate>();
  return messaging_delegate_.get();
}

}  // namespace brivanel
