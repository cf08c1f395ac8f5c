// The runtime's delegate of the views toolkit, one per process: the toolkit
// stage of the browser start-up makes it and owns it. It chooses the native
// widget under every widget the toolkit initialises.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/views/views_delegate.h"
#include "platform/views/widget.h"

namespace brivanel {

class TaskbarAutohideEdges;

class AppViewsDelegate : public platform::views::ViewsDelegate {
 public:
  // What goes under a widget about to be initialised.
  enum class NativeWidgetChoice : int32_t {
    kKeep = 0,     // the parameters already name one
    kChild = 1,    // a plain native widget inside its parent's window
    kDesktop = 2,  // a top-level platform window of its own
  };

  AppViewsDelegate();
  ~AppViewsDelegate() override;

  // A widget with a parent gets a child native widget, except menus and
  // tooltips, which (like every widget without a parent) get their own
  // top-level window.
  static NativeWidgetChoice ChooseNativeWidget(const platform::views::Widget::InitParams& params);

  // ViewsDelegate:
  void OnBeforeWidgetInit(platform::views::Widget::InitParams* params,
                          platform::views::WidgetDelegate* delegate) override;
  // From a per-monitor cache, refreshed by asking the shell on a worker.
  int32_t GetAppbarAutohideEdges(platform::win::HMONITOR monitor,
                                 platform::base::OnceClosure changed) override;
  // The executable's own icon, loaded on first use and kept for the
  // delegate's life; the small one is the same.
  platform::win::HICON GetDefaultWindowIcon() override;
  platform::win::HICON GetSmallWindowIcon() override;

 private:
  std::unique_ptr<TaskbarAutohideEdges> autohide_edges_;
  platform::win::HICON window_icon_ = nullptr;
  bool window_icon_loaded_ = false;
};

}  // namespace brivanel
