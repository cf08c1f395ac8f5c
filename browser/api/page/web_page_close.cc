// The page's own close: its script closed its window.
#include "browser/api/page/web_page.h"
#include "browser/api/window/page_window_names.h"
#include "browser/page/autofill_frame_host.h"

namespace brivanel {

void WebPage::CloseContents(platform::content::WebContents* source) {
  if (source != web_contents() || ending_) return;
  NoticeScope notice(this);
  // A page closing itself takes its suggestion popups along first.
  if (AutofillFrameHostMap* map = AutofillFrameHostMap::FromWebContents(source)) map->HideAllPopups();
  EmitInContext(kPageCloseEvent);
  Destroy();
}

}  // namespace brivanel
