// The base of every host window's non-client frame view. For a window
// without a system frame it answers the system's hit tests (full screen,
// draggable regions, the resize border, the client), sends events in the
// client area to the child views, and maps client bounds and size limits
// to window ones: the client view covers the whole window. The framed
// window's frame view builds on it.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/ui/geometry.h"
#include "platform/views/class_metadata.h"
#include "platform/views/non_client_view.h"
#include "platform/views/view_targeter.h"

namespace platform::views {
class Widget;
}

namespace brivanel {

class HostWindow;

class FramelessFrameView : public platform::views::NonClientFrameView,
                           public platform::views::ViewTargeterDelegate {
 public:
  using Point = platform::ui::Point;
  using Rect = platform::ui::Rect;
  using Size = platform::ui::Size;

  // The band inside each edge where a press resizes the window (DIP).
  static constexpr int32_t kResizeBorderInset = 5;
  // How far along an edge from a corner the corner's resize code reaches.
  static constexpr int32_t kResizeCornerSize = 16;

  // Made once, on first use.
  static const platform::views::ClassMetadata& MetaData();

  FramelessFrameView() = default;
  FramelessFrameView(const FramelessFrameView&) = delete;
  FramelessFrameView& operator=(const FramelessFrameView&) = delete;

  // Once, right after the window made this view for its widget.
  virtual void Init(HostWindow* window, platform::views::Widget* widget);

  // The resize border or corner under `point` (this view's coordinates),
  // 0 when the point is not on it, the window cannot be resized, or it is
  // maximized or full screen.
  int32_t ResizingBorderHitTest(const Point& point) const;

  // View:
  std::string_view GetClassName() const override;
  Size GetMinimumSize() const override;
  // A dimension without a limit answers the largest integer.
  Size GetMaximumSize() const override;

  // NonClientFrameView:
  Rect GetBoundsForClientView() const override;
  // A client rectangle without area asks for a 1 x 1 window.
  Rect GetWindowBoundsForClientBounds(const Rect& client_bounds) const override;
  // Full screen: client. Then the window's answer (draggable regions and
  // the resize border of a frameless window), then the resize border;
  // anything else is client.
  int32_t NonClientHitTest(const Point& point) override;

  // ViewTargeterDelegate: in the client area a child view is chosen as
  // usual; elsewhere this view takes the event, so that the caption and
  // border handling sees it.
  platform::views::View* TargetForRect(platform::views::View* root, const Rect& rect) override;

 protected:
  Size CalculatePreferredSize(const platform::views::SizeBounds& available) const override;

  HostWindow* window() const { return window_; }
  platform::views::Widget* widget() const { return widget_; }

 private:
  HostWindow* window_ = nullptr;
  platform::views::Widget* widget_ = nullptr;
};

}  // namespace brivanel
