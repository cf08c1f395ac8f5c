// The page's before-unload answer and its renderer's hangs, as events and
// as notices to the page's window.
#include "browser/api/page_window_names.h"
#include "browser/api/web_page.h"

namespace brivanel {

void WebPage::BeforeUnloadFired(platform::content::WebContents* source, bool proceed,
                                bool* proceed_to_fire_unload) {
  *proceed_to_fire_unload = proceed;
  if (source != web_contents() || ending_) return;
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  bool kept;
  {
    NoticeScope notice(this);
    kept = EmitInContext(kPageBeforeUnloadFiredEvent, proceed);
  }
  *proceed_to_fire_unload = !kept;
  // Nothing else reports a refused close: without this a pending quit
  // would wait for the window for ever.
  if (kept && self)
    for (WebPageObserver& observer : observers()) observer.OnCloseRefused();
}

void WebPage::RendererUnresponsive(platform::content::WebContents* source,
                                   platform::content::RenderWidgetHost*,
                                   platform::base::RepeatingClosure) {
  if (source != web_contents() || ending_) return;
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  {
    NoticeScope notice(this);
    EmitInContext(kWindowUnresponsiveEvent);
  }
  if (self)
    for (WebPageObserver& observer : observers()) observer.OnRendererUnresponsive();
}

void WebPage::RendererResponsive(platform::content::WebContents* source,
                                 platform::content::RenderWidgetHost*) {
  if (source != web_contents() || ending_) return;
  platform::base::WeakPtr<WebPage> self = GetWeakPtr();
  {
    NoticeScope notice(this);
    EmitInContext(kWindowResponsiveEvent);
  }
  if (self)
    for (WebPageObserver& observer : observers()) observer.OnRendererResponsive();
}

}  // namespace brivanel
