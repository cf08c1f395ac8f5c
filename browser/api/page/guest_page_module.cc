#include "browser/api/page/guest_page_module.h"

#include <v8.h>

#include "browser/api/page/guest_page_names.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_names.h"
#include "browser/page/guest_page_registry.h"
#include "browser/page/page_zoom_controller.h"
#include "common/bindings/module_function.h"
#include "common/bindings/script_dictionary.h"
#include "common/node/linked_module.h"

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
}

}  // namespace

v8::Local<v8::Function> GuestPageRequestHandler(v8::Isolate* isolate) {
  return RequestHandler().IsEmpty() ? v8::Local<v8::Function>() : RequestHandler().Get(isolate);
}

BRIVANEL_LINKED_MODULE(RegisterWebviewModule, kGuestPagesModule, InitWebviewModule)

}  // namespace brivanel
