// Test hooks of page windows (built with test hooks only): load a URL into
// a page object without going through its script members, read its
// background, and make its request to be the active content.
#include "browser/test_hooks/page_window_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <optional>
#include <string>
#include <vector>

#include <v8.h>

#include "browser/api/window/page_window_names.h"
#include "browser/api/page/web_page.h"
#include "browser/api/page/web_page_events.h"
#include "browser/page/page_services.h"
#include "common/bindings/module_function.h"

namespace brivanel {
namespace {

bool PageWindowLoad(v8::Isolate* isolate, v8::Local<v8::Value> page_value, std::string url) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  if (!page || !page->web_contents()) return false;
  return LoadUrlInPage(page->web_contents(), page, url, {});
}

// The page's own background colour and the one its preferences keep, each
// as ARGB or -1 when none is set.
std::vector<double> PageWindowBackground(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  if (!page || !page->web_contents()) return {};
  auto number = [](std::optional<uint32_t> color) { return color ? double(*color) : -1.0; };
  PagePreferences* prefs = PagePreferences::FromWebPage(page->web_contents());
  return {number(page->web_contents()->GetPageBaseBackgroundColor()),
          number(prefs ? prefs->background_color() : std::nullopt)};
}

// The page's request to be the active content, through its delegate.
bool PageWindowActivate(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  if (!page || !page->web_contents()) return false;
  page->ActivateContents(page->web_contents());
  return true;
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kPageWindowLoadHook, &PageWindowLoad);
  SetModuleFunction(exports, kPageWindowBackgroundHook, &PageWindowBackground);
  SetModuleFunction(exports, kPageWindowActivateHook, &PageWindowActivate);
}

}  // namespace

void InstallPageWindowTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallPageWindowTestHooks() {}
}  // namespace brivanel

#endif
