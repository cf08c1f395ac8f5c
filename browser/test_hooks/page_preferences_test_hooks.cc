// Test hooks of page preferences (built with test hooks only): set the
// system theme, read what a page's preferences leave as state, and take a
// page's preferences away.
#include "browser/test_hooks/page_preferences_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/page/page_services.h"
#include "browser/test_hooks/page_preferences_test_hook_names.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/content/frame_tree.h"
#include "platform/content/web_contents.h"
#include "platform/ui/screen.h"

namespace brivanel {
namespace {

// Both settings are static on NativeTheme, so a call changes them for the whole process and not
// for one page. A test that changes them has to set them back itself.
void SetNativeTheme(bool dark, bool forced_colors) {
  // What the system says, for the native UI and web content alike.
  platform::ui::NativeTheme::SetSystemDarkColors(dark);
  platform::ui::NativeTheme::SetSystemForcedColors(forced_colors);
}

platform::base::Value PagePreferenceState(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  platform::content::WebContents* contents = page ? page->web_contents() : nullptr;
  // A value that unwraps to no page and a page without contents both end here, and the script gets
  // null instead of an exception.
  if (!contents) return platform::base::Value();
  const platform::content::WebPreferences preferences = contents->ComputeWebPreferences();
  platform::base::Value::Dict state;
  state.Set(kMinimumPageScaleKey, static_cast<double>(preferences.default_minimum_page_scale_factor));
  state.Set(kMaximumPageScaleKey, static_cast<double>(preferences.default_maximum_page_scale_factor));
  state.Set(kCanAcceptLoadDropsKey, contents->GetRendererPrefs().can_accept_load_drops);
  platform::content::RenderFrameHost* main = contents->GetPrimaryMainFrame();
  // Without a main frame or its widget these two keys are left out, not set to false, so a test
  // should tell undefined from false.
  if (main && main->GetRenderWidgetHost()) {
    state.Set(kWidgetNotThrottledKey, main->GetRenderWidgetHost()->disable_hidden_throttling());
    state.Set(kSchedulerThrottlingKey, main->GetRenderViewHost()->scheduler_throttling());
  }
  return platform::base::Value(std::move(state));
}

bool DropPagePreferences(v8::Isolate* isolate, v8::Local<v8::Value> page_value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, page_value);
  platform::content::WebContents* contents = page ? page->web_contents() : nullptr;
  // Nothing is removed in this case. A first call on a page with preferences returns true, and a
  // second call on it finds none and returns false.
  if (!contents || !PagePreferences::FromWebPage(contents)) return false;
  PagePreferences::Remove(contents);
  return true;
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kSetNativeThemeHook, &SetNativeTheme);
  SetModuleFunction(exports, kPagePreferenceStateHook, &PagePreferenceState);
  SetModuleFunction(exports, kDropPagePreferencesHook, &DropPagePreferences);
}

}  // namespace

// Only registers the installer; the hooks exist for scripts once InstallHooks has run with an
// exports object.
void InstallPagePreferencesTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
// Keeps the name defined in builds without test hooks, so callers need no condition of their own.
void InstallPagePreferencesTestHooks() {}
}  // namespace brivanel

#endif
