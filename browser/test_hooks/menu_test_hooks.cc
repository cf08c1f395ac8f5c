/*
 * Reports the popup menus that are open and acts on them for test script. Listing goes through
 * each MenuViews and its runs and describes the running ones, level by level; clicks, keys and
 * cancelling instead find the running menu over an owner window through that window's widget.
 * Describing an item may run script that opens or closes menus, so the listing works from keys and
 * copies and looks things up again after each description.
 */
#include "browser/test_hooks/menu_test_hooks.h"

#include "common/api/test_hooks_module.h"

#if BRIVANEL_TEST_HOOKS

#include <v8.h>

#include <algorithm>
#include <vector>

#include "browser/api/menu.h"
#include "browser/api/menu_names.h"
#include "browser/api/window/top_level_window.h"
#include "browser/ui/host_window.h"
#include "common/bindings/module_function.h"
#include "common/bindings/names.h"
#include "common/bindings/value_converter.h"
#include "platform/base/values.h"
#include "platform/views/menu_runner.h"
#include "platform/win/shim.h"

namespace brivanel {
namespace {

using platform::base::Value;
using platform::ui::SimpleMenuModel;
using platform::views::MenuRunner;

Value::Dict DescribeItem(SimpleMenuModel* model, size_t index) {
  Value::Dict item;
  item.Set(kItemLabelKey, Value(std::u16string_view(model->GetLabelAt(index))));
  const int32_t type = model->GetTypeAt(index);
  // A type outside 0 to 5 takes the first name, so the lookup stays within the first six entries:
  // 7 is reported as entry 0.
  item.Set(kItemTypeKey, Value(kItemTypeNames[type >= 0 && type < 6 ? type : 0]));
  item.Set(kItemEnabledKey, model->IsEnabledAt(index));
  item.Set(kItemCheckedKey, model->IsItemCheckedAt(index));
  item.Set(kItemVisibleKey, model->IsVisibleAt(index));
  platform::ui::Accelerator accelerator;
  std::u16string text;
  // Without an accelerator the text stays empty, so the key is present on each item.
  if (model->GetAcceleratorAt(index, &accelerator)) text = accelerator.GetShortcutText();
  item.Set(kItemAcceleratorKey, Value(std::u16string_view(text)));
  return item;
}

// Everything needed from the runner is read before the first item is described, because an item's
// answer may end the run. After that point only the copied levels are used.
Value::Dict DescribeRun(int32_t owner, const MenuRunner& runner) {
  Value::Dict run;
  run.Set(kRunOwnerKey, owner);
  Value::Dict anchor;
  anchor.Set(kXKey, runner.anchor().x());
  anchor.Set(kYKey, runner.anchor().y());
  run.Set(kRunAnchorKey, std::move(anchor));
  run.Set(kRunSourceTypeKey, runner.source_type());
  Value::List levels;
  // A copy: the items' answers come from script.
  std::vector<MenuRunner::Level> open = runner.levels();
  for (const MenuRunner::Level& level : open) {
    Value::Dict entry;
    // An empty value stands for no highlight, which keeps it apart from a highlight on item 0.
    if (level.highlighted)
      entry.Set(kRunHighlightedKey, static_cast<int>(*level.highlighted));
    else
      entry.Set(kRunHighlightedKey, Value());
    Value::List items;
    // The count is asked for again on each pass, since describing an item may run script that
    // changes the model.
    for (size_t i = 0; i < level.model->GetItemCount(); ++i)
      items.Append(DescribeItem(level.model, i));
    entry.Set(kRunItemsKey, std::move(items));
    levels.Append(std::move(entry));
  }
  run.Set(kRunLevelsKey, std::move(levels));
  return run;
}

Value::List MenuRuns() {
  // The items' answers come from script, which may open or close popups
  // meanwhile: each run is looked up again before it is described.
  struct Key {
    // May be stale by the time it is used, so it is only compared with the live list until it is
    // found there.
    MenuViews* menu;
    int32_t window_id;
    // Has to match along with window_id: a run over the same window with another serial is a
    // different run and is passed over.
    uint64_t serial;
  };
  // Collected in full before anything is described, so no script can run while the menus and their
  // runs are being walked.
  std::vector<Key> keys;
  for (MenuViews* menu : MenuViews::GetAll())
    for (const MenuViews::Run& run : menu->runs()) keys.push_back({menu, run.window_id, run.serial});
  Value::List runs;
  for (const Key& key : keys) {
    // Fetched anew for each key, as the description before it may have changed the list. A menu no
    // longer in it is skipped without touching its pointer.
    const auto& all = MenuViews::GetAll();
    if (std::find(all.begin(), all.end(), key.menu) == all.end()) continue;
    for (const MenuViews::Run& run : key.menu->runs()) {
      if (run.window_id != key.window_id || run.serial != key.serial) continue;
      // A run that has no runner or has stopped since the keys were taken is left out of the
      // result.
      if (run.runner && run.runner->IsRunning()) runs.Append(DescribeRun(run.window_id, *run.runner));
      // The loop has to end here: describing the run may have changed the list being walked, so
      // its iterator must not be advanced.
      break;
    }
  }
  return runs;
}

// The popup open over the window, as the window's key path finds it.
MenuRunner* RunnerOver(int32_t owner) {
  TopLevelWindow* window = TopLevelWindow::FromId(owner);
  HostWindow* host = window ? window->host_window() : nullptr;
  return host ? MenuRunner::GetRunningMenuForWidget(host->GetWidget()) : nullptr;
}

// Depth picks the open level and index the item in it. Negative values are refused before the
// casts to size_t, which would turn -1 into the largest index.
bool MenuClickItem(int32_t owner, int32_t depth, int32_t index, int32_t flags) {
  MenuRunner* runner = RunnerOver(owner);
  if (!runner || depth < 0 || index < 0) return false;
  return runner->ClickItem(static_cast<size_t>(depth), static_cast<size_t>(index), flags);
}

// Passes on the menu's own answer to the key, and gives false when no menu is running over the
// owner.
bool MenuKey(int32_t owner, int32_t key_code, int32_t flags) {
  MenuRunner* runner = RunnerOver(owner);
  return runner && runner->OnKeyPressed(static_cast<uint16_t>(key_code), flags);
}

// True means that a running menu was found and told to cancel; false means there was none.
bool MenuCancel(int32_t owner) {
  MenuRunner* runner = RunnerOver(owner);
  if (!runner) return false;
  runner->Cancel();
  return true;
}

void CursorSetPosition(int32_t x, int32_t y) { platform::win::SetCursorPos(x, y); }

void InstallHooks(v8::Local<v8::Object> exports) {
  SetModuleFunction(exports, kMenuRunsHook, &MenuRuns);
  SetModuleFunction(exports, kMenuClickItemHook, &MenuClickItem);
  SetModuleFunction(exports, kMenuKeyHook, &MenuKey);
  SetModuleFunction(exports, kMenuCancelHook, &MenuCancel);
  SetModuleFunction(exports, kCursorSetPositionHook, &CursorSetPosition);
}

}  // namespace

void InstallMenuTestHooks() { AddTestHookInstaller(&InstallHooks); }

}  // namespace brivanel

#else

namespace brivanel {
void InstallMenuTestHooks() {}
}  // namespace brivanel

#endif
