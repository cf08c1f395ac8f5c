// The menu bar of a framed window: one flat button per top-level item of
// the window's menu, in item order. Pressing a button opens its submenu as
// a drop-down under it (through the popup runner, fed the window's keys),
// or runs the item's command when it has no submenu. The mnemonics of the
// titles are underlined while Alt is held or the bar has keyboard focus;
// Alt+letter presses the button with that mnemonic. While the bar has
// keyboard focus ("pane focus") Left/Right/Home/End move between buttons,
// Enter, Space, Down and Up open the focused one, Escape and Alt leave.
// While a drop-down is open, Left and Right at its top level switch to the
// neighbouring button's menu.
//
// The root view owns the bar, shows and hides it and routes the window's
// Alt keys to it; the item accelerators (Ctrl+O and the like) are the root
// view's. Nothing is painted: the buttons are views with bounds and state.
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/ui/host_window_observer.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/accelerator.h"
#include "platform/views/button.h"
#include "platform/views/menu_runner.h"
#include "platform/views/view.h"

namespace brivanel {

class AppMenuModel;
class HostWindow;
class RootView;

class SubmenuButton : public platform::views::Button {
 public:
  static constexpr std::string_view kViewClassName = "SubmenuButton";
  // Width of a title's character and the padding on each side (DIP), for
  // the preferred size: no font is measured here.
  static constexpr int32_t kCharWidth = 7;
  static constexpr int32_t kHorizontalPadding = 8;

  SubmenuButton(std::u16string title, uint32_t background_color,
                platform::base::RepeatingClosure pressed);

  std::string_view GetClassName() const override { return kViewClassName; }

  const std::u16string& title() const { return title_; }
  // The mnemonic key of the title, a-z upper-cased; 0 without one.
  char16_t accelerator() const { return accelerator_; }
  bool show_underline() const { return show_underline_; }
  // Stores the flag; repaints only when it changed.
  void SetUnderlineVisible(bool visible);

 protected:
  platform::ui::Size CalculatePreferredSize(
      const platform::views::SizeBounds& available) const override;

 private:
  std::u16string title_;
  char16_t accelerator_ = 0;
  bool show_underline_ = false;
};

class MenuBar : public platform::views::View, public HostWindowObserver {
 public:
  static constexpr std::string_view kViewClassName = "MenuBar";
  // The bar's height (DIP), shown or not.
  static constexpr int32_t kMenuBarHeight = 25;
  static constexpr uint32_t kDefaultBackgroundColor = 0xFFE9E9E9;

  // `window` and `root_view` outlive the bar.
  MenuBar(HostWindow* window, RootView* root_view);
  ~MenuBar() override;
  MenuBar(const MenuBar&) = delete;
  MenuBar& operator=(const MenuBar&) = delete;

  std::string_view GetClassName() const override { return kViewClassName; }

  // Shows the items of `model` (null: none); the previous buttons go, and
  // so does an open drop-down.
  void SetMenu(AppMenuModel* model);
  AppMenuModel* model() const { return model_.get(); }

  void SetAcceleratorVisibility(bool visible);
  // The button whose mnemonic is the virtual-key code `key` ('A'..'Z').
  bool HasAccelerator(char16_t key) const;
  void ActivateAccelerator(char16_t key);

  // Keyboard focus of the bar: its first button is focused, the pane's
  // keys are registered with the window's focus manager.
  void SetPaneFocus();
  void RemovePaneFocus();
  bool pane_has_focus() const { return pane_has_focus_; }
  // The focused button while the pane has focus; none otherwise.
  std::optional<size_t> focused_button() const { return focused_button_; }

  // A button pressed (by index): by the user's click, or by the keyboard.
  void ButtonPressed(size_t index, bool by_keyboard);

  // The open drop-down, if any, and the index of its button.
  platform::views::MenuRunner* open_menu() const { return runner_.get(); }
  std::optional<size_t> open_index() const { return open_index_; }
  // A key while the drop-down is open, before the runner sees it: Left
  // and Right at its top level switch to the neighbouring menu. True when
  // used.
  bool HandleDropDownKey(uint16_t key_code);

  // The button at a screen point whose item is a submenu.
  bool GetMenuButtonFromScreenPoint(const platform::ui::Point& screen_point,
                                    AppMenuModel** submenu, SubmenuButton** button) const;

  SubmenuButton* button_at(size_t index) const;
  size_t button_count() const { return children().size(); }
  uint32_t bar_background_color() const { return background_color_; }

  // AcceleratorTarget: the pane's keys while it has focus.
  bool AcceleratorPressed(const platform::ui::Accelerator& accelerator) override;

  // HostWindowObserver: focus changes of the window.
  void OnWindowFocus() override { OnWindowNotice(); }
  void OnWindowBlur() override { OnWindowNotice(); }

 protected:
  platform::ui::Size CalculatePreferredSize(
      const platform::views::SizeBounds& available) const override;

 private:
  void OnWindowNotice();
  void RunMenu(size_t index, bool by_keyboard);
  void OnMenuClosed(uint64_t serial);
  // Runs the chosen command of the drop-down, as the window's.
  void ExecuteCommand(platform::ui::SimpleMenuModel* model, size_t index, int32_t event_flags);
  void OnBeforeExecuteCommand();
  void MoveFocus(int step);
  void RegisterPaneAccelerators();
  void UnregisterPaneAccelerators();

  uint32_t background_color_ = kDefaultBackgroundColor;
  HostWindow* window_;
  RootView* root_view_;
  platform::base::WeakPtr<AppMenuModel> model_;
  bool pane_has_focus_ = false;
  std::optional<size_t> focused_button_;
  std::unique_ptr<platform::views::MenuRunner> runner_;
  std::optional<size_t> open_index_;
  uint64_t run_serial_ = 0;
  // The sibling whose menu opens once the current one has closed.
  std::optional<size_t> pending_sibling_;
  bool pending_by_keyboard_ = false;
  platform::base::WeakPtrFactory<MenuBar> weak_factory_{this};
};

}  // namespace brivanel
