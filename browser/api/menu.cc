/*
 * Exposes an item model to script as a menu object and shows it as popups over windows. Script
 * edits the model through index-checked methods, while the model's questions, chosen commands and
 * show or close notices travel back as calls on the menu's own script object. Those calls share
 * one gate: a live wrapper, an isolate not yet being disposed and a context that can be entered.
 * Popups sit in a table sorted by window id until they close, are replaced or the menu is torn
 * down. Script may re-enter during these calls, so runs leave the table before their runners are
 * destroyed.
 */
#include "browser/api/menu.h"

#include <algorithm>

#include <v8.h>

#include "browser/api/event_flags.h"
#include "browser/api/menu_names.h"
#include "browser/api/window/top_level_window.h"
#include "browser/ui/host_window.h"
#include "browser/ui/root_view.h"
#include "common/bindings/call_script.h"
#include "common/bindings/desktop_converter.h"
#include "common/bindings/input_event_converter.h"
#include "common/bindings/page_converter.h"
#include "common/bindings/script_class.h"
#include "common/node/linked_module.h"
#include "platform/binding/converter.h"
#include "platform/ui/screen.h"
#include "platform/win/shim.h"

namespace platform::binding {

bool Converter<brivanel::PopupWindow>::FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                              brivanel::PopupWindow* out) {
  if (value.IsEmpty() || !value->IsObject()) return false;
  // The class is checked apart from the unwrapping below, because a null result there has to mean
  // a window that is gone, not an object of some other class.
  const WrapperInfo* info = WrapperInfo::From(value.As<v8::Object>());
  if (!info || !info->IsA(&brivanel::TopLevelWindow::kWrapperInfo)) return false;
  // A window object whose native side is gone is still a window object:
  // its popup shows nothing.
  out->window = brivanel::UnwrapNativeObject<brivanel::TopLevelWindow>(isolate, value);
  return true;
}

bool Converter<brivanel::MenuSourceType>::FromV8(v8::Isolate* isolate,
                                                 v8::Local<v8::Value> value,
                                                 brivanel::MenuSourceType* out) {
  return !value.IsEmpty() && brivanel::V8ToMenuOptionEnum(isolate, value, &out->value);
}

}  // namespace platform::binding

namespace brivanel {
namespace {

using platform::base::OnceClosure;
using platform::ui::Accelerator;

// Passed by address to GetClassConstructor as the key of the constructor's template, so it needs
// static storage.
const platform::binding::WrapperInfo kConstructorTemplateKey{"MenuConstructor"};

// Once the isolate is being disposed, menus that close as their owners go
// call no script and emit nothing.
bool g_isolate_disposing = false;

// The vector is allocated once and not deleted, so no static destructor can take it away from a
// menu destroyed late, whose destructor still has to remove itself. Menus are appended as they are
// made, which gives GetAll its oldest-first order.
std::vector<MenuViews*>& AllMenus() {
  static auto* all = new std::vector<MenuViews*>();
  return *all;
}

}  // namespace

// ---- ScriptObjectHold ---------------------------------------------------------------

ScriptObjectHold::ScriptObjectHold(v8::Isolate* isolate, v8::Local<v8::Object> object)
    : data_(platform::binding::PerIsolateData::From(isolate)), object_(isolate, object) {
  // With no per-isolate data there is no dispose notice, and the hold then lets go only when it is
  // destroyed.
  if (data_) data_->AddDisposeObserver(this);
}

ScriptObjectHold::~ScriptObjectHold() { Release(); }

v8::Local<v8::Object> ScriptObjectHold::Get(v8::Isolate* isolate) const {
  return object_.IsEmpty() ? v8::Local<v8::Object>() : object_.Get(isolate);
}

void ScriptObjectHold::OnBeforeDispose(v8::Isolate*) { Release(); }

// Runs on the dispose notice and again from the destructor. The null data_ keeps the second pass
// from unregistering twice, and resetting an empty handle does nothing. The handle must go while
// the isolate exists, which is why the notice cannot be left to the destructor alone.
void ScriptObjectHold::Release() {
  if (data_) data_->RemoveDisposeObserver(this);
  data_ = nullptr;
  object_.Reset();
}

// ---- Menu -------------------------------------------------------------------------------

const platform::binding::WrapperInfo Menu::kWrapperInfo{kMenuClassName.data(),
                                                        &ScriptObjectBase::kWrapperInfo};

Menu::Menu() {
  // The menu hears of its model's showing and closing first.
  model_.AddObserver(this);
}

// The guard points back at this menu, so it must be unregistered before the menu is gone. If
// ReleaseScriptHandles ran first, isolate_data_ is null already and that step is skipped.
Menu::~Menu() {
  model_.RemoveObserver(this);
  parent_ = nullptr;
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(&dispose_guard_);
  isolate_data_ = nullptr;
  keep_alive_.reset();
}

// The constructor has no isolate to register with, so the dispose guard is hooked up here.
// isolate_data_ remembers where to unhook it.
void Menu::InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) {
  isolate_data_ = platform::binding::PerIsolateData::From(isolate);
  if (isolate_data_) isolate_data_->AddDisposeObserver(&dispose_guard_);
  ScriptObjectBase::InitWith(isolate, wrapper);
}

void Menu::ReleaseScriptHandles() {
  // Set before anything is released, so that whatever the steps below set off finds script calls
  // switched off. The flag is shared by the whole process and is not set back: the first menu to
  // get the notice silences the others too.
  g_isolate_disposing = true;
  if (isolate_data_) isolate_data_->RemoveDisposeObserver(&dispose_guard_);
  isolate_data_ = nullptr;
  // Unhooked before the model is cleared, so clearing cannot reach HandleShowing or HandleClosed.
  // Clearing then drops the submenu items together with their holds on child script objects.
  model_.RemoveObserver(this);
  keep_alive_.reset();
  model_.Clear();
}

v8::Local<v8::Function> Menu::GetConstructor(v8::Isolate* isolate) {
  return GetClassConstructor(isolate, &kConstructorTemplateKey, &ConstructCallback<&MenuViews::New>,
                             kMenuClassName, true, &Menu::BuildPrototype);
}

// The script names meet the model's lettered texts here: the tool tip is text A, the status text
// is text B and the sublabel is text C. Popup and accelerator members go through ForScript
// methods, which adapt script arguments before the virtual operations run.
void Menu::BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype) {
  PrototypeBuilder(isolate, prototype)
      .SetMethod(kInsertItemMember, &Menu::InsertItemAt)
      .SetMethod(kInsertCheckItemMember, &Menu::InsertCheckItemAt)
      .SetMethod(kInsertRadioItemMember, &Menu::InsertRadioItemAt)
      .SetMethod(kInsertSeparatorMember, &Menu::InsertSeparatorAt)
      .SetMethod(kInsertSubMenuMember, &Menu::InsertSubmenuAt)
      .SetMethod(kSetIconMember, &Menu::SetIconAt)
      .SetMethod(kSetSublabelMember, &Menu::SetTextCAt)
      .SetMethod(kSetToolTipMember, &Menu::SetTextAAt)
      .SetMethod(kSetStatusTextMember, &Menu::SetTextBAt)
      .SetMethod(kClearMember, &Menu::Clear)
      .SetMethod(kGetIndexOfCommandIdMember, &Menu::GetIndexOfCommandId)
      .SetMethod(kGetItemCountMember, &Menu::GetItemCount)
      .SetMethod(kGetCommandIdAtMember, &Menu::GetCommandIdAt)
      .SetMethod(kGetLabelAtMember, &Menu::GetLabelAt)
      .SetMethod(kGetSublabelAtMember, &Menu::GetTextCAt)
      .SetMethod(kGetToolTipAtMember, &Menu::GetTextAAt)
      .SetMethod(kIsItemCheckedAtMember, &Menu::IsItemCheckedAt)
      .SetMethod(kIsEnabledAtMember, &Menu::IsEnabledAt)
      .SetMethod(kIsActiveWhileHiddenAtMember, &Menu::IsExtraStateAt)
      .SetMethod(kIsVisibleAtMember, &Menu::IsVisibleAt)
      .SetMethod(kPopupAtMember, &Menu::PopupAtForScript)
      .SetMethod(kClosePopupAtMember, &Menu::ClosePopupAtForScript)
      .SetMethod(kGetAcceleratorTextAtMember, &Menu::GetAcceleratorTextAtForScript)
      .Build();
}

// An insertion may also name the place just past the end. With 3 items, index 3 passes for an
// insertion and fails for a read or a change, while -1 fails for both. The count is widened to a
// signed type so that a negative index compares as negative. After false an exception is pending,
// and the caller must return without doing more.
bool Menu::CheckIndex(const ExceptionRaiser& raise, int32_t index, bool for_insert) const {
  const auto count = static_cast<int64_t>(model_.GetItemCount());
  if (index >= 0 && (index < count || (for_insert && index == count))) return true;
  raise.ThrowRangeError(kMenuIndexRangeError);
  return false;
}

// The cast to size_t is right only once CheckIndex has refused negative values, since -1 would
// turn into a huge position. The indexed methods below keep the same order.
void Menu::InsertItemAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                        std::u16string label) {
  if (CheckIndex(raise, index, true))
    model_.InsertItemAt(static_cast<size_t>(index), command_id, std::move(label));
}

void Menu::InsertCheckItemAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                             std::u16string label) {
  if (CheckIndex(raise, index, true))
    model_.InsertCheckItemAt(static_cast<size_t>(index), command_id, std::move(label));
}

void Menu::InsertRadioItemAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                             std::u16string label, int32_t group_id) {
  if (CheckIndex(raise, index, true))
    model_.InsertRadioItemAt(static_cast<size_t>(index), command_id, std::move(label), group_id);
}

void Menu::InsertSeparatorAt(ExceptionRaiser raise, int32_t index) {
  if (CheckIndex(raise, index, true))
    model_.InsertSeparatorAt(static_cast<size_t>(index),
                             platform::ui::SimpleMenuModel::kNormalSeparator);
}

void Menu::InsertSubmenuAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                           std::u16string label, Menu* submenu) {
  // Each check that can refuse comes before parent_ is set and the item goes in, so a failed call
  // leaves both menus as they were. For the cycle check, suppose menu A already contains B:
  // inserting A into B asks whether A's model contains B's, finds that it does and raises the type
  // error.
  if (!CheckIndex(raise, index, true)) return;
  // Every walk of the tree (the bar, the runner, the accelerators) would
  // go round such a menu for ever.
  if (submenu->model()->Contains(&model_)) {
    raise.ThrowTypeError(kMenuCycleError);
    return;
  }
  v8::Local<v8::Object> child;
  // The model is given a plain pointer to the child's model, which is a member of the child.
  // Without a script object to hold, nothing would keep that pointer valid, so the item is not
  // inserted.
  if (!submenu->GetWrapper(raise.isolate()).ToLocal(&child)) return;
  // The item holds the child's script object, so the child lives as long
  // as any item refers to it.
  auto hold = std::make_shared<ScriptObjectHold>(raise.isolate(), child);
  // A weak pointer, so the child does not keep its parent alive.
  submenu->parent_ = weak_factory_.GetWeakPtr();
  model_.InsertSubMenuAt(static_cast<size_t>(index), command_id, std::move(label),
                         submenu->model(), std::move(hold));
}

void Menu::SetIconAt(ExceptionRaiser raise, int32_t index, platform::ui::Image icon) {
  if (CheckIndex(raise, index, false)) model_.SetIcon(static_cast<size_t>(index), std::move(icon));
}

void Menu::SetTextCAt(ExceptionRaiser raise, int32_t index, std::u16string text) {
  if (CheckIndex(raise, index, false)) model_.SetTextCAt(static_cast<size_t>(index), std::move(text));
}

void Menu::SetTextAAt(ExceptionRaiser raise, int32_t index, std::u16string text) {
  if (CheckIndex(raise, index, false)) model_.SetTextAAt(static_cast<size_t>(index), std::move(text));
}

void Menu::SetTextBAt(ExceptionRaiser raise, int32_t index, std::u16string text) {
  if (CheckIndex(raise, index, false)) model_.SetTextBAt(static_cast<size_t>(index), std::move(text));
}

// Removing the items also drops their holds on child menus, which script can then lose to
// collection if nothing else refers to them.
void Menu::Clear() { model_.Clear(); }

// Gives -1 when no item has the id. That value cannot be mistaken for a position, as positions
// start at 0.
int32_t Menu::GetIndexOfCommandId(int32_t command_id) const {
  std::optional<size_t> index = model_.GetIndexOfCommandId(command_id);
  return index ? static_cast<int32_t>(*index) : -1;
}

int32_t Menu::GetItemCount() const { return static_cast<int32_t>(model_.GetItemCount()); }

// The 0 given for a bad index is only a filler beside the pending range error, not a command id to
// act on. The empty strings and false values of the getters below are the same.
int32_t Menu::GetCommandIdAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) ? model_.GetCommandIdAt(static_cast<size_t>(index)) : 0;
}

std::u16string Menu::GetLabelAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) ? model_.GetLabelAt(static_cast<size_t>(index))
                                         : std::u16string();
}

std::u16string Menu::GetTextCAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) ? model_.GetTextCAt(static_cast<size_t>(index))
                                         : std::u16string();
}

std::u16string Menu::GetTextAAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) ? model_.GetTextAAt(static_cast<size_t>(index))
                                         : std::u16string();
}

bool Menu::IsItemCheckedAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) && model_.IsItemCheckedAt(static_cast<size_t>(index));
}

bool Menu::IsEnabledAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) && model_.IsEnabledAt(static_cast<size_t>(index));
}

bool Menu::IsExtraStateAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) && model_.IsExtraStateAt(static_cast<size_t>(index));
}

bool Menu::IsVisibleAt(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) && model_.IsVisibleAt(static_cast<size_t>(index));
}

void Menu::PopupAtForScript(PopupWindow window, int32_t x, int32_t y, int32_t positioning_item,
                            MenuSourceType source_type, v8::Local<v8::Function> callback) {
  v8::Isolate* isolate = IsolateHost::CurrentIsolate();
  // The callback runs as any callback into script does: a throw goes to
  // the uncaught-exception path.
  auto hold = std::make_unique<ScriptObjectHold>(isolate, callback);
  // The function's hold travels inside the closure, so the callback lives until the popup closes.
  // If the closure is dropped without running, the function is released and not called.
  OnceClosure closed = platform::base::BindOnce(
      [](std::unique_ptr<ScriptObjectHold> hold) {
        if (g_isolate_disposing || hold->IsEmpty()) return;
        v8::Isolate* isolate = IsolateHost::CurrentIsolate();
        // Nothing on the way from the close notice through OnClosed opens a handle scope, and Get
        // needs one.
        v8::HandleScope scope(isolate);
        v8::Local<v8::Object> function = hold->Get(isolate);
        CallFunction(isolate, function.As<v8::Function>(), {});
      },
      std::move(hold));
  PopupAt(window.window, x, y, positioning_item, source_type.value, std::move(closed));
}

std::u16string Menu::GetAcceleratorTextAtForScript(ExceptionRaiser raise, int32_t index) const {
  return CheckIndex(raise, index, false) ? GetAcceleratorTextAt(static_cast<size_t>(index))
                                         : std::u16string();
}

std::u16string Menu::GetAcceleratorTextAt(size_t index) const {
  Accelerator accelerator;
  if (!model_.GetAcceleratorAt(index, /*use_default_accelerator=*/true, &accelerator)) return {};
  return accelerator.GetShortcutText();
}

OnceClosure Menu::WrapClosureKeepingWrapper(OnceClosure closure) {
  v8::Local<v8::Object> wrapper;
  // The fallbacks return a closure that does nothing instead of a null one, so the caller can run
  // the result without testing it. The closure passed in is then dropped unrun.
  if (!HasWrapper() || g_isolate_disposing) return platform::base::BindOnce([] {});
  v8::HandleScope scope(isolate());
  if (!GetWrapper(isolate()).ToLocal(&wrapper)) return platform::base::BindOnce([] {});
  auto hold = std::make_unique<ScriptObjectHold>(isolate(), wrapper);
  return platform::base::BindOnce(
      [](std::unique_ptr<ScriptObjectHold> hold, OnceClosure closure) {
        // The closure runs before the hold is let go. In the other order the script object, and
        // the menu with it, could be collected while the closure still works.
        std::move(closure).Run();
        hold.reset();
      },
      std::move(hold), std::move(closure));
}

// ---- Questions to script ------------------------------------------------------------

bool Menu::AskScriptYesNo(std::string_view method, int32_t command_id) const {
  // The gate is tested before the context scope is built from this menu. Each way of not reaching
  // script answers false, so an item whose menu cannot ask counts as unchecked, disabled and
  // invisible.
  if (!HasWrapper() || g_isolate_disposing) return false;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return false;
  v8::Isolate* isolate = scope.isolate();
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return false;
  // The name is passed on without its length, so `method` must view a null-terminated constant,
  // not a slice of a longer string.
  v8::Local<v8::Value> result =
      CallObjectMethod(isolate, wrapper, method.data(), {v8::Integer::New(isolate, command_id)});
  // An empty result counts as no. Otherwise script truthiness decides: 1 or a non-empty string is
  // yes, while 0, an empty string, null and undefined are no.
  return !result.IsEmpty() && result->BooleanValue(isolate);
}

bool Menu::AskScriptAccelerator(int32_t command_id, bool use_default,
                                Accelerator* accelerator) const {
  if (!HasWrapper() || g_isolate_disposing) return false;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return false;
  v8::Isolate* isolate = scope.isolate();
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return false;
  v8::Local<v8::Value> result =
      CallObjectMethod(isolate, wrapper, kGetAcceleratorMethod.data(),
                       {v8::Integer::New(isolate, command_id), v8::Boolean::New(isolate, use_default)});
  // Null, undefined and false are script's ways to say that there is no accelerator, and are
  // sorted out before parsing. `accelerator` is left untouched on these early returns, so callers
  // must go by the returned bool.
  if (result.IsEmpty() || result->IsNullOrUndefined() || result->IsFalse()) return false;
  return V8ToAccelerator(isolate, result, accelerator);
}

bool Menu::IsCommandIdChecked(int32_t command_id) const {
  return AskScriptYesNo(kIsCommandIdCheckedMethod, command_id);
}

bool Menu::IsCommandIdEnabled(int32_t command_id) const {
  return AskScriptYesNo(kIsCommandIdEnabledMethod, command_id);
}

bool Menu::IsCommandIdVisible(int32_t command_id) const {
  return AskScriptYesNo(kIsCommandIdVisibleMethod, command_id);
}

// This form carries no flag and asks with defaults included, just as the form below does when
// given true.
bool Menu::GetAcceleratorForCommandId(int32_t command_id, Accelerator* accelerator) const {
  return AskScriptAccelerator(command_id, true, accelerator);
}

bool Menu::GetAcceleratorForCommandIdWithParams(int32_t command_id, bool use_default_accelerator,
                                                Accelerator* accelerator) const {
  return AskScriptAccelerator(command_id, use_default_accelerator, accelerator);
}

bool Menu::ShouldRegisterAcceleratorForCommandId(int32_t command_id) const {
  return AskScriptYesNo(kShouldRegisterAcceleratorMethod, command_id);
}

// The model's extra state is answered by script's run-while-hidden method. Script reads that extra
// state back through the member bound to IsExtraStateAt.
bool Menu::IsCommandIdExtraState(int32_t command_id) const {
  return AskScriptYesNo(kRunWhileHiddenMethod, command_id);
}

void Menu::ExecuteCommand(int32_t command_id, int32_t event_flags) {
  if (!HasWrapper() || g_isolate_disposing) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  v8::Isolate* isolate = scope.isolate();
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(isolate).ToLocal(&wrapper)) return;
  // The handler may drop the last use of this menu, so its destruction is put off until the call
  // into script has returned.
  DeferDestroyScope defer(this);
  // An item run from a window's menu bar or accelerators: that window is
  // the handler's.
  v8::Local<v8::Value> window = v8::Undefined(isolate);
  // An id of 0 means that no tracked object belongs to the activation window. The handler then
  // gets undefined as its window, as it also does when the id is not that of a top-level window or
  // the window has no wrapper.
  const int32_t window_id =
      TrackedApiObject::IdFromPlatformObject(RootView::GetActivationWindow());
  if (TopLevelWindow* top_level = window_id ? TopLevelWindow::FromId(window_id) : nullptr) {
    v8::Local<v8::Object> object;
    if (top_level->GetWrapper(isolate).ToLocal(&object)) window = object;
  }
  CallObjectMethod(isolate, wrapper, kExecuteCommandMethod.data(),
                   {EventFlagsToDictionary(event_flags), v8::Integer::New(isolate, command_id),
                    window});
}

// The delegate's notice becomes a method call on the menu object. The event that listeners hear
// comes from HandleShowing, the observer's notice.
void Menu::OnMenuWillShow(platform::ui::SimpleMenuModel*) {
  if (!HasWrapper() || g_isolate_disposing) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  v8::Local<v8::Object> wrapper;
  if (!GetWrapper(scope.isolate()).ToLocal(&wrapper)) return;
  DeferDestroyScope defer(this);
  CallObjectMethod(scope.isolate(), wrapper, kMenuWillShowMethod.data(), {});
}

void Menu::HandleShowing() {
  if (!HasWrapper() || g_isolate_disposing) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  v8::Local<v8::Object> wrapper;
  // The hold is taken before the event is emitted, so a listener that drops the last reference to
  // the menu cannot have it collected while it shows.
  if (GetWrapper(scope.isolate()).ToLocal(&wrapper))
    keep_alive_ = std::make_unique<ScriptObjectHold>(scope.isolate(), wrapper);
  Emit(kMenuWillShowEvent);
}

void Menu::HandleClosed() {
  // Let go ahead of the early returns. Otherwise a menu closing when script cannot be called would
  // keep its own script object alive.
  keep_alive_.reset();
  if (!HasWrapper() || g_isolate_disposing) return;
  WrapperContextScope scope(*this);
  if (!scope.entered()) return;
  Emit(kMenuWillCloseEvent);
}

// ---- MenuViews ------------------------------------------------------------------------

MenuViews::MenuViews() { AllMenus().push_back(this); }

MenuViews::~MenuViews() {
  // Comes first so that close notices raised by the runners destroyed below find no menu and
  // return before touching a half-destroyed object.
  weak_factory_.InvalidateWeakPtrs();
  auto& all = AllMenus();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
  // The wrapper is gone: the runs end without a word to script.
  model()->RemoveObserver(this);
  std::vector<Run> runs = std::move(runs_);
  runs_.clear();
  runs.clear();
}

const std::vector<MenuViews*>& MenuViews::GetAll() { return AllMenus(); }

// No pointer is kept here: InitWithArgs ties the new menu to the script object being constructed,
// which owns it from then on.
void MenuViews::New(ScriptArguments* args) { (new MenuViews())->InitWithArgs(args); }

void MenuViews::ReleaseScriptHandles() {
  // The base goes first because it sets the disposing flag and unhooks the observer. If a runner
  // destroyed below sends its close notice, OnClosed finds no run in the emptied table, and a
  // script callback stops at the flag.
  Menu::ReleaseScriptHandles();
  std::vector<Run> runs = std::move(runs_);
  runs_.clear();
  runs.clear();
}

void MenuViews::PopupAt(TopLevelWindow* window, int32_t x, int32_t y,
                        int32_t /*positioning_item*/, int32_t source_type,
                        OnceClosure callback) {
  HostWindow* host = window ? window->host_window() : nullptr;
  platform::views::Widget* widget = host ? host->GetWidget() : nullptr;
  // No native window: nothing shows, and the callback never runs.
  if (!widget) return;

  platform::ui::Point position;
  // A -1 in either coordinate sends both to the cursor, whose screen pixels are converted to DIPs.
  // Otherwise they are offsets into the content: with content at (100, 80), x = 10 and y = 20 give
  // (110, 100).
  if (x == -1 || y == -1) {
    platform::win::POINT cursor{};
    platform::win::GetCursorPos(&cursor);
    position = platform::ui::Screen::GetScreen()->ScreenToDIPPoint({cursor.x, cursor.y});
  } else {
    platform::ui::Rect content = host->GetContentBounds();
    position = platform::ui::Point(content.x() + x, content.y() + y);
  }

  // The close notice carries the id and not the window pointer, since the window may be gone by
  // the time the run closes.
  const int32_t window_id = window->id();
  const uint64_t serial = next_serial_++;
  // The first close notice of the run runs the callback; later ones, and
  // any after this object is gone, do nothing.
  auto pending = std::make_shared<OnceClosure>(WrapClosureKeepingWrapper(std::move(callback)));
  platform::base::RepeatingClosure on_closed = platform::base::BindRepeating(
      [](platform::base::WeakPtr<MenuViews> menu, int32_t window_id, uint64_t serial,
         std::shared_ptr<OnceClosure> pending) {
        if (!menu || !*pending) return;
        // Taken out and nulled before OnClosed, which can destroy the runner that holds this
        // closure and can also bring a second notice. That notice then finds null and stops.
        OnceClosure callback = std::move(*pending);
        *pending = nullptr;
        menu->OnClosed(window_id, serial, std::move(callback));
      },
      weak_factory_.GetWeakPtr(), window_id, serial, pending);

  // A run still open over the window closes first (its listeners may open
  // yet another one: that one goes too).
  platform::base::WeakPtr<MenuViews> self = weak_factory_.GetWeakPtr();
  // The table is searched afresh on each pass, because closing one run can let script open another
  // over the same window. The loop ends only when the window has no run left.
  for (;;) {
    auto it = std::lower_bound(runs_.begin(), runs_.end(), window_id,
                               [](const Run& run, int32_t id) { return run.window_id < id; });
    if (it == runs_.end() || it->window_id != window_id) break;
    // The runner is moved out and its entry erased before it is destroyed. Its close notice can
    // re-enter and change runs_, which would leave `it` dangling, and OnClosed then finds nothing
    // to remove twice.
    std::unique_ptr<platform::views::MenuRunner> replaced = std::move(it->runner);
    runs_.erase(it);
    replaced.reset();
    // Closing the old run may have ended this menu, so no member may be touched once `self` is
    // null.
    if (!self) return;
  }
  auto runner = std::make_unique<platform::views::MenuRunner>(model(), kPopupRunTypes,
                                                              std::move(on_closed));
  platform::views::MenuRunner* started = runner.get();
  // Looked up again because the loop above may have changed the table. Inserting at the lower
  // bound keeps the ids sorted, which the binary searches here and in OnClosed and ClosePopupAt
  // rely on.
  auto at = std::lower_bound(runs_.begin(), runs_.end(), window_id,
                             [](const Run& run, int32_t id) { return run.window_id < id; });
  runs_.insert(at, Run{window_id, serial, std::move(runner)});
  // The run is in the table before it starts, so a close during the start finds its entry.
  // `started` stays valid when the vector moves its elements, as the runner itself is on the heap.
  // The anchor has no size, so a single point places the menu.
  started->RunMenuAt(widget, nullptr, platform::ui::Rect(position, platform::ui::Size()),
                     platform::views::MenuAnchorPosition::kTopLeft, source_type);
}

void MenuViews::OnClosed(int32_t window_id, uint64_t serial, OnceClosure callback) {
  auto it = std::lower_bound(runs_.begin(), runs_.end(), window_id,
                             [](const Run& run, int32_t id) { return run.window_id < id; });
  // Say run 1 of window 5 was replaced by run 2. A late notice for run 1 finds window 5 with
  // serial 2, does not match, and leaves run 2 open.
  if (it != runs_.end() && it->window_id == window_id && it->serial == serial) {
    std::unique_ptr<platform::views::MenuRunner> done = std::move(it->runner);
    runs_.erase(it);
    done.reset();
  }
  // Runs last, with the old runner gone and the table settled, so the callback may open a new
  // popup over the same window. It also runs when the entry had already left the table.
  std::move(callback).Run();
}

void MenuViews::ClosePopupAt(int32_t window_id) {
  auto it = std::lower_bound(runs_.begin(), runs_.end(), window_id,
                             [](const Run& run, int32_t id) { return run.window_id < id; });
  if (it != runs_.end() && it->window_id == window_id) {
    // The run's close notice takes it out of the table.
    it->runner->Cancel();
    // Returns without using `it` again, since the cancel may already have erased that entry.
    return;
  }
  // An id with no open popup does nothing. Only -1 goes on to close them all.
  if (window_id != -1) return;
  // The table is emptied before the first cancel, because each close can run script that opens or
  // closes popups and changes runs_. Notices from these runs find no entry but still run their
  // callbacks. A popup opened by such a callback goes into the fresh table and stays open.
  std::vector<Run> runs = std::move(runs_);
  runs_.clear();
  for (Run& run : runs)
    if (run.runner) run.runner->Cancel();
  runs.clear();
}

namespace {

// GetConstructor works in the current context while the export is set in `context`, so the two
// have to be the same when the module is loaded.
void InitializeMenuModule(v8::Local<v8::Object> exports, v8::Local<v8::Value>,
                          v8::Local<v8::Context> context, void*) {
  ExportClass(exports, context, kMenuExportKey, Menu::GetConstructor(context->GetIsolate()));
}

}  // namespace

BRIVANEL_LINKED_MODULE(RegisterMenuModule, kMenuModule, InitializeMenuModule)

}  // namespace brivanel
