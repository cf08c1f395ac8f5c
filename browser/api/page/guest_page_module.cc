#include "browser/api/page/guest_page_module.h"

#include <v8.h>

#include <cmath>
#include <cstdint>

#include "browser/api/page/guest_page_names.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_names.h"
#include "browser/page/guest_page_registry.h"
#include "browser/page/page_zoom_controller.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/linked_module.h"
#include "platform/content/view_geometry.h"
#include "platform/content/web_contents.h"
#include "platform/ui/geometry.h"

namespace brivanel {
namespace {

void AddGuest(int32_t id, WebPage* embedder, WebPage* guest, ScriptDictionary options) {
  platform::content::WebContents* embedder_contents = embedder->web_contents();
  platform::content::WebContents* guest_contents = guest->web_contents();
  if (GuestPageRegistry* registry = GuestPageRegistry::ForWebPage(embedder_contents))
    registry->AddGuest(id, embedder_contents, guest_contents);
  double factor = 0;
  if (!options.IsEmpty() && options.Get(kZoomFactorOption, &factor)) {
    if (PageZoomController* zoom = PageZoomController::FromWebContents(guest_contents))
      zoom->SetDefaultZoomFactor(factor);
  }
}

void RemoveGuest(WebPage* embedder, int32_t id) {
  if (GuestPageRegistry* registry = GuestPageRegistry::ForWebPage(embedder->web_contents()))
    registry->RemoveGuest(id);
}

// The guest's view size: the element's size attributes. The screen and
// scale stay the embedder's, as the guest shows on the embedder's screen.
void SetGuestSize(WebPage* embedder, WebPage* guest, int32_t width, int32_t height) {
  platform::content::WebContents* embedder_contents = embedder->web_contents();
  platform::content::WebContents* guest_contents = guest->web_contents();
  platform::content::ViewGeometry geometry =
      embedder_contents->view_geometry().value_or(platform::content::ViewGeometry());
  const platform::content::ViewGeometry own =
      guest_contents->view_geometry().value_or(platform::content::ViewGeometry());
  geometry.width = own.width;
  geometry.height = own.height;
  // Page script wrote these: anything outside a view's sides keeps them.
  if (width >= 1 && width <= kGuestMaxViewSide) geometry.width = width;
  if (height >= 1 && height <= kGuestMaxViewSide) geometry.height = height;
  guest_contents->UpdateViewGeometry(geometry);
}

// The guest's view origin in its embedder's view: the box the
// embedder's renderer reports for the element. Page script can shape
// that report, so it is only believed as a finite number within 32 bits
// (else the position stays, as a bad size attribute keeps its side), and
// only for a guest this embedder shows.
void SetGuestPosition(WebPage* embedder, WebPage* guest, double x, double y) {
  platform::content::WebContents* embedder_contents = embedder->web_contents();
  platform::content::WebContents* guest_contents = guest->web_contents();
  if (!embedder_contents || !guest_contents ||
      guest_contents->GetOuterWebContents() != embedder_contents) {
    return;
  }
  const auto in_range = [](double value) {
    return std::isfinite(value) && value >= INT32_MIN && value <= INT32_MAX;
  };
  if (!in_range(x) || !in_range(y)) return;
  guest_contents->SetViewOriginInOuter(
      {platform::ui::ClampRound(x), platform::ui::ClampRound(y)});
}

// Lives as long as the process's one isolate; never freed (it would
// outlive that isolate at exit).
v8::Global<v8::Function>& RequestHandler() {
  static auto* handler = new v8::Global<v8::Function>();
  return *handler;
}

void SetRequestHandler(v8::Isolate* isolate, v8::Local<v8::Function> handler) {
  RequestHandler().Reset(isolate, handler);
}

void InitWebviewModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>, v8::Local<v8::Context>,
                       void*) {
  SetModuleFunction(exports, kAddGuestFunction, &AddGuest);
  SetModuleFunction(exports, kRemoveGuestFunction, &RemoveGuest);
  SetModuleFunction(exports, kSetGuestRequestHandlerFunction, &SetRequestHandler);
  SetModuleFunction(exports, kSetGuestSizeFunction, &SetGuestSize);
  SetModuleFunction(exports, kSetGuestPositionFunction, &SetGuestPosition);
}

}  // namespace

v8::Local<v8::Function> GuestPageRequestHandler(v8::Isolate* isolate) {
  return RequestHandler().IsEmpty() ? v8::Local<v8::Function>() : RequestHandler().Get(isolate);
}

BRIVANEL_LINKED_MODULE(RegisterWebviewModule, kGuestPagesModule, InitWebviewModule)

}  // namespace brivanel
