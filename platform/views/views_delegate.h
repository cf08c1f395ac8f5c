// The process's views delegate: the one object the toolkit asks about
// decisions that belong to the application rather than to a widget, such
// as which native widget goes under a widget about to be initialised.
// Constructing one makes it the process's delegate until it is destroyed.
#pragma once

#include "platform/views/widget.h"

namespace platform::views {

class ViewsDelegate {
 public:
  // The live delegate, or null.
  static ViewsDelegate* GetInstance();

  ViewsDelegate();
  virtual ~ViewsDelegate();
  ViewsDelegate(const ViewsDelegate&) = delete;
  ViewsDelegate& operator=(const ViewsDelegate&) = delete;

  // Called by Widget::Init before it reads `params`; may fill in the native
  // widget. The default changes nothing.
  virtual void OnBeforeWidgetInit(Widget::InitParams* params, WidgetDelegate* delegate) {}
};

}  // namespace platform::views
