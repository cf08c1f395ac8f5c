#include "browser/extensions/mime_handler_stream.h"

#include "browser/api/page/web_page.h"
#include "browser/extensions/extension_names.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/names.h"

namespace brivanel {

namespace content = platform::content;

namespace {
const char kSessionStreamsKey = 0;
const char kViewerStreamsKey = 0;
}  // namespace

// static
MimeHandlerStreamManager* MimeHandlerStreamManager::Get(content::BrowserContext* context) {
  if (!context) return nullptr;
  auto* manager = static_cast<MimeHandlerStreamManager*>(context->GetUserData(&kSessionStreamsKey));
  if (!manager) {
    auto made = std::make_unique<MimeHandlerStreamManager>();
    manager = made.get();
    context->SetUserData(&kSessionStreamsKey, std::move(made));
  }
  return manager;
}

void MimeHandlerStreamManager::AddStream(const std::string& stream_id, int frame_tree_node_id,
                                         std::unique_ptr<MimeHandlerStreamContainer> stream) {
  streams_[stream_id] = Entry{frame_tree_node_id, std::move(stream)};
}

std::unique_ptr<MimeHandlerStreamContainer> MimeHandlerStreamManager::TakeStream(
    const std::string& stream_id) {
  auto it = streams_.find(stream_id);
  if (it == streams_.end()) return nullptr;
  std::unique_ptr<MimeHandlerStreamContainer> stream = std::move(it->second.stream);
  streams_.erase(it);
  return stream;
}

// static
ViewerStreamManager* ViewerStreamManager::FromWebContents(content::WebContents* contents) {
  return contents ? static_cast<ViewerStreamManager*>(contents->GetUserData(&kViewerStreamsKey))
                  : nullptr;
}

// static
ViewerStreamManager* ViewerStreamManager::CreateForWebContents(content::WebContents* contents) {
  if (ViewerStreamManager* existing = FromWebContents(contents)) return existing;
  auto made = std::make_unique<ViewerStreamManager>();
  ViewerStreamManager* manager = made.get();
  contents->SetUserData(&kViewerStreamsKey, std::move(made));
  return manager;
}

void ViewerStreamManager::AddStream(int frame_tree_node_id, const std::string& internal_id,
                                    std::unique_ptr<MimeHandlerStreamContainer> stream) {
  streams_[{frame_tree_node_id, internal_id}] = std::move(stream);
}

std::unique_ptr<MimeHandlerStreamContainer> ViewerStreamManager::TakeStream(
    int frame_tree_node_id, const std::string& internal_id) {
  auto it = streams_.find({frame_tree_node_id, internal_id});
  if (it == streams_.end()) return nullptr;
  std::unique_ptr<MimeHandlerStreamContainer> stream = std::move(it->second);
  streams_.erase(it);
  return stream;
}

void SendMimeHandlerStream(const std::string& extension_id, const std::string& stream_id,
                           bool embedded, int frame_tree_node_id,
                           std::unique_ptr<TransferableResponseLoader> loader,
                           const platform::base::Url& original_url,
                           const std::string& internal_id) {
  content::FrameTreeNode* node = content::FrameTreeNode::GloballyFindByID(frame_tree_node_id);
  content::WebContents* contents =
      node && node->frame_tree() ? node->frame_tree()->web_contents() : nullptr;
  if (!contents) return;
  SessionExtensionSystem* system = SessionExtensionSystem::Get(contents->GetBrowserContext());
  std::shared_ptr<const platform::extensions::Extension> extension =
      system ? system->registry()->GetEnabled(extension_id) : nullptr;
  if (!extension) return;
  const std::string* handler =
      extension->manifest().FindString(platform::extensions::kMimeTypesHandlerKey);
  if (!handler || handler->empty()) return;
  platform::base::Url handler_url(extension->url() + *handler);
  WebPage* page = WebPage::FromContents(contents);
  auto stream = std::make_unique<MimeHandlerStreamContainer>();
  stream->tab_id = page ? page->GetId() : -1;
  stream->embedded = embedded;
  stream->handler_url = std::move(handler_url);
  stream->extension_id = extension_id;
  stream->loader = std::move(loader);
  stream->original_url = original_url;
  if (kViewerStreamsFeature && extension_id == kBuiltInComponentId) {
    ViewerStreamManager::CreateForWebContents(contents)->AddStream(frame_tree_node_id, internal_id,
                                                                   std::move(stream));
    return;
  }
  MimeHandlerStreamManager::Get(contents->GetBrowserContext())
      ->AddStream(stream_id, frame_tree_node_id, std::move(stream));
}

}  // namespace brivanel
