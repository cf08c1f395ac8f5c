// The top view of a host window's own view tree, inside the widget's client
// view. It holds the main container, whose one child is the window's
// content view and which takes all of the root view's area; the window's
// menu bar will stack above it. Its size limits are the window's content
// limits, so the client area, not the whole window, keeps within them.
//
// The window holds its root view by value; the view is marked as owned by
// its client so that the toolkit never deletes it with its parent.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/geometry.h"
#include "platform/ui/input_event.h"
#include "platform/views/view.h"

namespace brivanel {

class AppMenuModel;
class HostWindow;

class RootView : public platform::views::View {
 public:
  static constexpr std::string_view kViewClassName = "RootView";

  // `window` owns this view and outlives it.
  explicit RootView(HostWindow* window);
  ~RootView() override;

  std::string_view GetClassName() const override { return kViewClassName; }

  // The child that holds the window's content view and fills it.
  platform::views::View* main_container() const { return main_container_; }

  // The menu bar. Windows have none yet: no menu, no height, nothing
  // shown, no keys to handle; the auto-hide setting and the visibility
  // asked for (and what the window's answers do to it) are kept as state
  // for when there is one.
  bool HasMenu() const { return false; }
  void SetMenu(AppMenuModel* menu) {}
  int32_t GetMenuBarHeight() const { return 0; }
  void SetAutoHideMenuBar(bool auto_hide) { auto_hide_menu_bar_ = auto_hide; }
  bool auto_hide_menu_bar() const { return auto_hide_menu_bar_; }
  bool menu_bar_visible() const { return menu_bar_visible_; }
  void SetMenuBarVisibility(bool visible) { menu_bar_visible_ = visible; }
  // A key the page did not handle, after the focus manager had its turn.
  void HandleKeyboardEvent(const platform::ui::NativeKeyboardEvent& event) {}
  // A mouse press or an activation change ends a lone Alt press.
  void ResetAltState() {}

  // The window's content limits (a maximum dimension of 0: no limit).
  platform::ui::Size GetMinimumSize() const override;
  platform::ui::Size GetMaximumSize() const override;

 private:
  HostWindow* window_;
  platform::views::View* main_container_ = nullptr;
  bool auto_hide_menu_bar_ = false;
  bool menu_bar_visible_ = false;
};

}  // namespace brivanel
