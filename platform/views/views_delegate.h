// The process's views delegate: the one object the toolkit asks about
// decisions that belong to the application rather than to a widget, such
// as which native widget goes under a widget about to be initialised.
// Constructing one makes it the process's delegate until it is destroyed.
#pragma once

#include <cstdint>

#include "platform/base/callback.h"
#include "platform/views/widget.h"
#include "platform/win/types.h"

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

  // Edge bits of the toolkit: where auto-hiding app bars sit on a monitor.
  static constexpr int32_t kEdgeTop = 1;
  static constexpr int32_t kEdgeLeft = 2;
  static constexpr int32_t kEdgeBottom = 4;
  static constexpr int32_t kEdgeRight = 8;
  // On which edges of `monitor` an auto-hiding app bar sits, so that a
  // maximized frameless window leaves a strip there to reveal it. The
  // answer may be a cached one: `changed` runs later if a fresh one
  // differs, and the caller then computes its frame again. The default
  // knows of none.
  virtual int32_t GetAppbarAutohideEdges(win::HMONITOR monitor, base::OnceClosure changed) {
    return 0;
  }

  // The icons a new top-level window shows until it is given its own,
  // owned by the delegate; null for none (the default).
  virtual win::HICON GetDefaultWindowIcon() { return nullptr; }
  virtual win::HICON GetSmallWindowIcon() { return GetDefaultWindowIcon(); }
};

}  // namespace platform::views
