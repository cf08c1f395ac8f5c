// The tree host of every host window: its messages go to the host window's
// pre-handler first; it follows the system's dark mode; a frameless window
// keeps its frame thickness inside the screen when maximized; translucency
// follows the host window.
#pragma once

#include "platform/views/desktop_window_tree_host.h"

namespace brivanel {

class HostWindowViews;

class AppWindowTreeHost : public platform::views::DesktopWindowTreeHost {
 public:
  AppWindowTreeHost(HostWindowViews* host_window, platform::views::NativeWidgetDelegate* delegate);
  ~AppWindowTreeHost() override;

  // platform::views::DesktopWindowTreeHost:
  bool GetDwmFrameInsets(platform::ui::Insets* insets) const override;
  bool GetClientAreaInsets(platform::ui::Insets* insets) const override;
  bool UsesWindowControlsOverlay() const override;
  bool ShouldPaintAsActive() const override;
  bool ShouldContentsBeTransparent() const override;
  void OnNativeThemeUpdated(platform::ui::NativeTheme* theme) override;

 protected:
  bool PreHandleMSG(platform::win::UINT message, platform::win::WPARAM w_param,
                    platform::win::LPARAM l_param, platform::win::LRESULT* result) override;

 private:
  bool IsMaximizedFrameless() const;

  HostWindowViews* host_window_;
  bool forced_paint_as_active_ = false;
  bool forcing_paint_as_active_ = false;
  bool observing_theme_ = false;
};

}  // namespace brivanel
