/*
 * Carries a fetched response from a navigation to the extension page that shows it.
 * HandOffMimeHandlerResponse wraps the response in a loader, SendMimeHandlerStream puts that in a
 * container and parks it, and a task posted afterwards loads the handler page. For the built-in
 * component, that page's call to the registered function takes the container by frame and
 * committed URL, counts the body to its end and answers with the details. Waiting containers are
 * kept as user data, on the web contents for the built-in component and on the browser context for
 * other extensions. They move by unique_ptr, so each has one owner at a time.
 */
#include "browser/extensions/mime_handler_stream.h"

#include "browser/api/page/web_page.h"
#include "browser/browser_client.h"
#include "browser/extensions/api/api_names.h"
#include "browser/extensions/mime_handler_map.h"
#include "platform/base/callback.h"
#include "platform/base/task_runner.h"
#include "platform/content/mime_handler_response.h"
#include "platform/content/navigation_controller.h"
#include "platform/content/navigation_entry.h"
#include "platform/extensions/extension_function.h"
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
// The addresses of these two constants serve as the user data keys, so their equal values do not
// matter. They must stay two separate objects, or the two kinds of manager could no longer be told
// apart.
const char kSessionStreamsKey = 0;
const char kViewerStreamsKey = 0;
}  // namespace

// Defined here and not in the header because destroying the container destroys its loader and the
// MimeHandlerResponse in it, a type the header only forward-declares.
MimeHandlerStreamContainer::MimeHandlerStreamContainer() = default;
MimeHandlerStreamContainer::~MimeHandlerStreamContainer() = default;

// static
MimeHandlerStreamManager* MimeHandlerStreamManager::Get(content::BrowserContext* context) {
  if (!context) return nullptr;
  auto* manager = static_cast<MimeHandlerStreamManager*>(context->GetUserData(&kSessionStreamsKey));
  if (!manager) {
    auto made = std::make_unique<MimeHandlerStreamManager>();
    // The plain pointer is read before the move, as `made` is null afterwards. From then on the
    // context's user data owns the manager.
    manager = made.get();
    context->SetUserData(&kSessionStreamsKey, std::move(made));
  }
  return manager;
}

void MimeHandlerStreamManager::AddStream(const std::string& stream_id, int frame_tree_node_id,
                                         std::unique_ptr<MimeHandlerStreamContainer> stream) {
  // An entry already held under the same id is replaced, which destroys its stream together with
  // the loader.
  streams_[stream_id] = Entry{frame_tree_node_id, std::move(stream)};
}

std::unique_ptr<MimeHandlerStreamContainer> MimeHandlerStreamManager::TakeStream(
    const std::string& stream_id) {
  auto it = streams_.find(stream_id);
  if (it == streams_.end()) return nullptr;
  // The stream is moved out before the entry is erased; erasing first would destroy it. A second
  // call with the same id finds nothing and returns null.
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
  // Returning the existing manager keeps the streams that already wait in it; setting a new one
  // under the same key would lose them. Unlike FromWebContents, this needs a non-null `contents`.
  if (ViewerStreamManager* existing = FromWebContents(contents)) return existing;
  auto made = std::make_unique<ViewerStreamManager>();
  ViewerStreamManager* manager = made.get();
  contents->SetUserData(&kViewerStreamsKey, std::move(made));
  return manager;
}

void ViewerStreamManager::AddStream(int frame_tree_node_id, const std::string& internal_id,
                                    std::unique_ptr<MimeHandlerStreamContainer> stream) {
  // Frame and internal id form the key together, so one frame can have several streams waiting,
  // while the same pair given again replaces the earlier stream.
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

std::unique_ptr<MimeHandlerStreamContainer> ViewerStreamManager::TakeStreamOfFrame(
    int frame_tree_node_id, const platform::base::Url& handler_url) {
  // Keys sort by frame id first, so the entries of a frame lie side by side. The first of them
  // decides the result: if its URL differs from `handler_url`, the search ends with null and the
  // entry stays in the map, without a look at the frame's other entries.
  for (auto it = streams_.begin(); it != streams_.end(); ++it) {
    if (it->first.first != frame_tree_node_id) continue;
    if (!it->second || it->second->handler_url != handler_url) return nullptr;
    std::unique_ptr<MimeHandlerStreamContainer> stream = std::move(it->second);
    streams_.erase(it);
    return stream;
  }
  return nullptr;
}

void SendMimeHandlerStream(const std::string& extension_id, const std::string& stream_id,
                           bool embedded, int frame_tree_node_id,
                           std::unique_ptr<TransferableResponseLoader> loader,
                           const platform::base::Url& original_url,
                           const std::string& internal_id) {
  // The frame is looked up by id because it may be gone by now. Each early return below destroys
  // `loader`, which this function owns, so nothing is left waiting for a page that cannot come.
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
  // TakeStreamOfFrame compares this URL with the one the page committed, so it has to be put
  // together exactly as in MimeHandlerUrlFor. If the two differ, the page finds no stream.
  platform::base::Url handler_url(extension->url() + *handler);
  WebPage* page = WebPage::FromContents(contents);
  auto stream = std::make_unique<MimeHandlerStreamContainer>();
  // -1 stands for contents that have no WebPage; the stream is still handed on, and the handler
  // page sees that number as its tab id.
  stream->tab_id = page ? page->GetId() : -1;
  stream->embedded = embedded;
  stream->handler_url = std::move(handler_url);
  stream->extension_id = extension_id;
  stream->loader = std::move(loader);
  stream->original_url = original_url;
  // The built-in component's page finds its stream by frame, so its streams are kept with the web
  // contents under frame and internal id. Other extensions' streams go to the session's map under
  // the stream id.
  if (kViewerStreamsFeature && extension_id == kBuiltInComponentId) {
    ViewerStreamManager::CreateForWebContents(contents)->AddStream(frame_tree_node_id, internal_id,
                                                                   std::move(stream));
    return;
  }
  // The result needs no null check here: a null context would have given no extension system
  // above, and the function would have returned already.
  MimeHandlerStreamManager::Get(contents->GetBrowserContext())
      ->AddStream(stream_id, frame_tree_node_id, std::move(stream));
}

// Each lookup passes null on to the next, so an unhandled type, a session without an extension
// system, a disabled extension and an absent handler path all end at the single check before the
// return, which gives an empty URL.
platform::base::Url MimeHandlerUrlFor(content::BrowserContext* context,
                                      const std::string& mime_type) {
  const std::string id = LookupExtensionMimeHandler(context, mime_type);
  SessionExtensionSystem* system = id.empty() ? nullptr : SessionExtensionSystem::Get(context);
  std::shared_ptr<const platform::extensions::Extension> extension =
      system ? system->registry()->GetEnabled(id) : nullptr;
  const std::string* handler =
      extension ? extension->manifest().FindString(platform::extensions::kMimeTypesHandlerKey)
                : nullptr;
  if (!handler || handler->empty()) return {};
  return platform::base::Url(extension->url() + *handler);
}

namespace {

namespace extensions = platform::extensions;
using extensions::ResponseAction;
using extensions::ResponseValue;

// Reads a stream's body to its end, counting, then answers its call.
class GetStreamInfoFunction : public extensions::ExtensionFunction {
 public:
  // Takes the stream at once but may answer later, when the body has been read. The caller has to
  // be a top-level frame whose committed host is the extension's own id; for others `stream_`
  // stays null and the call ends with an error.
  ResponseAction Run() override {
    content::RenderFrameHost* frame =
        content::RenderFrameHost::FromID(caller().process_id, caller().frame_routing_id);
    content::WebContents* contents = frame ? frame->GetWebContents() : nullptr;
    ViewerStreamManager* viewer = contents ? ViewerStreamManager::FromWebContents(contents) : nullptr;
    // Only the handler page the stream was made for takes it.
    if (viewer && !frame->GetParent() && extension() &&
        frame->GetLastCommittedURL().host() == extension()->id())
      stream_ = viewer->TakeStreamOfFrame(frame->GetFrameTreeNodeId(), frame->GetLastCommittedURL());
    if (!stream_)
      return ResponseAction::RespondNow(ResponseValue::Error(std::string(kNoStreamError)));
    // With no body to read, the answer goes out at once and reports a size of 0.
    if (!stream_->loader || !stream_->loader->body.is_valid()) return ResponseAction::RespondNow(Answer());
    // The watcher's callback holds a bare pointer to this object, so the object keeps itself alive
    // until Finish lets go.
    self_ = shared_from_this();
    watcher_.Watch(stream_->loader->body, platform::ipc::kSignalReadable,
                   platform::base::BindRepeating(&GetStreamInfoFunction::OnReadable,
                                                 platform::base::Unretained(this)));
    if (!watcher_.Arm()) {
      Finish();
      return ResponseAction::RespondLater();
    }
    return ResponseAction::RespondLater();
  }

 private:
  void OnReadable(platform::ipc::DataPipeResult result, platform::ipc::HandleSignalsState) {
    // Reads until the pipe has nothing more for now; the bytes are counted and then overwritten. A
    // body of 40000 bytes read in full buffers adds 16384, 16384 and 7232 to `size_`.
    while (result == platform::ipc::DataPipeResult::kOk) {
      uint8_t buffer[16384];
      size_t read = 0;
      result = stream_->loader->body.ReadData(buffer, &read);
      if (result == platform::ipc::DataPipeResult::kOk) size_ += read;
    }
    // An empty but open pipe gives kShouldWait, and arming the watcher again brings a later call
    // back here. Other results, the end of the body or a failure, finish with the bytes counted so
    // far.
    if (result == platform::ipc::DataPipeResult::kShouldWait && watcher_.Arm()) return;
    Finish();
  }
  void Finish() {
    // The watch is cancelled first, so no further callback can reach the object once it has
    // answered.
    watcher_.Cancel();
    // The answer may drop the last hold on this object.
    std::shared_ptr<extensions::ExtensionFunction> keep = std::move(self_);
    Respond(Answer());
  }
  ResponseValue Answer() {
    platform::base::Value::Dict info;
    info.Set(kStreamOriginalUrlKey, stream_->original_url.spec());
    info.Set(kStreamMimeTypeKey, stream_->loader ? stream_->loader->mime_type : std::string());
    // A script number is a double, which holds byte counts exactly up to 2^53.
    info.Set(kStreamSizeKey, static_cast<double>(size_));
    info.Set(kStreamTabIdKey, stream_->tab_id);
    info.Set(kStreamEmbeddedKey, stream_->embedded);
    return ResponseValue::OneResult(platform::base::Value(std::move(info)));
  }

  // Declared before the watcher and so destroyed after it: the body outlives the watch on it.
  std::unique_ptr<MimeHandlerStreamContainer> stream_;
  platform::ipc::HandleWatcher watcher_;
  uint64_t size_ = 0;
  // Set only while the body is being read. It makes the object own itself, and Finish breaks that
  // cycle by moving it out.
  std::shared_ptr<extensions::ExtensionFunction> self_;
};

int g_next_stream = 1;

}  // namespace

void RegisterStreamFunctions(extensions::ExtensionFunctionRegistry& registry) {
  // The lambda makes a new object each time it runs, because the stream, the count and the watcher
  // belong to a single call.
  registry.Register(std::string(kGetStreamInfoFunction), kGetStreamInfoHistogramValue, [] {
    return std::shared_ptr<extensions::ExtensionFunction>(std::make_shared<GetStreamInfoFunction>());
  });
}

platform::base::Url BrowserClient::GetMimeHandlerUrl(content::BrowserContext* context,
                                                     const std::string& mime_type) {
  return MimeHandlerUrlFor(context, mime_type);
}

void BrowserClient::HandOffMimeHandlerResponse(content::WebContents* contents,
                                               int frame_tree_node_id,
                                               std::unique_ptr<content::MimeHandlerResponse> response) {
  // The type, the URLs and the body are all taken out of `response` before it is moved into the
  // loader; after that move the pointer is null.
  const std::string id = LookupExtensionMimeHandler(contents->GetBrowserContext(), response->mime_type);
  const platform::base::Url handler = response->handler_url;
  const platform::base::Url original = response->url;
  auto loader = std::make_unique<TransferableResponseLoader>();
  loader->body = std::move(response->body);
  loader->mime_type = response->mime_type;
  loader->response = std::move(response);
  // The counter is shared by the whole process, so ids do not repeat between pages or sessions:
  // the first is "stream-1", the next "stream-2". The same text also serves as the internal id.
  const std::string stream_id = "stream-" + std::to_string(g_next_stream++);
  // The stream is parked before the load is posted, so it is already waiting when the handler page
  // asks for it.
  SendMimeHandlerStream(id, stream_id, /*embedded=*/false, frame_tree_node_id, std::move(loader),
                        original, stream_id);
  // The navigation that fetched it has just been ended: its page loads the
  // handler on a later turn.
  platform::base::SingleThreadTaskRunner::GetCurrentDefault()->PostTask(platform::base::BindOnce(
      [](platform::base::WeakPtr<content::WebContents> contents, platform::base::Url handler) {
        // The page may have been closed before the task runs, and the weak pointer is then null.
        if (!contents) return;
        contents->GetController().LoadURL(handler, content::Referrer(),
                                          content::kPageTransitionLink, "");
      },
      contents->GetWeakPtr(), handler));
}

}  // namespace brivanel
