/*
 * Joins the toolkit's desktop widget to a host window by supplying the tree host, naming the
 * content window and passing on changes of the size limits.
 */
#include "browser/win/app_native_widget.h"

#include <string>

#include "browser/ui/host_window_views.h"
#include "browser/win/app_window_tree_host.h"
#include "browser/win/names.h"

namespace brivanel {

AppNativeWidget::AppNativeWidget(HostWindowViews* host_window) : host_window_(host_window) {}

AppNativeWidget::~AppNativeWidget() {
  tree_host_ = nullptr;
  host_window_ = nullptr;
}

std::unique_ptr<platform::views::DesktopWindowTreeHost> AppNativeWidget::CreateTreeHost(
    platform::views::NativeWidgetDelegate* delegate) {
  auto host = std::make_unique<AppWindowTreeHost>(host_window_, delegate);
  // The caller gets ownership; this plain pointer is only for app_tree_host(), which hands it out
  // while the base class still reports a tree host.
  tree_host_ = host.get();
  return host;
}

void AppNativeWidget::InitNativeWidget(platform::views::NativeWidgetDelegate* delegate,
                                       const platform::views::NativeWidgetInitParams& params) {
  DesktopNativeWidget::InitNativeWidget(delegate, params);
  // Looked up after the base initialisation, and checked because the window may not have been
  // made.
  if (platform::views::NativeWindow* window = GetNativeWindow())
    window->set_name(std::string(kContentWindowName));
}

void AppNativeWidget::SizeConstraintsChanged() {
  DesktopNativeWidget::SizeConstraintsChanged();
  if (host_window_) host_window_->UpdateThickFrame();
}

}  // namespace brivanel
