// Observer notices of a page (renderers, views, frames, colours, focus)
// and its forwarding hooks (favicons, committed entries, tab wrap).
#include <set>

#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_events.h"
#include "common/bindings/color_util.h"
#include "common/bindings/container_converters.h"
#include "platform/content/content_client.h"
#include "platform/content/frame_tree.h"
#include "platform/content/plugin_service.h"

namespace brivanel {

namespace content = platform::content;

void PageEventRouter::RenderFrameCreated(content::RenderFrameHost* frame) {
  // A frame that is not live in its renderer, or is not the active one, is passed over without an
  // event.
  if (frame->IsRenderFrameLive() && frame->IsActive()) {
    sink_->EmitPageEvent(kPageFrameCreatedEvent, {FrameIdsOf(frame)});
  }
}

void PageEventRouter::RenderViewDeleted(content::RenderViewHost* view) {
  const int process_id = view->GetProcess()->GetID();
  // Both the process id and this comparison are taken before the first emit, since a listener may
  // destroy the router or change the page's current view. The second event follows only for the
  // view that was current on entry.
  const bool current = contents_ && contents_->GetRenderViewHost() == view;
  auto alive = weak_factory_.GetWeakPtr();
  sink_->EmitPageEvent(kPageRenderViewDeletedEvent, {process_id});
  if (alive && current) sink_->EmitPageEvent(kPageCurrentRenderViewDeletedEvent, {process_id});
}

void PageEventRouter::PrimaryMainFrameRenderProcessGone(platform::base::TerminationStatus status) {
  RenderProcessGoneDetails details;
  details.reason = std::string(TerminationStatusText(status));
  // The code comes from the page, so it is 0 once the page has gone.
  details.exit_code = contents_ ? contents_->GetCrashedErrorCode() : 0;
  sink_->EmitPageEvent(kPageRenderProcessGoneEvent, {details});
}

void PageEventRouter::DidChangeThemeColor() {
  // Script gets a hex string, or null when the page declares no theme colour or no longer exists.
  std::optional<uint32_t> color = contents_ ? contents_->GetThemeColor() : std::nullopt;
  if (color) {
    sink_->EmitPageEvent(kPageThemeColorEvent, {ColorToHexRgb(*color)});
  } else {
    sink_->EmitPageEvent(kPageThemeColorEvent, {nullptr});
  }
}

void PageEventRouter::OnBackgroundColorChanged() {
  if (!contents_) return;
  std::optional<uint32_t> color = contents_->GetPageBaseBackgroundColor();
  content::RenderWidgetHostView* view = contents_->GetRenderWidgetHostView();
  // Without a base colour the view keeps the background it has.
  if (color && view) view->SetBackgroundColor(*color);
}

void PageEventRouter::OnAudioStateChanged(bool audible) { sink_->EmitAudioStateEvent(audible); }

void PageEventRouter::MediaStartedPlaying() { sink_->EmitPageEvent(kPageMediaStartedEvent, {}); }

void PageEventRouter::MediaStoppedPlaying() { sink_->EmitPageEvent(kPageMediaPausedEvent, {}); }

void PageEventRouter::OnFrameFocused(content::RenderFrameHost* frame) {
  // Ids are stored instead of the pointer, so a frame deleted later cannot leave it dangling. A
  // null frame keeps the last record, so losing focus does not erase it.
  if (frame) recorded_frame_ = FrameIdsOf(frame);
}

content::RenderFrameHost* PageEventRouter::recorded_frame() const {
  // The lookup happens on each call, and the result is null before the first focus notice.
  return recorded_frame_ ? content::RenderFrameHost::FromID(recorded_frame_->process_id,
                                                             recorded_frame_->routing_id)
                         : nullptr;
}

void PageEventRouter::PluginCrashed(const platform::base::FilePath& plugin_path, int) {
  // A path that names no plugin has an empty record.
  content::WebPluginInfo info;
  content::PluginService::GetInstance()->GetPluginInfoByPath(plugin_path, &info);
  sink_->EmitPageEvent(kPagePluginCrashedEvent, {info.name, info.version});
}

void PageEventRouter::OnFocusChanged(bool focused) {
  sink_->EmitPageEvent(focused ? kPageFocusEvent : kPageBlurEvent, {});
}

// Alpha is the top byte, so one comparison finds the opaque colours: 0xFF336699 passes unchanged,
// while 0x80336699 becomes 0, fully transparent.
uint32_t ViewBackgroundFor(uint32_t argb) { return argb >= 0xFF000000u ? argb : 0u; }

// The page's base colour is set even when there is no view yet. With a view, a translucent
// 0x80FFFFFF makes the view's own background 0, while its content background keeps the full value.
void ApplyPageBackground(content::WebContents* contents, uint32_t argb) {
  contents->SetPageBaseBackgroundColor(argb);
  content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  content::RenderWidgetHostView* view = main ? main->GetView() : nullptr;
  if (!view) return;
  view->SetBackgroundColor(ViewBackgroundFor(argb));
  view->SetContentBackgroundColor(argb);
}

// The set drops duplicates and sorts the URLs, so the page's order of icons is lost. Other icon
// types and invalid URLs are skipped, and the result may be empty.
std::vector<std::string> FaviconEventUrls(const std::vector<content::FaviconURL>& urls) {
  std::set<std::string> sorted;
  for (const content::FaviconURL& icon : urls) {
    if (icon.icon_type == content::FaviconIconType::kFavicon && icon.icon_url.is_valid()) {
      sorted.insert(icon.icon_url.spec());
    }
  }
  return {sorted.begin(), sorted.end()};
}

void PageEventRouter::DidUpdateFaviconURL(content::RenderFrameHost*,
                                          const std::vector<content::FaviconURL>& urls) {
  // The event is sent even when no URL passes the filter, with an empty list.
  sink_->EmitPageEvent(kPageFaviconEvent, {FaviconEventUrls(urls)});
}

void PageEventRouter::NavigationEntryCommitted(const content::LoadCommittedDetails& details) {
  // A commit without an entry is still reported, with an empty URL.
  const std::string url = details.entry ? details.entry->GetURL().possibly_invalid_spec() : "";
  sink_->EmitPageEvent(kPageEntryCommittedEvent,
                       {url, details.is_same_document, details.did_replace_entry});
}

// Returns true only when the renderer was asked to move the focus. An embedded page is refused at
// once, and its focus is left as it is.
bool WrapFocusInPage(content::WebContents* source, bool reverse, bool embedded) {
  if (!source || embedded) return false;
  content::RenderFrameHost* main = source->GetPrimaryMainFrame();
  // The order matters: each test guards the next call, and the renderer tested last is the one
  // called below.
  if (!main || !main->IsRenderFrameLive() || !main->GetProcess()->GetRenderer()) return false;
  // From its start going forward, from its end going back.
  main->GetProcess()->GetRenderer()->FocusFromEdge(main->GetRoutingID(), reverse);
  return true;
}

}  // namespace brivanel
