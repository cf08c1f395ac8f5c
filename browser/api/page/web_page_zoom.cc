// The page's side of its frames' utility calls.
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_event_names.h"
#include "platform/content/browser_context.h"
#include "platform/content/frame_tree.h"
#include "platform/content/host_zoom_map.h"
#include "platform/content/render_process_host.h"

namespace brivanel {
namespace {

platform::content::HostZoomMap* ZoomMapOf(platform::content::WebContents* contents) {
  platform::content::BrowserContext* context = contents ? contents->GetBrowserContext() : nullptr;
  platform::content::StoragePartition* partition =
      context ? context->GetDefaultStoragePartition() : nullptr;
  return partition ? partition->GetHostZoomMap() : nullptr;
}

}  // namespace

void WebPage::SetTemporaryZoomLevel(double level) {
  platform::content::WebContents* contents = web_contents();
  platform::content::HostZoomMap* map = ZoomMapOf(contents);
  platform::content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  if (!map || !main) return;
  map->SetTemporaryZoomLevel(main->GetProcess()->GetID(), main->GetRoutingID(), level);
}

void WebPage::ReplyZoomLevel(platform::base::OnceCallback<void(double)> reply) {
  platform::content::WebContents* contents = web_contents();
  platform::content::HostZoomMap* map = ZoomMapOf(contents);
  platform::content::RenderFrameHost* main = contents ? contents->GetPrimaryMainFrame() : nullptr;
  double level = 0;
  if (map && main) {
    const platform::base::Url& url = contents->GetLastCommittedURL();
    level = map->GetZoomLevelForView(main->GetProcess()->GetID(), main->GetRoutingID(),
                                     std::string(url.scheme()), std::string(url.host()));
  }
  std::move(reply).Run(level);
}

void WebPage::OnUtilityMainFrameNotice(platform::content::RenderFrameHost* frame) {
  platform::content::WebContents* contents = web_contents();
  if (!frame || !contents || frame != contents->GetPrimaryMainFrame()) return;
  EmitEvent(kPageReadyToShowEvent);
}

}  // namespace brivanel
