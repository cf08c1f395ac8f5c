// The application object's answer to a window request of a page that has
// no preferences of its own.
#include "browser/api/app/app.h"
#include "browser/api/page/web_page.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents_delegate_types.h"

namespace brivanel {

bool App::MayCreateWindow(platform::content::RenderFrameHost* opener, const platform::base::Url&,
                          const platform::base::Url&, const std::string&,
                          platform::content::WindowContainerType,
                          const platform::content::CreateNewWindowParams& params, bool, bool*) {
  if (WebPage* page = opener ? WebPage::FromContents(opener->GetWebContents()) : nullptr) {
    page->EmitBrowserClientEvent(params.target_url, params.frame_name, params.disposition,
                                 params.raw_features, params.referrer, params.body);
  }
  return false;
}

}  // namespace brivanel
