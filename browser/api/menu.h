// The menu script object: it owns one AppMenuModel that script fills
// through the bound methods, answers the model's questions (checked,
// enabled, visible, accelerators, an item chosen) by calling methods of its
// own script object, and turns the menu's showing and closing into events.
// MenuViews adds popups: one run of the model per window at a time.
//
// Lifetime: a menu lives as long as its script object. It holds that
// object strongly while it shows and while a popup's closed callback is
// pending; every submenu item holds its child menu's script object, so a
// child lives as long as any menu it was inserted into (or script) still
// refers to it. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <v8-forward.h>

#include "common/bindings/bound_method.h"
#include "common/bindings/exception_raiser.h"
#include "common/bindings/script_event.h"
#include "common/bindings/script_object_base.h"
#include "common/ui/app_menu_model.h"
#include "platform/base/callback.h"
#include "platform/base/weak_ptr.h"
#include "platform/binding/per_isolate_data.h"
#include "platform/binding/wrapper_info.h"
#include "platform/ui/image.h"
#include "platform/views/menu_runner.h"

namespace brivanel {

class TopLevelWindow;

// A strong handle to a script object that lets go by itself before its
// isolate is disposed, so that whoever holds it may do so to the end.
class ScriptObjectHold : private platform::binding::PerIsolateData::DisposeObserver {
 public:
  ScriptObjectHold(v8::Isolate* isolate, v8::Local<v8::Object> object);
  ~ScriptObjectHold() override;
  ScriptObjectHold(const ScriptObjectHold&) = delete;
  ScriptObjectHold& operator=(const ScriptObjectHold&) = delete;

  bool IsEmpty() const { return object_.IsEmpty(); }
  // Empty once let go. Needs a handle scope.
  v8::Local<v8::Object> Get(v8::Isolate* isolate) const;

 private:
  void OnBeforeDispose(v8::Isolate* isolate) override;
  void OnDisposed() override {}
  void Release();

  platform::binding::PerIsolateData* data_ = nullptr;
  v8::Global<v8::Object> object_;
};

// The window argument of a popup: any top-level window object, also one
// whose native side is gone (then `window` is null).
struct PopupWindow {
  TopLevelWindow* window = nullptr;
};

// A menu source type given by its name.
struct MenuSourceType {
  int32_t value = 0;
};

class Menu : public ScriptObjectBase,
             public EventSourceMixin<Menu>,
             public AppMenuModel::Delegate,
             public AppMenuModelObserver {
 public:
  static const platform::binding::WrapperInfo kWrapperInfo;

  // The constructor in the current context; its template is made once per
  // isolate. Its objects are the platform's menus (MenuViews).
  static v8::Local<v8::Function> GetConstructor(v8::Isolate* isolate);
  static void BuildPrototype(v8::Isolate* isolate, v8::Local<v8::ObjectTemplate> prototype);

  const platform::binding::WrapperInfo* GetWrapperInfo() const override { return &kWrapperInfo; }

  AppMenuModel* model() { return &model_; }
  // The menu this one was last inserted into as a submenu; null before,
  // and once that menu is gone.
  Menu* parent() const { return parent_.get(); }

  // ---- Script members, in binding order (1 to 23) --------------------------
  void InsertItemAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                    std::u16string label);
  void InsertCheckItemAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                         std::u16string label);
  void InsertRadioItemAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                         std::u16string label, int32_t group_id);
  void InsertSeparatorAt(ExceptionRaiser raise, int32_t index);
  void InsertSubmenuAt(ExceptionRaiser raise, int32_t index, int32_t command_id,
                       std::u16string label, Menu* submenu);
  void SetIconAt(ExceptionRaiser raise, int32_t index, platform::ui::Image icon);
  void SetTextCAt(ExceptionRaiser raise, int32_t index, std::u16string text);
  void SetTextAAt(ExceptionRaiser raise, int32_t index, std::u16string text);
  void SetTextBAt(ExceptionRaiser raise, int32_t index, std::u16string text);
  void Clear();
  int32_t GetIndexOfCommandId(int32_t command_id) const;
  int32_t GetItemCount() const;
  int32_t GetCommandIdAt(ExceptionRaiser raise, int32_t index) const;
  std::u16string GetLabelAt(ExceptionRaiser raise, int32_t index) const;
  std::u16string GetTextCAt(ExceptionRaiser raise, int32_t index) const;
  std::u16string GetTextAAt(ExceptionRaiser raise, int32_t index) const;
  bool IsItemCheckedAt(ExceptionRaiser raise, int32_t index) const;
  bool IsEnabledAt(ExceptionRaiser raise, int32_t index) const;
  bool IsExtraStateAt(ExceptionRaiser raise, int32_t index) const;
  bool IsVisibleAt(ExceptionRaiser raise, int32_t index) const;
  void PopupAtForScript(PopupWindow window, int32_t x, int32_t y, int32_t positioning_item,
                        MenuSourceType source_type, v8::Local<v8::Function> callback);
  void ClosePopupAtForScript(int32_t window_id) { ClosePopupAt(window_id); }
  std::u16string GetAcceleratorTextAtForScript(ExceptionRaiser raise, int32_t index) const;

  // ---- Virtual operations of the platform menu -----------------------------
  // Shows the menu for the window; x and y from the content's top-left
  // corner, -1 meaning at the cursor. `callback` runs once when it closes.
  virtual void PopupAt(TopLevelWindow* window, int32_t x, int32_t y, int32_t positioning_item,
                       int32_t source_type, platform::base::OnceClosure callback) = 0;
  // Closes the menu shown for that window; -1 closes every popup.
  virtual void ClosePopupAt(int32_t window_id) = 0;
  // The display text of the item's accelerator; empty without one.
  virtual std::u16string GetAcceleratorTextAt(size_t index) const;

  // A closure that keeps the script object alive until it has run or is
  // destroyed, then runs `closure`; one that does nothing when the script
  // object is gone already.
  platform::base::OnceClosure WrapClosureKeepingWrapper(platform::base::OnceClosure closure);

  // ---- AppMenuModel::Delegate ---------------------------------------------------
  bool IsCommandIdChecked(int32_t command_id) const override;
  bool IsCommandIdEnabled(int32_t command_id) const override;
  bool IsCommandIdVisible(int32_t command_id) const override;
  bool GetAcceleratorForCommandId(int32_t command_id,
                                  platform::ui::Accelerator* accelerator) const override;
  bool GetAcceleratorForCommandIdWithParams(int32_t command_id, bool use_default_accelerator,
                                            platform::ui::Accelerator* accelerator) const override;
  bool ShouldRegisterAcceleratorForCommandId(int32_t command_id) const override;
  bool IsCommandIdExtraState(int32_t command_id) const override;
  void ExecuteCommand(int32_t command_id, int32_t event_flags) override;
  void OnMenuWillShow(platform::ui::SimpleMenuModel* source) override;

  // ---- AppMenuModelObserver -------------------------------------------------------
  void HandleShowing() override;
  void HandleClosed() override;

 protected:
  Menu();
  ~Menu() override;

  // Before the isolate is disposed: every script handle goes (submenu
  // items included), while the isolate still exists.
  virtual void ReleaseScriptHandles();

 private:
  class DisposeGuard : public platform::binding::PerIsolateData::DisposeObserver {
   public:
    explicit DisposeGuard(Menu* owner) : owner_(owner) {}
    void OnBeforeDispose(v8::Isolate*) override { owner_->ReleaseScriptHandles(); }
    void OnDisposed() override {}

   private:
    Menu* const owner_;
  };

  void InitWith(v8::Isolate* isolate, v8::Local<v8::Object> wrapper) override;
  // Raises the index error and answers false unless index < count (or
  // <= count, for insertions).
  bool CheckIndex(const ExceptionRaiser& raise, int32_t index, bool for_insert) const;
  bool AskScriptYesNo(std::string_view method, int32_t command_id) const;
  bool AskScriptAccelerator(int32_t command_id, bool use_default,
                            platform::ui::Accelerator* accelerator) const;
  void CallScript(std::string_view method, std::vector<v8::Local<v8::Value>> args);

  std::unique_ptr<ScriptObjectHold> keep_alive_;
  AppMenuModel model_{this};
  platform::base::WeakPtr<Menu> parent_;
  DisposeGuard dispose_guard_{this};
  platform::binding::PerIsolateData* isolate_data_ = nullptr;
  platform::base::WeakPtrFactory<Menu> weak_factory_{this};
};

// The platform menu: popups over top-level windows, at most one per
// window, kept in a table sorted by window id.
class MenuViews : public Menu {
 public:
  // What `new Menu()` makes.
  static void New(ScriptArguments* args);

  void PopupAt(TopLevelWindow* window, int32_t x, int32_t y, int32_t positioning_item,
               int32_t source_type, platform::base::OnceClosure callback) override;
  void ClosePopupAt(int32_t window_id) override;

  struct Run {
    int32_t window_id;
    // Tells the runs of one window apart.
    uint64_t serial;
    std::unique_ptr<platform::views::MenuRunner> runner;
  };
  const std::vector<Run>& runs() const { return runs_; }
  // Every menu object alive, oldest first (the test hooks read their runs).
  static const std::vector<MenuViews*>& GetAll();

  // The run flags of popups: mnemonics, context menu.
  static constexpr int32_t kPopupRunTypes =
      platform::views::MenuRunner::kHasMnemonics | platform::views::MenuRunner::kContextMenu;
  static_assert(kPopupRunTypes == 9);

 private:
  MenuViews();
  ~MenuViews() override;

  void ReleaseScriptHandles() override;
  // A run closed: it leaves the table, then the caller's callback runs.
  // Only the run itself leaves: one that a newer popup replaced finds its
  // successor there and leaves it in place.
  void OnClosed(int32_t window_id, uint64_t serial, platform::base::OnceClosure callback);

  std::vector<Run> runs_;
  uint64_t next_serial_ = 1;
  platform::base::WeakPtrFactory<MenuViews> weak_factory_{this};
};

void RegisterMenuModule();

}  // namespace brivanel

namespace platform::binding {

template <>
struct Converter<brivanel::PopupWindow> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::PopupWindow* out);
};

template <>
struct Converter<brivanel::MenuSourceType> {
  static bool FromV8(v8::Isolate* isolate, v8::Local<v8::Value> value,
                     brivanel::MenuSourceType* out);
};

}  // namespace platform::binding
