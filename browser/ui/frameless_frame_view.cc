/*
 * Answers hit tests, event targeting and size questions for a window whose client area covers the
 * whole frame. NonClientHitTest is the centre: it asks the window first and the resize border
 * second, and TargetForRect calls it again so that event routing agrees with the hit test. Init
 * supplies the window and widget the other methods read; until then points count as client and
 * nothing resizes.
 */
#include "browser/ui/frameless_frame_view.h"

#include <limits>

#include "browser/ui/host_window.h"
#include "browser/ui/names.h"
#include "platform/views/hit_test.h"
#include "platform/views/widget.h"

namespace brivanel {

using platform::views::HTCLIENT;
using platform::views::HTNOWHERE;

const platform::views::ClassMetadata& FramelessFrameView::MetaData() {
  static const platform::views::ClassMetadata metadata{
      kFramelessFrameViewClassName, platform::views::NonClientFrameView::kViewClassName};
  return metadata;
}

std::string_view FramelessFrameView::GetClassName() const { return MetaData().class_name; }

void FramelessFrameView::Init(HostWindow* window, platform::views::Widget* widget) {
  window_ = window;
  widget_ = widget;
}

int32_t FramelessFrameView::ResizingBorderHitTest(const Point& point) const {
  if (!widget_ || !widget_->widget_delegate() || !widget_->widget_delegate()->CanResize())
    return HTNOWHERE;
  const int32_t inset =
      widget_->IsMaximized() || widget_->IsFullscreen() ? 0 : kResizeBorderInset;
  return platform::views::GetHTComponentForFrame(
      point, size(), platform::ui::Insets::TLBR(inset, inset, inset, inset), kResizeCornerSize,
      kResizeCornerSize, /*can_resize=*/true);
}

int32_t FramelessFrameView::NonClientHitTest(const Point& point) {
  if (!widget_ || !window_) return HTCLIENT;
  if (widget_->IsFullscreen()) return HTCLIENT;
  // An answer other than HTNOWHERE ends the test, HTCLIENT included, so the window can overrule
  // the border below.
  const int32_t window_answer = window_->NonClientHitTest(point);
  if (window_answer != HTNOWHERE) return window_answer;
  const int32_t border = ResizingBorderHitTest(point);
  return border == HTNOWHERE ? HTCLIENT : border;
}

platform::views::View* FramelessFrameView::TargetForRect(platform::views::View* root,
                                                          const Rect& rect) {
  // The rectangle's origin alone decides, even when the rest of it reaches into another area.
  if (NonClientHitTest(rect.origin()) == HTCLIENT)
    return ViewTargeterDelegate::TargetForRect(root, rect);
  return this;
}

FramelessFrameView::Rect FramelessFrameView::GetBoundsForClientView() const {
  return bounds();
}

FramelessFrameView::Rect FramelessFrameView::GetWindowBoundsForClientBounds(
    const Rect& client_bounds) const {
  // One zero dimension replaces both: a 0 x 300 client also becomes 1 x 1, at the same origin.
  if (client_bounds.width() == 0 || client_bounds.height() == 0)
    return Rect(client_bounds.origin(), Size(1, 1));
  return client_bounds;
}

FramelessFrameView::Size FramelessFrameView::CalculatePreferredSize(
    const platform::views::SizeBounds&) const {
  // The widget's client and non-client views must both exist before a size can be worked out.
  if (!widget_ || !widget_->client_view() || !widget_->non_client_view()) return Size();
  const Size client = widget_->client_view()->GetPreferredSize();
  return widget_->non_client_view()
      ->GetWindowBoundsForClientBounds(Rect(Point{}, client))
      .size();
}

FramelessFrameView::Size FramelessFrameView::GetMinimumSize() const {
  return window_ ? window_->GetContentMinimumSize() : Size();
}

FramelessFrameView::Size FramelessFrameView::GetMaximumSize() const {
  constexpr int32_t kLargest = std::numeric_limits<int32_t>::max();
  // A 0 from the window means no limit in that dimension, so 800 x 0 becomes 800 x 2147483647.
  const Size maximum = window_ ? window_->GetContentMaximumSize() : Size();
  // Each dimension on its own: a limited height stays limited when only the
  // width is unlimited.
  return Size(maximum.width() == 0 ? kLargest : maximum.width(),
              maximum.height() == 0 ? kLargest : maximum.height());
}

}  // namespace brivanel
