// Test hooks of page zoom (built with test hooks only): set and read a
// page's zoom mode.
#include "browser/test_hooks/page_zoom_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/page/page_zoom_controller.h"
#include "browser/test_hooks/page_zoom_test_hook_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"

namespace brivanel {
namespace {

// Gives null both for a value that unwraps to no page and for a page without a controller, so the
// two hooks below need just one check.
PageZoomController* ZoomOf(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  return page ? PageZoomController::FromWebContents(page->web_contents()) : nullptr;
}

// True means that a controller was found and handed the number as given; whether the mode took
// effect is read back through PageZoomMode.
bool SetPageZoomMode(v8::Isolate* isolate, v8::Local<v8::Value> page, int32_t mode) {
  PageZoomController* zoom = ZoomOf(isolate, page);
  if (!zoom) return false;
  zoom->SetZoomMode(mode);
  return true;
}

// The -1 also answers a value that is no page at all, since ZoomOf folds both cases into null.
int32_t PageZoomMode(v8::Isolate* isolate, v8::Local<v8::Value> page) {
  PageZoomController* zoom = ZoomOf(isolate, page);
  return zoom ? zoom->zoom_mode() : -1;
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSetPageZoomModeHook, &SetPageZoomMode);
  SetModuleFunction(exports, kPageZoomModeHook, &PageZoomMode);
}

}  // namespace

void InstallPageZoomTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the installer callable in builds without test hooks, where it registers nothing.
void InstallPageZoomTestHooks() {}
}  // namespace brivanel

#endif
