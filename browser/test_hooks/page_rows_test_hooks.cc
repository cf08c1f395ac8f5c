// Test hooks of a page's policies, drags and plugin notices (built with
// test hooks only).
#include "browser/test_hooks/page_rows_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/page/page_services.h"
#include "browser/test_hooks/page_rows_test_hook_names.h"
#include "browser/ui/host_window.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "platform/views/drag_drop.h"
#include "platform/views/widget.h"

namespace brivanel {
namespace {

// Null stands for both a value that does not unwrap to a page and a page without web contents, so
// a caller needs one check.
platform::content::WebContents* ContentsOf(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, value);
  return page ? page->web_contents() : nullptr;
}

// Unwraps the page itself instead of using ContentsOf, because the owner window is read from the
// page and the rest from its contents.
platform::base::Value PageRowState(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  platform::content::WebContents* contents = page ? page->web_contents() : nullptr;
  if (!contents) return platform::base::Value();
  platform::base::Value::Dict state;
  HostWindow* window = page->owner_window();
  platform::views::Widget* widget = window ? window->GetWidget() : nullptr;
  // The compositor is asked for only while the widget is initialized and its native widget still
  // exists. A window that is half made or already torn down therefore reports null throttling,
  // just like a page with no window.
  platform::views::Compositor* compositor =
      widget && widget->is_initialized() && !widget->native_widget_destroyed()
          ? widget->GetCompositor()
          : nullptr;
  if (compositor)
    state.Set(kWindowThrottlingKey, compositor->background_throttling());
  else
    state.Set(kWindowThrottlingKey, platform::base::Value());
  state.Set(kRendererPrefsSyncsKey, contents->renderer_prefs_sync_count());
  state.Set(kWebPrefsChangesKey, contents->web_prefs_change_count());
  platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  // Without a main frame or its widget host, both widget keys are left out, not set to null as the
  // throttling and animation keys are. A script then reads undefined for them.
  if (main && main->GetRenderWidgetHost()) {
    platform::content::RenderWidgetHostView* view = main->GetRenderWidgetHost()->GetView();
    state.Set(kWidgetShowsKey, view->show_count());
    state.Set(kWidgetShowingKey, view->IsShowing());
  }
  // Null keeps a page without preferences apart from one whose policy has the number 0.
  if (const PagePreferences* preferences = PagePreferences::FromWebPage(contents))
    state.Set(kImageAnimationPolicyKey, static_cast<int>(preferences->image_animation_policy()));
  else
    state.Set(kImageAnimationPolicyKey, platform::base::Value());
  return platform::base::Value(std::move(state));
}

// The qualified name is needed: a plain QueueDragAnswer here would find this function and call
// itself without end.
void QueueDragAnswer(int32_t operation) { platform::views::QueueDragAnswer(operation); }

// Builds a new list on each call and removes nothing from the records, so a second call repeats
// the earlier drags. Before the first drag the result is an empty list, not null.
platform::base::Value RecordedDrags() {
  platform::base::Value::List list;
  for (const platform::views::FileDragRecord& record : platform::views::RecordedFileDrags()) {
    platform::base::Value::Dict entry;
    platform::base::Value::List files;
    for (const platform::base::FilePath& file : record.files) files.Append(file.value());
    entry.Set(kDragFilesRecordKey, std::move(files));
    entry.Set(kDragIconWidthKey, static_cast<int>(record.icon_width));
    entry.Set(kDragIconHeightKey, static_cast<int>(record.icon_height));
    entry.Set(kDragOperationsKey, record.operations);
    entry.Set(kDragResultKey, record.result);
    entry.Set(kDragNestedLoopKey, record.nested_loop_ran);
    list.Append(std::move(entry));
  }
  return platform::base::Value(std::move(list));
}

// False means there were no web contents to tell. True says only that the notice was passed on,
// not that anything reacted to it; path and pid go through unchecked.
bool NotifyPluginCrashed(v8::Isolate* isolate, v8::Local<v8::Value> page, std::string path,
                         int32_t pid) {
  platform::content::WebContents* contents = ContentsOf(isolate, page);
  if (!contents) return false;
  contents->NotifyPluginCrashed(platform::base::FilePath(path), pid);
  return true;
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kPageRowStateHook, &PageRowState);
  SetModuleFunction(exports, kQueueDragAnswerHook, &QueueDragAnswer);
  SetModuleFunction(exports, kRecordedDragsHook, &RecordedDrags);
  SetModuleFunction(exports, kNotifyPluginCrashedHook, &NotifyPluginCrashed);
}

}  // namespace

// Only registers InstallHooks; the functions are set once that is called with the module's exports
// object.
void InstallPageRowsTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the same signature in builds without test hooks, so callers need no condition of their
// own.
void InstallPageRowsTestHooks() {}
}  // namespace brivanel

#endif
