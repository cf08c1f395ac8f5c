/*
 * Follows a page's frames for the extension layer, with one observer stored in the page's user
 * data. Before an extension document commits, its renderer is sent a JSON list of extensions and
 * functions. When a document is replaced, a frame is deleted or the whole page ends, the function
 * dispatcher is told, so it can drop what it holds for that frame. Frames are named to it by
 * process id together with routing id.
 */
#include "browser/extensions/extension_page_observer.h"

#include <string>
#include <utility>

#include "browser/extensions/extension_api_names.h"
#include "browser/extensions/extension_function_dispatcher.h"
#include "browser/extensions/session_extension_system.h"
#include "platform/base/json.h"
#include "platform/content/frame_interfaces.h"
#include "platform/content/frame_tree.h"
#include "platform/content/names.h"
#include "platform/content/navigation_handle.h"
#include "platform/content/render_process_host.h"
#include "platform/extensions/extension.h"
#include "platform/extensions/extension_function.h"
#include "platform/extensions/names.h"

namespace brivanel {

namespace base = platform::base;
using platform::content::WebContents;

namespace {
// Only the address of this constant matters: it is the key of the observer's user data slot, so
// its value is never read.
const char kExtensionPageObserverKey = 0;
}  // namespace

ExtensionPageObserver* ExtensionPageObserver::CreateForWebPage(WebContents* contents) {
  if (!contents) return nullptr;
  if (ExtensionPageObserver* existing = FromWebContents(contents)) return existing;
  // The constructor is private, which std::make_unique could not reach, hence the plain new.
  auto observer = std::unique_ptr<ExtensionPageObserver>(new ExtensionPageObserver(contents));
  ExtensionPageObserver* raw = observer.get();
  // The page takes ownership here, so the returned raw pointer is good only as long as the page
  // keeps its user data.
  contents->SetUserData(&kExtensionPageObserverKey, std::move(observer));
  return raw;
}

ExtensionPageObserver* ExtensionPageObserver::FromWebContents(const WebContents* contents) {
  return contents ? static_cast<ExtensionPageObserver*>(contents->GetUserData(&kExtensionPageObserverKey))
                  : nullptr;
}

ExtensionPageObserver::ExtensionPageObserver(WebContents* contents) : contents_(contents) {
  contents_->AddObserver(this);
}

ExtensionPageObserver::~ExtensionPageObserver() {
  // After WebContentsDestroyed the pointer is null, so the observer is not removed a second time.
  if (contents_) contents_->RemoveObserver(this);
}

void ExtensionPageObserver::WebContentsDestroyed() {
  // The page's frames end with it: whatever their worlds held ends too.
  if (contents_) {
    for (platform::content::FrameTreeNode* node : contents_->GetFrameTree()->Nodes()) {
      // A node can hold a second, speculative host for a navigation in progress. Both are
      // reported, and either may be null.
      for (platform::content::RenderFrameHost* frame :
           {node->current_frame_host(), node->speculative_frame_host()}) {
        if (frame)
          ExtensionFunctionDispatcher::Get()->OnFrameDocumentGone(
              frame->GetProcess()->GetID(), frame->GetRoutingID(), /*frame_ending=*/true);
      }
    }
  }
  if (contents_) contents_->RemoveObserver(this);
  contents_ = nullptr;
}

// Builds the list for one frame; `contents` must not be null, while a null `frame` simply counts
// as an ordinary extension page. Without an extension system the extensions list is empty, but the
// function names and the context type are still filled in, so the reader finds the same three
// keys.
std::string ExtensionPageObserver::ExtensionListFor(WebContents* contents,
                                                   platform::content::RenderFrameHost* frame) {
  SessionExtensionSystem* system = SessionExtensionSystem::Get(contents->GetBrowserContext());
  base::Value::Dict list;
  base::Value::List extensions;
  if (system) {
    for (const auto& [id, extension] : system->registry()->enabled_extensions()) {
      base::Value::Dict entry;
      entry.Set(kWireIdKey, id);
      entry.Set(kWireUrlKey, extension->url());
      // The manifest is cloned because the extension is shared and read-only, while the entry
      // needs a value of its own.
      entry.Set(kWireManifestKey, extension->manifest().Clone());
      // The version-3 background worker's script URL, for the renderer's
      // check of which workers get the API.
      if (const base::Value::Dict* background =
              extension->manifest().FindDict(platform::extensions::kBackgroundKey)) {
        if (const std::string* worker = background->FindString("service_worker"))
          entry.Set(kWireWorkerScriptKey, extension->GetResourceUrl(*worker));
      }
      extensions.Append(std::move(entry));
    }
  }
  list.Set(kWireExtensionsKey, std::move(extensions));
  base::Value::List functions;
  for (const std::string& name : platform::extensions::ExtensionFunctionRegistry::GetInstance().Names())
    functions.Append(name);
  list.Set(kWireFunctionsKey, std::move(functions));
  // Only the top frame of a background page counts as background; a frame embedded in that page
  // gets the extension page context.
  const bool background =
      contents->GetExtensionViewType() == WebContents::kExtensionViewTypeBackgroundPage &&
      frame && !frame->GetParent();
  list.Set(kWireContextTypeKey, background ? kWireBackgroundPageContext : kWireExtensionPageContext);
  std::string json;
  base::JSONWriter::Write(list, &json);
  return json;
}

void ExtensionPageObserver::DidFinishNavigation(platform::content::NavigationHandle* handle) {
  // A navigation that did not commit, or that stayed within the same document, leaves the document
  // alive, so nothing it holds may be dropped.
  if (!handle->HasCommitted() || handle->IsSameDocument() || !handle->GetRenderFrameHost()) return;
  platform::content::RenderFrameHost* frame = handle->GetRenderFrameHost();
  ExtensionFunctionDispatcher::Get()->OnFrameDocumentGone(frame->GetProcess()->GetID(),
                                                          frame->GetRoutingID());
}

void ExtensionPageObserver::RenderFrameDeleted(platform::content::RenderFrameHost* frame) {
  ExtensionFunctionDispatcher::Get()->OnFrameDocumentGone(frame->GetProcess()->GetID(),
                                                          frame->GetRoutingID(),
                                                          /*frame_ending=*/true);
}

void ExtensionPageObserver::ReadyToCommitNavigation(platform::content::NavigationHandle* handle) {
  // Only an extension's document in its own process gets the list: what
  // the renderer does with it is its convenience, the browser checks each
  // call again.
  platform::content::RenderFrameHost* frame = handle->GetRenderFrameHost();
  if (!contents_ || !frame || !handle->GetURL().SchemeIs(platform::content::kExtensionScheme))
    return;
  // The process must be bound to this very extension: for the host "abc" its site has to be the
  // extension scheme followed by "://abc". Any other process gets no list.
  const std::string site =
      std::string(platform::content::kExtensionScheme) + "://" + handle->GetURL().host();
  if (frame->GetProcess()->site() != site) return;
  platform::content::Renderer* renderer = platform::content::LiveRenderer(frame);
  // Without a live renderer there is nobody to send the list to, and the navigation goes on
  // without it.
  if (!renderer) return;
  renderer->ExtensionList(frame->GetRoutingID(), ExtensionListFor(contents_, frame));
}

}  // namespace brivanel
