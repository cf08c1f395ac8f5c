// Test hooks of the suggestion popup: its state, and the mouse over it.
#include "browser/test_hooks/autofill_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include "browser/api/page/web_page.h"
#include "browser/page/autofill_frame_host.h"
#include "browser/test_hooks/autofill_test_hook_names.h"
#include "browser/ui/suggestion_popup_controller.h"
#include "browser/ui/suggestion_popup_view.h"
#include "common/bindings/module_function.h"
#include "common/bindings/value_converter.h"
#include "platform/base/strings.h"
#include "platform/base/values.h"

namespace brivanel {
namespace {

SuggestionPopupController* ShownController(v8::Isolate* isolate, v8::Local<v8::Value> value) {
  WebPage* page = UnwrapNativeObject<WebPage>(isolate, value);
  AutofillFrameHostMap* map = page ? AutofillFrameHostMap::FromWebContents(page->web_contents()) : nullptr;
  AutofillFrameHost* driver = map ? map->ShownDriver() : nullptr;
  return driver ? driver->popup_controller() : nullptr;
}

platform::base::Value PopupState(v8::Isolate* isolate, v8::Local<v8::Value> page) {
  SuggestionPopupController* controller = ShownController(isolate, page);
  if (!controller) return platform::base::Value();
  SuggestionPopupView* view = controller->popup_view();
  platform::base::Value::Dict state;
  const platform::ui::Rect bounds = controller->GetPopupBoundsInParent();
  state.Set(kPopupShownKey, view->is_shown());
  state.Set(kPopupXKey, bounds.x());
  state.Set(kPopupYKey, bounds.y());
  state.Set(kPopupWidthKey, bounds.width());
  state.Set(kPopupHeightKey, bounds.height());
  platform::base::Value::List values, labels, events;
  for (const auto& v : controller->values()) values.Append(platform::base::UTF16ToUTF8(v));
  for (const auto& l : controller->labels()) labels.Append(platform::base::UTF16ToUTF8(l));
  for (int32_t e : view->accessibility_events()) events.Append(e);
  state.Set(kPopupValuesKey, std::move(values));
  state.Set(kPopupLabelsKey, std::move(labels));
  state.Set(kPopupEventsKey, std::move(events));
  state.Set(kPopupSelectedKey, view->selected_row().value_or(-1));
  const platform::ui::Bitmap painted = view->Paint();
  state.Set(kPopupPaintedWidthKey, static_cast<int>(painted.width()));
  state.Set(kPopupPaintedHeightKey, static_cast<int>(painted.height()));
  const SuggestionPopupView::AccessibleNodeData node = view->GetAccessibleNodeData();
  state.Set(kPopupRoleKey, node.role);
  state.Set(kPopupNameKey, node.name);
  platform::base::Value::List rows;
  for (const SuggestionPopupView::AccessibleNodeData& row : view->GetRowAccessibleNodeData()) {
    platform::base::Value::Dict entry;
    entry.Set(kPopupRoleKey, row.role);
    entry.Set(kPopupNameKey, row.name);
    rows.Append(std::move(entry));
  }
  state.Set(kPopupRowsKey, std::move(rows));
  return platform::base::Value(std::move(state));
}

bool PopupMouse(v8::Isolate* isolate, v8::Local<v8::Value> page, int32_t kind, int32_t x,
                int32_t y, int32_t value, double since_shown_ms) {
  SuggestionPopupController* controller = ShownController(isolate, page);
  if (!controller) return false;
  SuggestionPopupView* view = controller->popup_view();
  if (kind == 0) {
    view->OnMouseMoved({x, y}, view->show_time() + platform::base::TimeDelta::FromMicrosecondsD(
                                                       since_shown_ms * 1000));
  } else {
    view->OnMouseReleased({x, y}, value);
  }
  return true;
}

int32_t MeasureByLength(const std::u16string& text, bool) {
  return static_cast<int32_t>(text.size()) * 10;
}

void MeasureSuggestionsByLength(bool on) {
  SuggestionPopupController::SetMeasureFunctionForTesting(on ? &MeasureByLength : nullptr);
}

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kAutofillPopupStateHook, &PopupState);
  SetModuleFunction(exports, kAutofillPopupMouseHook, &PopupMouse);
  SetModuleFunction(exports, kMeasureSuggestionsByLengthHook, &MeasureSuggestionsByLength);
}

}  // namespace

void InstallAutofillTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallAutofillTestHooks() {}
}  // namespace brivanel

#endif
