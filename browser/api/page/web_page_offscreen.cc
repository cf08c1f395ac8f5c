// A page's offscreen painting members, and its pictures: one capture as an
// image and a stream of frames to a callback.
#include "browser/api/page/web_page.h"
#include "browser/page/offscreen_widget_view.h"
#include "browser/page/page_services.h"
#include "browser/ui/host_window.h"
#include "browser/ui/owner_window_link.h"

namespace brivanel {

OffscreenContentsView* WebPage::GetOffscreenContentsView() const {
  return IsOffscreen() ? offscreen_view_.get() : nullptr;
}

OffscreenWidgetView* WebPage::GetOffscreenWidgetView() const {
  OffscreenContentsView* view = GetOffscreenContentsView();
  return view ? view->GetWidgetView() : nullptr;
}

void WebPage::StartPainting() {
  if (OffscreenContentsView* view = GetOffscreenContentsView()) view->SetPainting(true);
}

void WebPage::StopPainting() {
  if (OffscreenContentsView* view = GetOffscreenContentsView()) view->SetPainting(false);
}

bool WebPage::IsPainting() const {
  OffscreenContentsView* view = GetOffscreenContentsView();
  return view && view->IsPainting();
}

void WebPage::SetFrameRate(int rate) {
  if (OffscreenContentsView* view = GetOffscreenContentsView()) view->SetFrameRate(rate);
}

int WebPage::GetFrameRate() const {
  OffscreenContentsView* view = GetOffscreenContentsView();
  return view ? view->GetFrameRate() : 0;
}

void WebPage::Invalidate() {
  if (IsOffscreen()) {
    if (OffscreenWidgetView* view = GetOffscreenWidgetView()) view->Invalidate();
    return;
  }
  if (HostWindow* window = owner_window_.get()) window->Invalidate();
}

platform::ui::Size WebPage::GetSizeForNewView(platform::content::WebContents* contents) const {
  if (!IsOffscreen() || !contents || contents != web_contents()) return {};
  HostWindow* window = OwnerWindowLink::Get(contents);
  return window ? window->GetSize() : platform::ui::Size();
}

}  // namespace brivanel
