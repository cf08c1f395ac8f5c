/*
 * Sorts a point in a resizable frame into a border or corner code, or HTNOWHERE. The left and
 * right bands are tested before the top and bottom ones, so a point lying in both is settled by
 * the side band's corner limits.
 */
#include "platform/views/hit_test.h"

namespace platform::views {

int32_t GetHTComponentForFrame(const ui::Point& point, const ui::Size& size,
                               const ui::Insets& insets, int32_t top_corner_height,
                               int32_t corner_width, bool can_resize) {
  // Widened to 64 bits so that differences such as h - corner_width cannot overflow.
  const int64_t x = point.x, y = point.y, w = size.width(), h = size.height();
  if (!can_resize || x < 0 || y < 0 || x >= w || y >= h) return HTNOWHERE;
  if (x < insets.left()) {
    if (y < top_corner_height) return HTTOPLEFT;
    if (y >= h - corner_width) return HTBOTTOMLEFT;
    return HTLEFT;
  }
  if (x >= w - insets.right()) {
    if (y < top_corner_height) return HTTOPRIGHT;
    if (y >= h - corner_width) return HTBOTTOMRIGHT;
    return HTRIGHT;
  }
  if (y < insets.top()) {
    if (x < corner_width) return HTTOPLEFT;
    if (x >= w - corner_width) return HTTOPRIGHT;
    return HTTOP;
  }
  if (y >= h - insets.bottom()) {
    if (x < corner_width) return HTBOTTOMLEFT;
    if (x >= w - corner_width) return HTBOTTOMRIGHT;
    return HTBOTTOM;
  }
  return HTNOWHERE;
}

}  // namespace platform::views
