// Event targeting: which view of a tree an event at a rectangle goes to.
// A view that wants a say in it is a targeter delegate; the default rule
// picks the deepest drawn child under the rectangle's origin, the topmost
// (last added) one where children overlap.
#pragma once

#include "platform/ui/geometry.h"

namespace platform::views {

class View;

class ViewTargeterDelegate {
 public:
  // `rect` is in `root`'s coordinates; the answer is `root` or one of its
  // descendants.
  virtual View* TargetForRect(View* root, const ui::Rect& rect);

 protected:
  virtual ~ViewTargeterDelegate() = default;
};

}  // namespace platform::views
