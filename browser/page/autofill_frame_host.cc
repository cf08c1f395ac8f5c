// The page's autofill hosts: a frame's popup requests, shown in the page's
// window next to the field.
#include "browser/page/autofill_frame_host.h"

#include <algorithm>
#include <cstdint>

#include "browser/api/page/web_page.h"
#include "browser/page/offscreen_widget_view.h"
#include "browser/ui/devtools_embedder_view.h"
#include "browser/ui/host_window.h"
#include "browser/ui/suggestion_popup_controller.h"
#include "browser/ui/suggestion_popup_view.h"
#include "platform/content/frame_tree.h"
#include "platform/content/navigation_handle.h"
#include "platform/content/web_contents.h"
#include "platform/ui/geometry.h"
#include "platform/views/widget.h"

namespace brivanel {
namespace {

// Only the address of this constant matters: it is the key the map is stored and looked up under
// in the contents' user data, so its value is never read.
const char kAutofillFrameHostMapKey = 0;
constexpr int kMaxGuestDepth = 64;

// The view of the window that shows `contents`.
platform::views::View* FindViewOf(platform::views::View* view,
                                  const platform::content::WebContents* contents) {
  // Depth-first search in which the first match wins; a null root gives null, so callers need not
  // check it beforehand.
  if (!view) return nullptr;
  if (view->GetClassName() == PageWebView::kClassName &&
      static_cast<PageWebView*>(view)->web_contents() == contents)
    return view;
  for (platform::views::View* child : view->children())
    if (platform::views::View* found = FindViewOf(child, contents)) return found;
  return nullptr;
}

// The subtraction is done in 64 bits because two int32 coordinates can differ by more than an
// int32 holds: 2000000000 minus -2000000000 is 4000000000, which is clamped to 2147483647 instead
// of overflowing.
double SaturatedDifference(int32_t a, int32_t b) {
  return static_cast<double>(std::clamp<int64_t>(int64_t{a} - b, INT32_MIN, INT32_MAX));
}

}  // namespace

AutofillFrameHost::AutofillFrameHost(platform::content::RenderFrameHost* frame)
    : frame_(frame), popup_controller_(std::make_unique<SuggestionPopupController>()) {}

// reset() nulls the pointer before it deletes the controller, so a HidePopup call arriving during
// that teardown finds null and does nothing.
AutofillFrameHost::~AutofillFrameHost() { popup_controller_.reset(); }

void AutofillFrameHost::ShowPopup(const platform::content::AutofillPopupRequest& request) {
  platform::content::WebContents* contents = frame_->GetWebContents();
  WebPage* page = contents ? WebPage::FromContents(contents) : nullptr;
  if (!page) return;
  // A guest's popup goes in the window of the page that shows it (its
  // embedder, or the embedder's own embedder for a guest in a guest),
  // shifted by where each guest's view sits in its embedder's: the origin
  // the embedder's renderer reported for the element.
  WebPage* embedder = page->embedder();
  WebPage* shown_in = page;
  int32_t shift_x = 0, shift_y = 0;
  // Attaching refuses cycles; the bound only keeps a broken chain finite.
  for (int depth = 0; depth < kMaxGuestDepth && shown_in->embedder(); ++depth) {
    // Each step adds the current guest's origin and then moves out one level. With an inner guest
    // at (10, 20) and its embedder at (100, 50), the shift ends at (110, 70) and shown_in is the
    // outermost page.
    const platform::ui::Point origin =
        shown_in->web_contents() ? shown_in->web_contents()->view_origin_in_outer() : platform::ui::Point();
    shift_x = platform::ui::ClampAdd(shift_x, origin.x);
    shift_y = platform::ui::ClampAdd(shift_y, origin.y);
    shown_in = shown_in->embedder();
  }
  HostWindow* window = shown_in->owner_window();
  platform::views::Widget* widget = window ? window->GetWidget() : nullptr;
  // Without a window and widget there is nothing to anchor to, so the request is dropped.
  if (!widget) return;
  platform::views::View* root = widget->GetRootView();
  platform::views::View* parent = FindViewOf(root, shown_in->web_contents());
  // When no web view shows the page, the popup hangs off the window's content view, or the root
  // view if there is none.
  if (!parent) parent = window->content_view() ? window->content_view() : root;
  double x = request.x, y = request.y;
  if (embedder) {
    // A guest with a view of its own in the window is where that view is.
    if (platform::views::View* guest_view = FindViewOf(root, contents)) {
      // Both rectangles are in screen coordinates, so their difference is the guest's offset
      // within the parent: a guest at x 300 in a host at x 100 adds 200. This replaces the
      // accumulated shift; adding both would count the offset twice.
      const platform::ui::Rect guest = guest_view->GetBoundsInScreen();
      const platform::ui::Rect host = parent->GetBoundsInScreen();
      x += SaturatedDifference(guest.x(), host.x());
      y += SaturatedDifference(guest.y(), host.y());
    } else {
      x += shift_x;
      y += shift_y;
    }
  }
  // An offscreen page (or a guest of one) has the popup drawn into its
  // frames as well.
  OffscreenWidgetView* offscreen = shown_in->IsOffscreen() ? shown_in->GetOffscreenWidgetView() : nullptr;
  popup_controller_->Show(frame_, request.field, parent,
                          platform::ui::RectF(static_cast<float>(x), static_cast<float>(y),
                                              static_cast<float>(request.width),
                                              static_cast<float>(request.height)),
                          request.rtl, offscreen);
  popup_controller_->UpdateDataListValues(request.values, request.labels);
}

void AutofillFrameHost::HidePopup() {
  if (popup_controller_) popup_controller_->Hide();
}

AutofillFrameHostMap::AutofillFrameHostMap(platform::content::WebContents* contents)
    : contents_(contents) {
  contents_->AddObserver(this);
}

AutofillFrameHostMap::~AutofillFrameHostMap() {
  // Uses contents_, so the map must be destroyed while the contents can still take the call.
  // Unregistering first means no frame notification reaches the map while its hosts are being
  // destroyed.
  contents_->RemoveObserver(this);
  drivers_.clear();
}

AutofillFrameHostMap* AutofillFrameHostMap::CreateForWebContents(
    platform::content::WebContents* contents) {
  if (!contents) return nullptr;
  if (AutofillFrameHostMap* existing = FromWebContents(contents)) return existing;
  // The constructor is private, so std::make_unique cannot call it. The raw pointer is taken
  // before the move, which leaves `map` empty.
  auto map = std::unique_ptr<AutofillFrameHostMap>(new AutofillFrameHostMap(contents));
  AutofillFrameHostMap* raw = map.get();
  contents->SetUserData(&kAutofillFrameHostMapKey, std::move(map));
  return raw;
}

AutofillFrameHostMap* AutofillFrameHostMap::FromWebContents(
    const platform::content::WebContents* contents) {
  return contents ? static_cast<AutofillFrameHostMap*>(contents->GetUserData(&kAutofillFrameHostMapKey))
                  : nullptr;
}

AutofillFrameHost* AutofillFrameHostMap::GetOrCreateDriver(
    platform::content::RenderFrameHost* frame) {
  // The lookup comes before the liveness test, so a frame that already has a host keeps getting it
  // until RenderFrameDeleted erases it; null or non-live frames only fail to get a new one.
  auto it = drivers_.find(frame);
  if (it != drivers_.end()) return it->second.get();
  if (!frame || !frame->IsRenderFrameLive()) return nullptr;
  return drivers_.emplace(frame, std::make_unique<AutofillFrameHost>(frame)).first->second.get();
}

void AutofillFrameHostMap::HideAllPopups() {
  for (auto& [frame, driver] : drivers_) driver->HidePopup();
}

AutofillFrameHost* AutofillFrameHostMap::ShownDriver() const {
  // The map is unordered, so if several popups were showing, which host is returned is
  // unspecified.
  for (const auto& [frame, driver] : drivers_)
    if (driver->popup_controller() && driver->popup_controller()->popup_view()) return driver.get();
  return nullptr;
}

void AutofillFrameHostMap::AutofillPopupRequested(
    platform::content::RenderFrameHost* frame,
    const platform::content::AutofillPopupRequest& request) {
  if (AutofillFrameHost* driver = GetOrCreateDriver(frame)) driver->ShowPopup(request);
}

void AutofillFrameHostMap::AutofillPopupHideRequested(platform::content::RenderFrameHost* frame) {
  // Looks up without creating: a frame that never asked for a popup has nothing to hide.
  auto it = drivers_.find(frame);
  if (it != drivers_.end()) it->second->HidePopup();
}

void AutofillFrameHostMap::RenderFrameDeleted(platform::content::RenderFrameHost* frame) {
  // Destroys the host and its popup controller along with the frame. The key is a raw pointer, so
  // an entry left behind could match a later frame allocated at the same address.
  drivers_.erase(frame);
}

void AutofillFrameHostMap::DidFinishNavigation(platform::content::NavigationHandle* navigation) {
  // Subframe navigations and ones that did not commit leave the popups showing.
  if (navigation->HasCommitted() && navigation->IsInMainFrame()) HideAllPopups();
}

}  // namespace brivanel
