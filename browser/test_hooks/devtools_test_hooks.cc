// Test hooks of a page's separate DevTools window (built with test hooks
// only).
#include "browser/test_hooks/devtools_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/devtools/devtools_embedder.h"
#include "browser/test_hooks/devtools_test_hook_names.h"
#include "browser/ui/devtools_embedder_view.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/strings.h"
#include "platform/content/accessibility_state.h"

namespace brivanel {
namespace {

// Walks from page to host to view to window, any of which may be missing, so null covers a value
// that is not a page as well as a page without a separate window. Looked up afresh on each call,
// as the window can go away between two calls.
platform::views::Widget* WindowOf(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  DevToolsEmbedder* host = page ? page->devtools_host() : nullptr;
  DevToolsEmbedderView* view = host ? host->view() : nullptr;
  return view ? view->devtools_window() : nullptr;
}

v8::Local<v8::Value> DevToolsWindow(v8::Isolate* isolate, v8::Local<v8::Value> page) {
  platform::views::Widget* window = WindowOf(isolate, page);
  if (!window) return v8::Null(isolate);
  // These are screen coordinates, unlike the inspected page's bounds further down, which come from
  // a view.
  const platform::ui::Rect bounds = window->GetWindowBoundsInScreen();
  platform::base::Value::List list;
  list.Append(bounds.x());
  list.Append(bounds.y());
  list.Append(bounds.width());
  list.Append(bounds.height());
  // A window without a delegate gives an empty title, so the list always has five entries.
  list.Append(platform::base::UTF16ToUTF8(
      window->widget_delegate() ? window->widget_delegate()->GetWindowTitle() : std::u16string()));
  return BaseValueToV8(isolate, list);
}

// True means there was a window to move, not that it ended up with exactly these bounds.
bool DevToolsWindowMove(v8::Isolate* isolate, v8::Local<v8::Value> page, int32_t x, int32_t y,
                        int32_t width, int32_t height) {
  platform::views::Widget* window = WindowOf(isolate, page);
  if (!window) return false;
  window->SetBounds(platform::ui::Rect(x, y, width, height));
  return true;
}

// Reports whether a window was there to be closed; the result of Close itself is not looked at.
bool DevToolsWindowClose(v8::Isolate* isolate, v8::Local<v8::Value> page) {
  platform::views::Widget* window = WindowOf(isolate, page);
  if (!window) return false;
  window->Close();
  return true;
}

bool DevToolsPickColor(v8::Isolate* isolate, v8::Local<v8::Value> page_value, int32_t r, int32_t g,
                       int32_t b, int32_t a) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  // With the picker off no colour is delivered, so a test cannot feed the page a pick it did not
  // ask for.
  if (!page || !page->eye_dropper_active()) return false;
  page->OnColorPicked(r, g, b, a);
  return true;
}

// Repeats the walk of WindowOf but stops at the view, because it must work without a separate
// window.
v8::Local<v8::Value> DevToolsInspectedBounds(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  DevToolsEmbedder* host = page ? page->devtools_host() : nullptr;
  DevToolsEmbedderView* view = host ? host->view() : nullptr;
  if (!view || !view->contents_view()) return v8::Null(isolate);
  const platform::ui::Rect bounds = view->contents_view()->bounds();
  platform::base::Value::List list;
  list.Append(bounds.x());
  list.Append(bounds.y());
  list.Append(bounds.width());
  list.Append(bounds.height());
  return BaseValueToV8(isolate, list);
}

// Acts on the single accessibility state, not on one page, so a test that passes false affects
// whatever runs after it until the modes are freed again.
void AccessibilityAllowChanges(bool allowed) {
  platform::content::BrowserAccessibilityState::GetInstance()->SetAllowChanges(allowed);
}

// Pairs each script name with its function; the order of the lines does not matter.
void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kDevToolsInspectedBoundsHook, &DevToolsInspectedBounds);
  SetModuleFunction(exports, kAccessibilityAllowChangesHook, &AccessibilityAllowChanges);
  SetModuleFunction(exports, kDevToolsPickColorHook, &DevToolsPickColor);
  SetModuleFunction(exports, kDevToolsWindowHook, &DevToolsWindow);
  SetModuleFunction(exports, kDevToolsWindowMoveHook, &DevToolsWindowMove);
  SetModuleFunction(exports, kDevToolsWindowCloseHook, &DevToolsWindowClose);
}

}  // namespace

void InstallDevToolsTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallDevToolsTestHooks() {}
}  // namespace brivanel

#endif
