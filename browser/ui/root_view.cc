/*
 * Lays out a menu bar above the content container and routes keys to the window's menu. SetMenu
 * fills the accelerator table and, on a framed window, makes the bar. The focus manager then calls
 * AcceleratorPressed for the registered keys, while HandleKeyboardEvent deals with Alt alone and
 * Alt with a letter. Those Alt paths note the focused view in focus_tracker_ before the bar takes
 * the focus, and RestoreFocus uses that note once and clears it.
 */
#include "browser/ui/root_view.h"

#include <algorithm>
#include <memory>

#include "browser/ui/host_window.h"
#include "browser/ui/menu_bar.h"
#include "common/ui/app_menu_model.h"
#include "platform/ui/keyboard_codes.h"
#include "platform/views/focus_manager.h"
#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"

namespace brivanel {

namespace views = platform::views;
namespace ui = platform::ui;
using ui::InputEvent;

namespace {

HostWindow* g_activation_window = nullptr;

// Alt alone, whichever Alt key, Caps Lock and Num Lock aside.
bool IsAltOnly(int32_t modifiers) {
  // The test is an exact match once the lock bits are masked off: Alt with Caps Lock passes, while
  // Ctrl+Alt leaves an extra bit and fails.
  const int32_t bits = modifiers & ~(InputEvent::kCapsLockOn | InputEvent::kNumLockOn);
  return bits == InputEvent::kAltKey || bits == (InputEvent::kAltKey | InputEvent::kIsLeft) ||
         bits == (InputEvent::kAltKey | InputEvent::kIsRight);
}

}  // namespace

// Scopes nest, because each one puts back what it found: a scope for window B inside one for A
// yields B, then A again, then null.
RootView::ScopedActivationWindow::ScopedActivationWindow(HostWindow* window)
    : previous_(g_activation_window) {
  g_activation_window = window;
}

RootView::ScopedActivationWindow::~ScopedActivationWindow() { g_activation_window = previous_; }

HostWindow* RootView::GetActivationWindow() { return g_activation_window; }

RootView::RootView(HostWindow* window) : window_(window) {
  set_owned_by_client(true);
  auto* layout = SetLayoutManager(
      std::make_unique<views::BoxLayout>(views::LayoutOrientation::kVertical));
  main_container_ = AddChildView(std::make_unique<views::View>());
  main_container_->SetLayoutManager(std::make_unique<views::FillLayout>());
  layout->SetFlexForView(main_container_, 1);
}

RootView::~RootView() {
  // The focus manager may outlive this view: nothing of ours stays there.
  UnregisterAccelerators();
  // The bar is a child only while it shows; it is ours either way.
  if (menu_bar_ && menu_bar_->parent() == this) RemoveChildView(menu_bar_.get());
  menu_bar_.reset();
  main_container_ = nullptr;
}

// Null while the window has no widget; the callers then skip their focus and accelerator work.
views::FocusManager* RootView::GetFocusManager() const {
  views::Widget* widget = window_->GetWidget();
  return widget ? widget->GetFocusManager() : nullptr;
}

int32_t RootView::GetMenuBarHeight() const {
  return menu_bar_ ? menu_bar_->GetPreferredSize().height() : 0;
}

void RootView::SetMenu(AppMenuModel* menu) {
  menu_ = menu ? menu->GetWeakPtr() : platform::base::WeakPtr<AppMenuModel>();
  if (menu) {
    RegisterAccelerators(menu);
    // Frameless: the accelerators work, no bar shows.
    if (!window_->has_frame()) return;
    // A later menu reuses the bar, so the bar stays shown or hidden as it was.
    if (!menu_bar_) {
      menu_bar_ = std::make_unique<MenuBar>(window_, this);
      menu_bar_->set_owned_by_client(true);
      if (!auto_hide_menu_bar_) ShowBar(true);
    }
    menu_bar_->SetMenu(menu);
    InvalidateLayout();
    Layout();
    return;
  }
  UnregisterAccelerators();
  ShowBar(false);
  // Only the window's content decides whether the bar was taken out; it
  // goes either way.
  if (menu_bar_ && menu_bar_->parent() == this) RemoveChildView(menu_bar_.get());
  menu_bar_.reset();
  // An Alt press begun with the old bar must not act on a bar made later.
  alt_pressed_ = false;
}

void RootView::UnregisterAccelerators() {
  // Cleared before the focus manager is looked up, so no old entry stays even when there is no
  // widget.
  accelerator_table_.clear();
  table_models_.clear();
  if (views::FocusManager* focus_manager = GetFocusManager())
    focus_manager->UnregisterAccelerators(this);
}

void RootView::RegisterAccelerators(AppMenuModel* menu) {
  UnregisterAccelerators();
  if (!menu) return;
  CollectMenuAccelerators(&accelerator_table_, menu);
  // Items of one menu share a model, so three accelerators in the same submenu add one weak
  // pointer, not three.
  for (const auto& [accelerator, item] : accelerator_table_) {
    if (std::none_of(table_models_.begin(), table_models_.end(),
                     [&](const auto& weak) { return weak.get() == item.model; }))
      table_models_.push_back(item.model->GetWeakPtr());
  }
  views::FocusManager* focus_manager = GetFocusManager();
  // Without a widget the table is filled but nothing is registered; the next SetMenu tries again.
  if (!focus_manager) return;
  for (const auto& [accelerator, item] : accelerator_table_)
    focus_manager->RegisterAccelerator(accelerator, views::FocusManager::Priority::kNormal, this);
}

bool RootView::AcceleratorPressed(const ui::Accelerator& accelerator) {
  auto it = accelerator_table_.find(accelerator);
  if (it == accelerator_table_.end()) return false;
  // The table is made when the menu is set; script may change the menu
  // after that. A model that went since (a cleared parent's submenu, then
  // collected), or one no longer in the window's menu, is skipped, as is
  // an index past its end.
  const MenuItemRef& item = it->second;
  // The model's address is only compared here. It must match a live weak pointer before
  // GetItemCount may go through it, so this test stays first. An item at index 3 of a menu cut
  // down to 3 items is refused as well.
  const bool live = std::any_of(table_models_.begin(), table_models_.end(),
                                [&](const auto& weak) { return weak.get() == item.model; });
  if (!live || !menu_ || !menu_->Contains(item.model) || item.index < 0 ||
      static_cast<size_t>(item.index) >= item.model->GetItemCount())
    return false;
  ScopedActivationWindow scope(window_);
  return TriggerMenuAccelerator(accelerator_table_, accelerator);
}

void RootView::ShowBar(bool visible) {
  // Returning when the state already matches keeps the bar from being added or removed twice.
  if (!window_->content_view() || !menu_bar_ || menu_bar_visible_ == visible) return;
  menu_bar_visible_ = visible;
  if (visible)
    AddChildViewAt(menu_bar_.get(), 0);
  else
    RemoveChildView(menu_bar_.get());
  InvalidateLayout();
  Layout();
}

void RootView::SetMenuBarVisibility(bool visible) {
  // The bar gives up the focus while it is still in the view tree.
  if (!visible && menu_bar_ && menu_bar_->pane_has_focus()) menu_bar_->RemovePaneFocus();
  ShowBar(visible);
}

void RootView::HandleKeyboardEvent(const ui::NativeKeyboardEvent& event) {
  if (!menu_bar_) return;
  const int32_t key = event.windows_key_code;
  const bool raw_down = event.type() == InputEvent::kRawKeyDown;
  if (key == ui::VK_MENU && menu_bar_visible_) menu_bar_->SetAcceleratorVisibility(raw_down);

  // The virtual key codes of the letters equal their capital characters, so Alt+F arrives as 0x46
  // and is looked up as 'F'.
  if (raw_down && key >= ui::VK_A && key <= ui::VK_Z && IsAltOnly(event.modifiers()) &&
      menu_bar_->HasAccelerator(static_cast<char16_t>(key))) {
    // The Alt release that follows must not count as a lone press and toggle the bar.
    alt_pressed_ = false;
    if (!menu_bar_visible_) {
      ShowBar(true);
      if (views::FocusManager* focus_manager = GetFocusManager())
        focus_tracker_.SetView(focus_manager->GetFocusedView());
      menu_bar_->SetPaneFocus();
    }
    menu_bar_->ActivateAccelerator(static_cast<char16_t>(key));
    return;
  }
  if (raw_down && key == ui::VK_MENU) {
    alt_pressed_ = true;
    return;
  }
  if (event.type() == InputEvent::kKeyUp && key == ui::VK_MENU && alt_pressed_) {
    alt_pressed_ = false;
    if (auto_hide_menu_bar_) ShowBar(!menu_bar_visible_);
    views::FocusManager* focus_manager = GetFocusManager();
    // The bar itself is no place to come back to.
    if (focus_manager && !menu_bar_->Contains(focus_manager->GetFocusedView()))
      focus_tracker_.SetView(focus_manager->GetFocusedView());
    if (menu_bar_visible_) {
      menu_bar_->SetPaneFocus();
      menu_bar_->SetAcceleratorVisibility(true);
    } else {
      menu_bar_->RemovePaneFocus();
    }
    return;
  }
  // Another key in between ends the lone press: Alt down, Tab down, Alt up leaves the bar alone.
  alt_pressed_ = false;
}

void RootView::RestoreFocus() {
  if (views::FocusManager* focus_manager = GetFocusManager()) {
    // The tracker returns null when the noted view is gone; the focus is then cleared if it sits
    // in the bar.
    if (views::View* view = focus_tracker_.view())
      focus_manager->SetFocusedView(view, views::FocusManager::FocusChangeReason::kFocusRestore);
    else if (menu_bar_ && menu_bar_->Contains(focus_manager->GetFocusedView()))
      focus_manager->ClearFocus();
  }
  // Forgotten after one use, so a second call does not pull the focus back again.
  focus_tracker_.SetView(nullptr);
  if (auto_hide_menu_bar_ && menu_bar_ && menu_bar_visible_) {
    if (menu_bar_->pane_has_focus()) menu_bar_->RemovePaneFocus();
    ShowBar(false);
  }
}

platform::ui::Size RootView::GetMinimumSize() const { return window_->GetContentMinimumSize(); }

platform::ui::Size RootView::GetMaximumSize() const { return window_->GetContentMaximumSize(); }

}  // namespace brivanel
