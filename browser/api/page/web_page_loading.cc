// Loading, reloading and moving through the history of a page.
#include <signal.h>

#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace content = platform::content;

namespace {

// Tells script about a load turned down here, before the controller sees it, so the caller gets a
// failure event as well as the false return.
void ReportRefusedLoad(PageEventSink* sink, int error, std::string_view url_text) {
  sink->EmitPageEvent(kPageLoadFailedEvent,
                      {error, std::string(platform::net::ErrorToShortString(error)),
                       std::string(url_text), true});
}

}  // namespace

// True means only that the load was handed to the controller; a failure after that does not show
// in the result. Each false return comes after a failure event.
bool LoadUrlInPage(content::WebContents* contents, PageEventSink* sink, std::string_view url_text,
                   const PageLoadOptions& options) {
  platform::base::Url url(url_text);
  // The length limit applies to the text as given, not to the parsed form.
  if (!url.is_valid() || url_text.size() > kMaxLoadUrlLength) {
    ReportRefusedLoad(sink, platform::net::ERR_INVALID_URL, url_text);
    return false;
  }
  content::LoadURLParams params(url);
  if (options.referrer) params.referrer = *options.referrer;
  if (options.user_agent) contents->SetUserAgentOverride(*options.user_agent);
  if (options.extra_headers) params.extra_headers = *options.extra_headers;
  if (options.post_data) {
    params.post_data = options.post_data;
    params.load_type = content::LoadURLType::kHttpPost;
  }
  // Read after the post data, so when both options are given the load type ends as kData, not
  // kHttpPost.
  if (options.base_url_for_data_url) {
    params.base_url_for_data_url = platform::base::Url(*options.base_url_for_data_url);
    params.load_type = content::LoadURLType::kData;
  }
  if (options.bypass_cache.value_or(false)) params.reload_type = content::ReloadType::kBypassingCache;
  params.transition_type = content::kPageTransitionTyped | content::kPageTransitionFromAddressBar;
  // Set even without a user agent option, so an override already on the contents applies to this
  // load too.
  params.override_user_agent = content::UserAgentOverrideOption::kTrue;

  content::NavigationController& controller = contents->GetController();
  // A listener of the start notices may not start another navigation
  // inside the one being started.
  if (controller.in_navigate_to_pending_entry()) {
    ReportRefusedLoad(sink, platform::net::ERR_FAILED, url_text);
    return false;
  }
  // Must follow the check above: during a running start, the pending entry dropped here would be
  // the one being navigated to.
  controller.DiscardNonCommittedEntries();
  controller.LoadURLWithParams(params);
  return true;
}

// Looks past entries marked to be skipped. With the current index 1 of 4 entries, 2 skippable and
// 3 not, the result is true; if 3 were skippable too, it would be false.
bool PageCanGoForward(const content::NavigationController& controller) {
  for (int i = controller.GetCurrentEntryIndex() + 1; i < controller.GetEntryCount(); ++i) {
    if (!controller.GetEntryAtIndex(i)->should_skip_on_back_forward_ui()) return true;
  }
  return false;
}

// A pending entry wins, so during a move from index 3 back to 1 this gives 1 before the move
// commits.
int PageCurrentIndex(const content::NavigationController& controller) {
  if (controller.GetPendingEntry()) return controller.GetPendingEntryIndex();
  return controller.GetLastCommittedEntryIndex();
}

bool PageIsValidIndex(const content::NavigationController& controller, int index) {
  return index >= 0 && index < controller.GetEntryCount();
}

// An index outside 0 to count - 1 is ignored without an error.
void PageGoToIndex(content::NavigationController& controller, int index) {
  if (PageIsValidIndex(controller, index)) controller.GoToIndex(index);
}

void PageGoToOffset(content::NavigationController& controller, int offset) {
  if (controller.CanGoToOffset(offset)) controller.GoToOffset(offset);
}

void PageClearHistory(content::NavigationController& controller) {
  if (controller.CanPruneAllButLastCommitted()) controller.PruneAllButLastCommitted();
}

void PageEndRenderer(content::WebContents* contents) {
  content::RenderViewHost* view = contents->GetRenderViewHost();
  content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  // Without a view, main frame or widget host there is no renderer to end, and the call does
  // nothing.
  if (!view || !main || !main->GetRenderWidgetHost() || !view->GetProcess()) return;
  // A hung result code cannot be given to a process ended from outside;
  // it ends as killed.
  view->GetProcess()->Kill(SIGKILL);
}

}  // namespace brivanel
