// The page's own close: its script closed its window.
#include "browser/api/window/page_window_names.h"
#include "browser/api/page/web_page.h"

namespace brivanel {

void WebPage::CloseContents(platform::content::WebContents* source) {
  if (source != web_contents() || ending_) return;
  NoticeScope notice(this);
  EmitInContext(kPageCloseEvent);
  Destroy();
}

}  // namespace brivanel
