// Navigation and load notices of a page as its events.
#include <string>

#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "browser/page/page_services.h"
#include "platform/base/file_path.h"
#include "platform/base/strings.h"
#include "platform/content/frame_tree.h"
#include "platform/net/net_errors.h"

namespace brivanel {

namespace content = platform::content;

// A null frame gives default-constructed ids, so callers can pass a navigation's or an entry's
// frame without testing it first.
PageFrameIds FrameIdsOf(content::RenderFrameHost* frame) {
  if (!frame) return {};
  return {frame->GetProcess()->GetID(), frame->GetRoutingID()};
}

std::pair<std::u16string, bool> TitleForEntry(const content::NavigationEntry& entry) {
  const std::u16string& title = entry.GetTitle();
  if (title.empty() && entry.GetURL().scheme() == "file") {
    platform::base::FilePath path;
    if (platform::base::FileUrlToFilePath(entry.GetURL(), &path)) {
      return {platform::base::UTF8ToUTF16(path.BaseName().value()), false};
    }
  }
  return {title, true};
}

// The sink is used without a null test throughout, so it must be non-null for as long as notices
// can arrive.
PageEventRouter::PageEventRouter(content::WebContents* contents, PageEventSink* sink)
    : contents_(contents), sink_(sink) {
  contents_->AddObserver(this);
}

PageEventRouter::~PageEventRouter() {
  // After WebContentsDestroyed the pointer is null and the observer already removed, so this runs
  // only if the router goes before the page.
  if (contents_) contents_->RemoveObserver(this);
}

void PageEventRouter::WebContentsDestroyed() {
  // Removal has to come before the pointer is cleared. Handlers that can still run afterwards,
  // such as OnTitleSet, test contents_ for this null.
  contents_->RemoveObserver(this);
  contents_ = nullptr;
}

// Gathers what is known of the navigation into one record and returns the sink's answer. The start
// and redirect handlers both drop that answer.
bool PageEventRouter::EmitNavigationEvent(std::string_view name,
                                          content::NavigationHandle* handle) {
  NavigationEventInfo info;
  info.is_main_frame = handle->IsInMainFrame();
  // The node is looked up by id and may be gone. The frame ids then keep their initial value and
  // the event is still sent.
  if (content::FrameTreeNode* node =
          content::FrameTreeNode::GloballyFindByID(handle->GetFrameTreeNodeId())) {
    // The frame chosen for the navigation, else the node's current one.
    content::RenderFrameHost* frame = handle->GetRenderFrameHost();
    if (!frame) frame = node->current_frame_host();
    info.frame = FrameIdsOf(frame);
  }
  info.is_same_document = handle->IsSameDocument();
  info.url = handle->GetURL().possibly_invalid_spec();
  if (handle->GetInitiatorFrameToken()) {
    // The initiator is found by process id and token, since its frame may have gone after starting
    // the navigation. In that case info.initiator is left as constructed.
    content::RenderFrameHost* initiator = content::RenderFrameHost::FromFrameToken(
        handle->GetInitiatorProcessId(), *handle->GetInitiatorFrameToken());
    if (initiator) info.initiator = FrameIdsOf(initiator);
  }
  return sink_->EmitPageNavigationEvent(name, info);
}

void PageEventRouter::DidStartNavigation(content::NavigationHandle* handle) {
  EmitNavigationEvent(kPageStartNavigationEvent, handle);
}

void PageEventRouter::DidRedirectNavigation(content::NavigationHandle* handle) {
  EmitNavigationEvent(kPageRedirectNavigationEvent, handle);
}

void PageEventRouter::DidFinishNavigation(content::NavigationHandle* handle) {
  // Comes before the commit test, so navigations that end without committing also reach the
  // overlay notice. They emit no event here.
  sink_->NotifyOverlayRectChanged();
  if (!handle->HasCommitted()) return;
  // Listeners of an event may destroy this router. The weak pointer is tested after an emit
  // wherever a member such as sink_ is used again, and a new emit added here needs the same test.
  auto alive = weak_factory_.GetWeakPtr();
  const bool main_frame = handle->IsInMainFrame();
  const PageFrameIds ids = FrameIdsOf(handle->GetRenderFrameHost());
  const std::string url = handle->GetURL().possibly_invalid_spec();
  if (handle->IsErrorPage()) {
    const int code = handle->GetNetErrorCode();
    const std::string text(platform::net::ErrorToShortString(code));
    const PageEventArgs args = {code, text, url, main_frame, ids.process_id, ids.routing_id};
    sink_->EmitPageEvent(kPageNavigationFailedEvent, args);
    if (!alive) return;
    // An aborted navigation stops at the navigation-failed event. Other error codes also log a
    // warning, then emit the load-failed event with the same arguments.
    if (code != platform::net::ERR_ABORTED) {
      std::string message(kLoadFailedWarningPrefix);
      message += url;
      message += kLoadFailedWarningSeparator;
      message += text;
      sink_->EmitLoadWarning(message);
      if (!alive) return;
      sink_->EmitPageEvent(kPageLoadFailedEvent, args);
    }
  } else if (handle->IsSameDocument()) {
    sink_->EmitPageEvent(kPageSameDocumentEvent,
                         {url, main_frame, ids.process_id, ids.routing_id});
  } else {
    const platform::net::HttpResponseHeaders* headers = handle->GetResponseHeaders();
    // Without response headers the status is -1 and its text empty, which keeps the case apart
    // from real HTTP codes such as 200 or 404.
    const int status = headers ? headers->response_code() : -1;
    const std::string status_text = headers ? headers->GetStatusText() : std::string();
    sink_->EmitPageEvent(kPageFrameNavigatedEvent,
                         {url, status, status_text, main_frame, ids.process_id, ids.routing_id});
    if (!alive) return;
    // A new document in the main frame gives two events: the one sent for frames in general, then
    // this one, without the main-frame flag and ids.
    if (main_frame) sink_->EmitPageEvent(kPageNavigatedEvent, {url, status, status_text});
  }
  if (!alive) return;
  if (sink_->IsWebviewPage()) {
    sink_->EmitPageEvent(kPageWebviewCommitEvent, {url, main_frame});
    if (!alive) return;
  }
  content::NavigationEntry* entry = handle->GetNavigationEntry();
  // The transition type is a set of bits, so the forward/back flag is masked out rather than
  // compared. Such a move lands on an entry that may already hold its title, so the title is
  // announced from here.
  if (entry && (entry->GetTransitionType() & content::kPageTransitionForwardBack)) {
    OnTitleSet(entry);
  }
}

void PageEventRouter::TitleWasSet(content::NavigationEntry* entry) { OnTitleSet(entry); }

// With no entry the page's own title is used and counts as explicit. With neither entry nor page,
// the title is empty. The sink's title notice goes first and may destroy the router, hence the
// test before the event.
void PageEventRouter::OnTitleSet(content::NavigationEntry* entry) {
  std::u16string title;
  bool explicit_set = true;
  if (entry) {
    std::tie(title, explicit_set) = TitleForEntry(*entry);
  } else if (contents_) {
    title = contents_->GetTitle();
  }
  auto alive = weak_factory_.GetWeakPtr();
  sink_->NotifyTitleUpdated(title, explicit_set);
  if (!alive) return;
  sink_->EmitPageEvent(kPageTitleEvent, {title, explicit_set});
}

void PageEventRouter::DOMContentLoaded(content::RenderFrameHost* frame) {
  // The frame object's own event comes with frame objects.
  if (!frame->GetParent()) sink_->EmitPageEvent(kPageDocumentReadyEvent, {});
}

// The frame is read in full before the first emit, because a listener may remove it. In the last
// condition, alive must be tested before contents_, which is a member of a router that may be
// gone.
void PageEventRouter::DidFinishLoad(content::RenderFrameHost* frame, const platform::base::Url&) {
  const bool main_frame = !frame->GetParent();
  const PageFrameIds ids = FrameIdsOf(frame);
  auto alive = weak_factory_.GetWeakPtr();
  sink_->EmitPageEvent(kPageFrameLoadFinishedEvent, {main_frame, ids.process_id, ids.routing_id});
  if (main_frame && alive && contents_) sink_->EmitPageEvent(kPageLoadFinishedEvent, {});
}

namespace {

// The media documents the page shows itself; stopping one is no failure.
bool IsMediaMimeType(const std::string& mime) {
  // Only the prefix counts: "video/mp4" and "audio/ogg" match, "application/ogg" does not.
  return mime.starts_with("video/") || mime.starts_with("audio/");
}

}  // namespace

void PageEventRouter::DidFailLoad(content::RenderFrameHost* frame, const platform::base::Url& url,
                                  int error_code) {
  // An abort is swallowed only while the page shows a media document. Elsewhere it is emitted like
  // other load failures.
  if (error_code == platform::net::ERR_ABORTED && contents_ &&
      IsMediaMimeType(contents_->GetContentsMimeType())) {
    return;
  }
  const PageFrameIds ids = FrameIdsOf(frame);
  // The arguments keep the order DidFinishNavigation uses for this event: code, text, URL,
  // main-frame flag, process id, routing id. The text is left empty here.
  sink_->EmitPageEvent(kPageLoadFailedEvent,
                       {error_code, std::string(), url.possibly_invalid_spec(), !frame->GetParent(),
                        ids.process_id, ids.routing_id});
}

void PageEventRouter::DidStartLoading() { sink_->EmitPageEvent(kPageStartLoadingEvent, {}); }

void PageEventRouter::DidStopLoading() {
  const PagePreferences* preferences = PagePreferences::FromWebPage(contents_);
  if (preferences && preferences->preferred_size_mode()) {
    if (content::RenderViewHost* view = contents_->GetRenderViewHost())
      view->EnablePreferredSizeMode();
  }
  // The emit is the last step, so a listener that destroys the router does no harm and no weak
  // pointer is needed.
  sink_->EmitPageEvent(kPageStopLoadingEvent, {});
}

}  // namespace brivanel
