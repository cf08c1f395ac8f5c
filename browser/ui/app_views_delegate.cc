/*
 * Answers the views toolkit's process-wide questions: which native widget goes under a new widget,
 * which icon a window shows, and which screen edges hold an auto-hiding taskbar.
 * OnBeforeWidgetInit runs ChooseNativeWidget on the parameters and stores a matching native widget
 * in them, unless they already carry one. The icon and the edge cache belong to the delegate and
 * go with it.
 */
#include "browser/ui/app_views_delegate.h"

#include <memory>

#include "browser/win/application_icon.h"
#include "browser/win/taskbar_autohide.h"
#include "platform/views/desktop_native_widget.h"
#include "platform/views/headless_native_widget.h"
#include "platform/win/shim.h"

namespace brivanel {

using platform::views::Widget;

AppViewsDelegate::AppViewsDelegate() : autohide_edges_(std::make_unique<TaskbarAutohideEdges>()) {}

AppViewsDelegate::~AppViewsDelegate() {
  // The getters hand this handle out without giving up ownership, so an icon obtained from them
  // must not be used after the delegate is gone.
  if (window_icon_) platform::win::DestroyIcon(window_icon_);
}

platform::win::HICON AppViewsDelegate::GetDefaultWindowIcon() {
  // The flag records the attempt, not its success: a load that returned null is not tried again on
  // later calls.
  if (!window_icon_loaded_) {
    window_icon_loaded_ = true;
    window_icon_ = LoadApplicationWindowIcon();
  }
  return window_icon_;
}

platform::win::HICON AppViewsDelegate::GetSmallWindowIcon() { return GetDefaultWindowIcon(); }

int32_t AppViewsDelegate::GetAppbarAutohideEdges(platform::win::HMONITOR monitor,
                                                 platform::base::OnceClosure changed) {
  return autohide_edges_->GetAppbarAutohideEdges(monitor, std::move(changed));
}

AppViewsDelegate::NativeWidgetChoice AppViewsDelegate::ChooseNativeWidget(
    const Widget::InitParams& params) {
  // Must come first, or OnBeforeWidgetInit would replace the native widget the caller supplied.
  if (params.native_widget) return NativeWidgetChoice::kKeep;
  using Type = Widget::InitParams::Type;
  if (params.parent && params.type != Type::kMenu && params.type != Type::kTooltip)
    return NativeWidgetChoice::kChild;
  return NativeWidgetChoice::kDesktop;
}

void AppViewsDelegate::OnBeforeWidgetInit(Widget::InitParams* params,
                                          platform::views::WidgetDelegate* delegate) {
  switch (ChooseNativeWidget(*params)) {
    case NativeWidgetChoice::kKeep:
      return;
    case NativeWidgetChoice::kChild:
      // The toolkit's child native widget keeps its state without a
      // platform window of its own.
      params->native_widget = std::make_unique<platform::views::HeadlessNativeWidget>();
      return;
    case NativeWidgetChoice::kDesktop:
      params->native_widget = std::make_unique<platform::views::DesktopNativeWidget>();
      return;
  }
}

}  // namespace brivanel
