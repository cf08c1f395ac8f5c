/*
 * Keeps a tree of rectangles and its geometry in step. Adding or removing a child edits children_
 * and parent_, tells the subclass hook and then the observers, and marks the path to the root as
 * needing layout. Marking does no layout by itself: Layout() runs on a size change or when called,
 * lets the layout manager place the children, then visits children still marked. Hooks, observers
 * and managers may delete the view, so methods that go on after such a call hold a weak pointer to
 * it and test it first.
 */
#include "platform/views/view.h"

#include <algorithm>

#include "platform/base/logging.h"
#include "platform/views/focus_manager.h"
#include "platform/views/layout_manager.h"
#include "platform/views/widget.h"

namespace platform::views {

View::View() = default;

View::~View() {
  // Observers hear of it before the view is detached, so parent and children are still reachable
  // here. Subclass destructors have already run, and virtual calls on this object reach View's own
  // versions.
  for (ViewObserver& observer : observers_) observer.OnViewIsDeleting(this);
  if (parent_) parent_->DoRemoveChildView(this, /*delete_it=*/false);
  // Children owned by the tree go with it; client-owned ones are let go.
  while (!children_.empty()) DoRemoveChildView(children_.back(), /*delete_it=*/true);
}

bool View::AddChildViewAt(View* view, size_t index) {
  CHECK(view);
  // Refused: the view itself or an ancestor would make a cycle.
  if (view == this || view->Contains(this)) return false;
  if (view->parent_ == this) {
    ReorderChildView(view, index);
    return true;
  }
  if (view->parent_) view->parent_->DoRemoveChildView(view, /*delete_it=*/false);
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<ptrdiff_t>(index), view);
  view->parent_ = this;
  base::WeakPtr<View> self = GetWeakPtr();
  ViewHierarchyChanged(this, view, true);
  // Still true although this view is gone: the child was taken into the tree, so the unique_ptr
  // overload of AddChildView must release its pointer instead of deleting the child itself.
  if (!self) return true;
  for (ViewObserver& observer : observers_) observer.OnChildViewAdded(this, view);
  if (self) InvalidateLayout();
  return true;
}

void View::ReorderChildView(View* view, size_t index) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return;
  children_.erase(it);
  // The index counts positions with the view taken out: moving A in [A, B, C] to 1 gives [B, A,
  // C], and index 5 is clamped to 2, giving [B, C, A].
  index = std::min(index, children_.size());
  children_.insert(children_.begin() + static_cast<ptrdiff_t>(index), view);
  InvalidateLayout();
}

void View::RemoveChildView(View* view) { DoRemoveChildView(view, /*delete_it=*/false); }

void View::RemoveAllChildViews() {
  while (!children_.empty()) DoRemoveChildView(children_.back(), /*delete_it=*/true);
}

void View::DoRemoveChildView(View* view, bool delete_it) {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return;
  // Focus is cleared while the child is still attached, so the focus manager is not left pointing
  // into a subtree that is leaving the widget.
  if (Widget* widget = GetWidget(); widget && widget->GetFocusManager()) {
    View* focused = widget->GetFocusManager()->GetFocusedView();
    if (focused && view->Contains(focused)) widget->GetFocusManager()->ClearFocus();
  }
  children_.erase(it);
  view->parent_ = nullptr;
  base::WeakPtr<View> self = GetWeakPtr();
  ViewHierarchyChanged(this, view, false);
  if (self) {
    for (ViewObserver& observer : observers_) observer.OnChildViewRemoved(this, view);
  }
  // Deletion comes after the hook and the observers so that they get a live pointer. parent_ is
  // already null, so the child's destructor does not try to remove it here again.
  if (delete_it && !view->owned_by_client_) delete view;
  if (self) InvalidateLayout();
}

std::optional<size_t> View::GetIndexOf(const View* view) const {
  auto it = std::find(children_.begin(), children_.end(), view);
  if (it == children_.end()) return std::nullopt;
  return static_cast<size_t>(it - children_.begin());
}

bool View::Contains(const View* view) const {
  for (const View* v = view; v; v = v->parent_) {
    if (v == this) return true;
  }
  return false;
}

// Only a root view's widget_ is set, so the walk goes to the top; a detached subtree gives null.
Widget* View::GetWidget() const {
  const View* top = this;
  while (top->parent_) top = top->parent_;
  return top->widget_;
}

void View::SetBoundsRect(const ui::Rect& bounds) {
  // Unchanged bounds notify nobody but still run a pending layout.
  if (bounds == bounds_) {
    if (needs_layout_) Layout();
    return;
  }
  const ui::Rect previous = bounds_;
  bounds_ = bounds;
  base::WeakPtr<View> self = GetWeakPtr();
  // A pure move skips Layout(): going from (0, 0, 50, 20) to (10, 0, 50, 20) keeps the children
  // valid, as their coordinates are relative to this view.
  if (previous.size() != bounds_.size()) {
    Layout();
    if (!self) return;
  }
  OnBoundsChanged(previous);
  if (!self) return;
  for (ViewObserver& observer : observers_) observer.OnViewBoundsChanged(this);
}

ui::Rect View::GetContentsBounds() const {
  return ui::Rect(insets_.left(), insets_.top(), width() - insets_.width(),
                  height() - insets_.height());
}

// Offsets of a view's origin from the top of its tree.
static ui::Point OffsetFromRoot(const View* view) {
  // Summed in 64 bits and clamped at the end, so that large offsets of opposite sign can cancel
  // first. The top view's own position is left out: a view at (5, 5) in a child at (10, 20) of the
  // root gives (15, 25).
  int64_t x = 0, y = 0;
  for (const View* v = view; v && v->parent(); v = v->parent()) {
    x += v->x();
    y += v->y();
  }
  return ui::Point{ui::ClampToInt(static_cast<double>(x)), ui::ClampToInt(static_cast<double>(y))};
}

// A null view or a tree without a widget gives (0, 0), so screen coordinates then equal those of
// the tree's top view.
static ui::Point ScreenOrigin(const View* view) {
  Widget* widget = view ? view->GetWidget() : nullptr;
  return widget ? widget->GetClientAreaBoundsInScreen().origin() : ui::Point{};
}

void View::ConvertPointToWidget(const View* view, ui::Point* point) {
  const ui::Point offset = OffsetFromRoot(view);
  point->x = ui::ClampAdd(point->x, offset.x);
  point->y = ui::ClampAdd(point->y, offset.y);
}

void View::ConvertPointFromWidget(const View* view, ui::Point* point) {
  const ui::Point offset = OffsetFromRoot(view);
  point->x = ui::ClampSub(point->x, offset.x);
  point->y = ui::ClampSub(point->y, offset.y);
}

void View::ConvertPointToTarget(const View* source, const View* target, ui::Point* point) {
  // Going through the screen lets the two views be in different widgets.
  if (source == target) return;
  ConvertPointToScreen(source, point);
  ConvertPointFromScreen(target, point);
}

void View::ConvertPointToScreen(const View* view, ui::Point* point) {
  ConvertPointToWidget(view, point);
  const ui::Point origin = ScreenOrigin(view);
  point->x = ui::ClampAdd(point->x, origin.x);
  point->y = ui::ClampAdd(point->y, origin.y);
}

void View::ConvertPointFromScreen(const View* view, ui::Point* point) {
  const ui::Point origin = ScreenOrigin(view);
  point->x = ui::ClampSub(point->x, origin.x);
  point->y = ui::ClampSub(point->y, origin.y);
  ConvertPointFromWidget(view, point);
}

ui::Rect View::ConvertRectToWidget(const ui::Rect& rect) const {
  ui::Point origin = rect.origin();
  ConvertPointToWidget(this, &origin);
  return ui::Rect(origin, rect.size());
}

ui::Rect View::GetBoundsInScreen() const {
  ui::Point origin;
  ConvertPointToScreen(this, &origin);
  return ui::Rect(origin, size());
}

void View::SetVisible(bool visible) {
  if (visible == visible_) return;
  // Hiding drops focus from the whole subtree, as the descendants of a hidden view are not drawn
  // either.
  if (Widget* widget = GetWidget(); !visible && widget && widget->GetFocusManager()) {
    View* focused = widget->GetFocusManager()->GetFocusedView();
    if (focused && Contains(focused)) widget->GetFocusManager()->ClearFocus();
  }
  visible_ = visible;
  base::WeakPtr<View> self = GetWeakPtr();
  for (ViewObserver& observer : observers_) observer.OnViewVisibilityChanged(this);
  if (self && parent_) parent_->InvalidateLayout();
}

bool View::IsDrawn() const {
  for (const View* v = this; v; v = v->parent_) {
    if (!v->visible_) return false;
  }
  return true;
}

ui::Size View::GetPreferredSize() const { return GetPreferredSize(SizeBounds()); }

ui::Size View::GetPreferredSize(const SizeBounds& available) const {
  if (preferred_size_) return *preferred_size_;
  if (layout_manager_) return layout_manager_->GetPreferredSize(this, available);
  return CalculatePreferredSize(available);
}

void View::SetPreferredSize(std::optional<ui::Size> size) {
  if (size == preferred_size_) return;
  preferred_size_ = size;
  InvalidateLayout();
}

ui::Size View::GetMinimumSize() const {
  if (minimum_size_) return *minimum_size_;
  if (layout_manager_) return layout_manager_->GetMinimumSize(this);
  return GetPreferredSize();
}

int32_t View::GetHeightForWidth(int32_t width) const {
  if (layout_manager_) return layout_manager_->GetPreferredHeightForWidth(this, width);
  return GetPreferredSize(SizeBounds(width, std::nullopt)).height();
}

ui::Size View::CalculatePreferredSize(const SizeBounds&) const { return ui::Size(); }

void View::SetLayoutManagerImpl(std::unique_ptr<LayoutManager> manager) {
  // During a pass the old manager's Layout() is still on the stack, so destroying it now would
  // free a running object; Layout() drops the retired ones when the outermost pass ends.
  if (layout_depth_ > 0 && layout_manager_) {
    retired_managers_.push_back(std::move(layout_manager_));
  }
  layout_manager_ = std::move(manager);
  if (layout_manager_) layout_manager_->Installed(this);
  InvalidateLayout();
}

void View::Layout() {
  // Cleared before the pass, so an InvalidateLayout() during it leaves the view marked for another
  // one.
  needs_layout_ = false;
  base::WeakPtr<View> self = GetWeakPtr();
  if (layout_manager_) {
    ++layout_depth_;
    LayoutManager* manager = layout_manager_.get();
    manager->Layout(this);
    if (!self) return;
    --layout_depth_;
    if (layout_depth_ == 0) retired_managers_.clear();
  }
  // Children that did not change size were not laid out by SetBounds.
  std::vector<base::WeakPtr<View>> children;
  // Weak pointers, because laying out one child may delete or move its siblings; the parent_ test
  // below skips those that left.
  for (View* child : children_) children.push_back(child->GetWeakPtr());
  for (const auto& child : children) {
    if (View* c = child.get(); c && c->parent_ == this && c->needs_layout_) c->Layout();
    if (!self) return;
  }
}

void View::InvalidateLayout() {
  // There is no early stop at an ancestor already marked, so each layout manager on the path is
  // told every time.
  for (View* v = this; v; v = v->parent_) {
    v->needs_layout_ = true;
    if (v->layout_manager_) v->layout_manager_->InvalidateLayout();
  }
}

void View::RequestFocus() {
  Widget* widget = GetWidget();
  if (!widget || !IsFocusable() || !IsDrawn()) return;
  widget->GetFocusManager()->SetFocusedView(this);
}

bool View::HasFocus() const {
  Widget* widget = GetWidget();
  return widget && widget->GetFocusManager() &&
         widget->GetFocusManager()->GetFocusedView() == this;
}

void ViewTracker::SetView(View* view) {
  if (view == view_) return;
  if (view_) view_->RemoveObserver(this);
  view_ = view;
  if (view_) view_->AddObserver(this);
}

void ViewTracker::OnViewIsDeleting(View* observed) {
  // This takes the tracker out of the observer list while the view's destructor is walking that
  // list.
  if (observed == view_) SetView(nullptr);
}

}  // namespace platform::views
