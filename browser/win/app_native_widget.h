// The native widget of every host window: the toolkit's desktop native
// widget with the host window's own tree host, and the window's thick frame
// kept in step with its size limits.
#pragma once

#include <memory>

#include "platform/views/desktop_native_widget.h"

namespace brivanel {

class AppWindowTreeHost;
class HostWindowViews;

class AppNativeWidget : public platform::views::DesktopNativeWidget {
 public:
  explicit AppNativeWidget(HostWindowViews* host_window);
  ~AppNativeWidget() override;

  // Null until the widget is initialised, and when its window was not made.
  AppWindowTreeHost* app_tree_host() const { return tree_host() ? tree_host_ : nullptr; }

  // platform::views::DesktopNativeWidget:
  void InitNativeWidget(platform::views::NativeWidgetDelegate* delegate,
                        const platform::views::NativeWidgetInitParams& params) override;
  void SizeConstraintsChanged() override;

 protected:
  std::unique_ptr<platform::views::DesktopWindowTreeHost> CreateTreeHost(
      platform::views::NativeWidgetDelegate* delegate) override;

 private:
  HostWindowViews* host_window_;
  AppWindowTreeHost* tree_host_ = nullptr;
};

}  // namespace brivanel
