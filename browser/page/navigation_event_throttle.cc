#include "browser/page/navigation_event_throttle.h"

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_events.h"
#include "browser/page/navigation_login_names.h"
#include "common/bindings/isolate_host.h"
#include "platform/base/logging.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_entry.h"
#include "platform/content/web_contents.h"

namespace brivanel {

namespace content = platform::content;
namespace base = platform::base;

namespace {

using Result = content::NavigationThrottle::Result;
using Action = content::NavigationThrottle::Action;

constexpr Result kProceed{Action::kProceed, 0};
constexpr Result kCancel{Action::kCancel, 0};

// The page whose navigation this is; null when the navigation has no
// platform page (reported: every navigation belongs to one) or the
// platform page no script page (an internal one).
WebPage* PageOf(content::NavigationHandle* handle) {
  content::WebContents* contents = handle->GetWebContents();
  if (!contents) {
    LOG(ERROR) << "navigation " << handle->GetNavigationId() << " has no page";
    return nullptr;
  }
  return WebPage::FromContents(contents);
}

// Transitions a page's own document can start: a link, a sub-frame's
// load (automatic or by the user) and a form.
bool IsPageTriggerable(content::PageTransition transition) {
  const content::PageTransition core = transition & content::kPageTransitionCoreMask;
  return core == content::kPageTransitionLink || core == content::kPageTransitionAutoSubframe ||
         core == content::kPageTransitionManualSubframe ||
         core == content::kPageTransitionFormSubmit;
}

bool Emit(WebPage* page, std::string_view name, content::NavigationHandle* handle) {
  PageEventRouter* router = page->event_router();
  return router && router->EmitNavigationEvent(name, handle);
}

}  // namespace

NavigationEventThrottle::NavigationEventThrottle(content::NavigationHandle* handle)
    : NavigationThrottle(handle) {}

NavigationEventThrottle::~NavigationEventThrottle() = default;

std::string_view NavigationEventThrottle::GetNameForLogging() const {
  return kNavigationThrottleLoggingName;
}

Result NavigationEventThrottle::WillStartRequest() {
  content::NavigationHandle* handle = navigation_handle();
  WebPage* page = PageOf(handle);
  if (!page) return kProceed;
  v8::HandleScope scope(IsolateHost::CurrentIsolate());
  // The application's own loads are not asked about: only what the page
  // started, or what it could have started while a document of it is up.
  if (!handle->IsRendererInitiated()) {
    content::RenderFrameHost* main = handle->GetWebContents()->GetPrimaryMainFrame();
    if (!IsPageTriggerable(handle->GetPageTransition()) || !main || !main->IsRenderFrameLive())
      return kProceed;
  }
  // A listener may start another navigation of the frame, which ends
  // this one: then nothing more is asked of it.
  base::WeakPtr<content::NavigationHandle> alive = handle->GetWeakPtr();
  if (Emit(page, kWillFrameNavigateEvent, handle)) return kCancel;
  if (!alive || !handle->IsInMainFrame()) return kProceed;
  page = PageOf(handle);
  if (page && Emit(page, kWillNavigateEvent, handle)) return kCancel;
  return kProceed;
}

Result NavigationEventThrottle::WillRedirectRequest() {
  content::NavigationHandle* handle = navigation_handle();
  WebPage* page = PageOf(handle);
  if (!page) return kProceed;
  v8::HandleScope scope(IsolateHost::CurrentIsolate());
  return Emit(page, kWillRedirectEvent, handle) ? kCancel : kProceed;
}

}  // namespace brivanel
