// The top view of a host window's own view tree, inside the widget's client
// view: the menu bar (while it shows, always first) stacked above the main
// container, whose one child is the window's content view and which takes
// all the height the bar leaves. Its size limits are the window's content
// limits, so the client area, not the whole window, keeps within them.
//
// It registers the accelerators of the window's menu with the widget's
// focus manager and runs the matching item, and keeps the Windows menu-bar
// keys: a lone Alt press and release focuses the bar (with auto-hide, shows
// or hides it), Alt+letter opens the top-level menu with that mnemonic, and
// the focus goes back where it was when the bar is left. A frameless window
// gets the accelerators but no bar.
//
// The window holds its root view by value; the view is marked as owned by
// its client so that the toolkit never deletes it with its parent. The
// menu models are the window's (it keeps their script objects); the view
// holds them weakly and skips any that went. UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/bindings/accelerator_util.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/geometry.h"
#include "platform/ui/input_event.h"
#include "platform/views/view.h"

namespace platform::views {
class FocusManager;
}

namespace brivanel {

class AppMenuModel;
class HostWindow;
class MenuBar;

class RootView : public platform::views::View {
 public:
  static constexpr std::string_view kViewClassName = "RootView";

  // `window` owns this view and outlives it.
  explicit RootView(HostWindow* window);
  ~RootView() override;

  std::string_view GetClassName() const override { return kViewClassName; }

  // The child that holds the window's content view and fills it.
  platform::views::View* main_container() const { return main_container_; }

  // The window's menu (null: none). Accelerators always; a bar only when
  // the window has a frame, shown unless it auto-hides.
  void SetMenu(AppMenuModel* menu);
  // Whether the window has a menu bar (shown or not).
  bool HasMenu() const { return menu_bar_ != nullptr; }
  // The bar's height with a bar, shown or not; 0 without.
  int32_t GetMenuBarHeight() const;
  MenuBar* menu_bar() const { return menu_bar_.get(); }
  AppMenuModel* menu() const { return menu_.get(); }

  void SetAutoHideMenuBar(bool auto_hide) { auto_hide_menu_bar_ = auto_hide; }
  bool auto_hide_menu_bar() const { return auto_hide_menu_bar_; }
  bool menu_bar_visible() const { return menu_bar_visible_; }
  void SetMenuBarVisibility(bool visible);

  // A key the page did not handle, after the focus manager had its turn.
  void HandleKeyboardEvent(const platform::ui::NativeKeyboardEvent& event);
  // A mouse press or an activation change ends a lone Alt press.
  void ResetAltState() { alt_pressed_ = false; }
  bool alt_pressed() const { return alt_pressed_; }
  // Back to the view focused before the bar took the focus; an auto-hidden
  // bar hides again.
  void RestoreFocus();

  // The window's content limits (a maximum dimension of 0: no limit).
  platform::ui::Size GetMinimumSize() const override;
  platform::ui::Size GetMaximumSize() const override;

  // AcceleratorTarget: an accelerator of the menu runs its enabled item.
  bool AcceleratorPressed(const platform::ui::Accelerator& accelerator) override;
  const MenuAcceleratorMap& accelerator_table() const { return accelerator_table_; }

  // The window whose menu runs an item right now (its bar, a drop-down of
  // it or an accelerator), for the item's handler; null otherwise.
  static HostWindow* GetActivationWindow();
  class ScopedActivationWindow {
   public:
    explicit ScopedActivationWindow(HostWindow* window);
    ~ScopedActivationWindow();
    ScopedActivationWindow(const ScopedActivationWindow&) = delete;
    ScopedActivationWindow& operator=(const ScopedActivationWindow&) = delete;

   private:
    HostWindow* previous_;
  };

 private:
  void RegisterAccelerators(AppMenuModel* menu);
  void UnregisterAccelerators();
  // Shows or hides the bar as child 0, when the window has a content view.
  void ShowBar(bool visible);
  platform::views::FocusManager* GetFocusManager() const;

  HostWindow* window_;
  std::unique_ptr<MenuBar> menu_bar_;
  bool auto_hide_menu_bar_ = false;
  bool menu_bar_visible_ = false;
  bool alt_pressed_ = false;
  platform::views::View* main_container_ = nullptr;
  platform::base::WeakPtr<AppMenuModel> menu_;
  MenuAcceleratorMap accelerator_table_;
  // The models of the table's entries, to skip one that went.
  std::vector<platform::base::WeakPtr<AppMenuModel>> table_models_;
  platform::views::ViewTracker focus_tracker_;
};

}  // namespace brivanel
