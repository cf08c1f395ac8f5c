/*
 * Walks down from the root, at each level entering the visible child under the point that is last
 * in child order, until no child holds it.
 */
#include "platform/views/view_targeter.h"

#include "platform/views/view.h"

namespace platform::views {
namespace {

bool Holds(const ui::Rect& bounds, const ui::Point& point) {
  return point.x >= bounds.x() && point.y >= bounds.y() && point.x < bounds.right() &&
         point.y < bounds.bottom();
}

}  // namespace

View* ViewTargeterDelegate::TargetForRect(View* root, const ui::Rect& rect) {
  View* target = root;
  ui::Rect local = rect;
  for (;;) {
    View* next = nullptr;
    const auto& children = target->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if ((*it)->GetVisible() && Holds((*it)->bounds(), local.origin())) {
        next = *it;
        break;
      }
    }
    if (!next) return target;
    // The next level needs the child's coordinates: (30, 30) over a child at (20, 10) becomes (10,
    // 20).
    local = ui::Rect(local.x() - next->x(), local.y() - next->y(), local.width(), local.height());
    target = next;
  }
}

}  // namespace platform::views
