// The page's zoom: its own methods and its frames' utility calls, all
// through the page's zoom controller.
#include <cmath>

#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_event_names.h"
#include "browser/api/page/web_page_names.h"
#include "browser/page/page_zoom_controller.h"
#include "common/bindings/exception_raiser.h"
#include "platform/content/frame_tree.h"
#include "platform/content/page_zoom.h"

namespace brivanel {

void WebPage::SetTemporaryZoomLevel(double level) {
  if (zoom_controller_ && web_contents()) zoom_controller_->SetTemporaryZoomLevel(level);
}

void WebPage::ReplyZoomLevel(platform::base::OnceCallback<void(double)> reply) {
  std::move(reply).Run(GetZoomLevel());
}

void WebPage::SetZoomLevel(v8::Isolate* isolate, double level) {
  // Such a level would reach every page of the host and the saved levels.
  if (!std::isfinite(level)) return ExceptionRaiser(isolate).ThrowRangeError(kZoomLevelError);
  if (zoom_controller_ && web_contents()) zoom_controller_->SetZoomLevel(level);
}

double WebPage::GetZoomLevel() const {
  return zoom_controller_ && web_contents() ? zoom_controller_->GetZoomLevel() : 0;
}

void WebPage::SetZoomFactor(v8::Isolate* isolate, double factor) {
  // NaN fails every comparison: it is refused by this one.
  if (!(factor >= kMinimumZoomFactor) || !std::isfinite(factor))
    return ExceptionRaiser(isolate).ThrowError(kZoomFactorError);
  SetZoomLevel(isolate, platform::content::ZoomFactorToZoomLevel(factor));
}

double WebPage::GetZoomFactor() const {
  return platform::content::ZoomLevelToZoomFactor(GetZoomLevel());
}

void WebPage::OnUtilityMainFrameNotice(platform::content::RenderFrameHost* frame) {
  platform::content::WebContents* contents = web_contents();
  if (!frame || !contents || frame != contents->GetPrimaryMainFrame()) return;
  EmitEvent(kPageReadyToShowEvent);
}

}  // namespace brivanel
