// A view: one rectangle of a window's view tree, in its parent's
// coordinates, with ordered children, sizes for layout, visibility, a
// background colour and observers. Nothing is painted; the tree and its
// geometry are what the toolkit computes.
//
// Ownership: a view added to a parent is owned by the tree (deleted with
// its parent) unless it is marked as owned by its client, in which case the
// parent only lets go of it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/base/observer_list.h"
#include "platform/base/weak_ptr.h"
#include "platform/ui/accelerator.h"
#include "platform/ui/geometry.h"
#include "platform/views/layout_types.h"

namespace platform::views {

class LayoutManager;
class View;
class Widget;

class ViewObserver {
 public:
  virtual void OnViewBoundsChanged(View* observed) {}
  virtual void OnChildViewAdded(View* observed, View* child) {}
  virtual void OnChildViewRemoved(View* observed, View* child) {}
  virtual void OnViewVisibilityChanged(View* observed) {}
  virtual void OnViewIsDeleting(View* observed) {}

 protected:
  virtual ~ViewObserver() = default;
};

// Something the focus manager can hand a pressed accelerator to.
class AcceleratorTarget {
 public:
  // True when the accelerator was handled; the search then stops.
  virtual bool AcceleratorPressed(const ui::Accelerator& accelerator) = 0;
  virtual bool CanHandleAccelerators() const = 0;

 protected:
  virtual ~AcceleratorTarget() = default;
};

class View : public AcceleratorTarget {
 public:
  static constexpr std::string_view kViewClassName = "View";

  View();
  ~View() override;
  View(const View&) = delete;
  View& operator=(const View&) = delete;

  // Class metadata: each subclass answers its own name.
  virtual std::string_view GetClassName() const { return kViewClassName; }

  // Tree.
  View* parent() const { return parent_; }
  const std::vector<View*>& children() const { return children_; }
  // Adds `view` at `index` (clamped to the child count). A view that already
  // is a child is reordered instead; a child of another view is first
  // removed there (its old parent hears OnChildViewRemoved). Adding this
  // view itself or one of its ancestors is refused: false, nothing changes.
  bool AddChildViewAt(View* view, size_t index);
  bool AddChildView(View* view) { return AddChildViewAt(view, children_.size()); }
  template <typename T>
  T* AddChildView(std::unique_ptr<T> view) {
    T* raw = view.get();
    if (!AddChildView(raw)) return nullptr;  // the view is destroyed with the pointer
    view.release();
    return raw;
  }
  // Moves a child to `index`; an index at or past the end makes it last.
  void ReorderChildView(View* view, size_t index);
  // Takes a child out of the tree without deleting it.
  void RemoveChildView(View* view);
  // Removes every child, deleting those not owned by their client.
  void RemoveAllChildViews();
  std::optional<size_t> GetIndexOf(const View* view) const;
  // True for this view and its descendants.
  bool Contains(const View* view) const;
  // The widget whose root holds this view, or null.
  Widget* GetWidget() const;

  void set_owned_by_client(bool owned) { owned_by_client_ = owned; }
  bool owned_by_client() const { return owned_by_client_; }

  // Bounds in the parent's coordinates. A change of size lays the view out
  // at once.
  void SetBoundsRect(const ui::Rect& bounds);
  void SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
    SetBoundsRect(ui::Rect(x, y, width, height));
  }
  void SetSize(const ui::Size& size) { SetBoundsRect(ui::Rect(bounds_.origin(), size)); }
  void SetPosition(const ui::Point& origin) { SetBoundsRect(ui::Rect(origin, bounds_.size())); }
  const ui::Rect& bounds() const { return bounds_; }
  int32_t x() const { return bounds_.x(); }
  int32_t y() const { return bounds_.y(); }
  int32_t width() const { return bounds_.width(); }
  int32_t height() const { return bounds_.height(); }
  const ui::Size& size() const { return bounds_.size(); }
  ui::Rect GetLocalBounds() const { return ui::Rect(0, 0, width(), height()); }
  // The local bounds less the insets.
  ui::Rect GetContentsBounds() const;

  // A border's insets (the view's own padding).
  void SetInsets(const ui::Insets& insets) { insets_ = insets; }
  const ui::Insets& GetInsets() const { return insets_; }

  // Coordinates. A widget's coordinates are those of its root view, whose
  // origin is the widget's client area; without a widget the top view of
  // the tree stands in for it. Screen coordinates add the client area's
  // origin on the screen.
  static void ConvertPointToTarget(const View* source, const View* target, ui::Point* point);
  static void ConvertPointToWidget(const View* view, ui::Point* point);
  static void ConvertPointFromWidget(const View* view, ui::Point* point);
  static void ConvertPointToScreen(const View* view, ui::Point* point);
  static void ConvertPointFromScreen(const View* view, ui::Point* point);
  ui::Rect ConvertRectToWidget(const ui::Rect& rect) const;
  ui::Rect GetBoundsInScreen() const;

  // Visibility: the view's own flag; drawn when it and every ancestor are
  // visible.
  void SetVisible(bool visible);
  bool GetVisible() const { return visible_; }
  bool IsDrawn() const;

  // Solid background colour (ARGB), or none.
  void SetBackgroundColor(std::optional<uint32_t> color) { background_color_ = color; }
  const std::optional<uint32_t>& background_color() const { return background_color_; }

  // Sizes. The preferred size is the fixed one when set, else the layout
  // manager's, else CalculatePreferredSize(). The minimum is the fixed one
  // when set, else the layout manager's, else the preferred size. A maximum
  // of 0 in a dimension means no limit.
  ui::Size GetPreferredSize() const;
  ui::Size GetPreferredSize(const SizeBounds& available) const;
  void SetPreferredSize(std::optional<ui::Size> size);
  virtual ui::Size GetMinimumSize() const;
  void SetMinimumSize(std::optional<ui::Size> size) { minimum_size_ = size; }
  virtual ui::Size GetMaximumSize() const { return maximum_size_; }
  void SetMaximumSize(const ui::Size& size) { maximum_size_ = size; }
  virtual int32_t GetHeightForWidth(int32_t width) const;

  // Layout-manager properties of a child.
  void SetFlexSpecification(std::optional<FlexSpecification> spec) { flex_ = std::move(spec); }
  const std::optional<FlexSpecification>& flex_specification() const { return flex_; }
  void SetMargins(std::optional<ui::Insets> margins) { margins_ = margins; }
  const std::optional<ui::Insets>& margins() const { return margins_; }

  // Layout. A manager replaced while it lays the view out stays alive
  // until that pass ends.
  template <typename T>
  T* SetLayoutManager(std::unique_ptr<T> manager) {
    T* raw = manager.get();
    SetLayoutManagerImpl(std::move(manager));
    return raw;
  }
  LayoutManager* GetLayoutManager() const { return layout_manager_.get(); }
  void Layout();
  // Marks this view and its ancestors as needing layout.
  void InvalidateLayout();
  bool needs_layout() const { return needs_layout_; }

  // Focus.
  void SetFocusable(bool focusable) { focusable_ = focusable; }
  bool IsFocusable() const { return focusable_ && visible_; }
  void RequestFocus();
  bool HasFocus() const;

  // AcceleratorTarget: a plain view handles none.
  bool AcceleratorPressed(const ui::Accelerator&) override { return false; }
  bool CanHandleAccelerators() const override { return IsDrawn(); }

  void AddObserver(ViewObserver* observer) { observers_.AddObserver(observer); }
  void RemoveObserver(ViewObserver* observer) { observers_.RemoveObserver(observer); }

  base::WeakPtr<View> GetWeakPtr() { return weak_factory_.GetWeakPtr(); }

 protected:
  virtual ui::Size CalculatePreferredSize(const SizeBounds& available) const;
  virtual void OnBoundsChanged(const ui::Rect& previous_bounds) {}
  virtual void ViewHierarchyChanged(View* parent, View* child, bool is_add) {}

 private:
  friend class Widget;

  void SetLayoutManagerImpl(std::unique_ptr<LayoutManager> manager);
  void DoRemoveChildView(View* view, bool delete_it);
  void set_widget(Widget* widget) { widget_ = widget; }

  View* parent_ = nullptr;
  Widget* widget_ = nullptr;  // set on a widget's root view only
  std::vector<View*> children_;
  bool owned_by_client_ = false;
  ui::Rect bounds_;
  ui::Insets insets_;
  bool visible_ = true;
  bool focusable_ = false;
  std::optional<uint32_t> background_color_;
  std::optional<ui::Size> preferred_size_;
  std::optional<ui::Size> minimum_size_;
  ui::Size maximum_size_;
  std::optional<FlexSpecification> flex_;
  std::optional<ui::Insets> margins_;
  std::unique_ptr<LayoutManager> layout_manager_;
  std::vector<std::unique_ptr<LayoutManager>> retired_managers_;
  int layout_depth_ = 0;
  bool needs_layout_ = true;
  base::ObserverList<ViewObserver> observers_;
  base::WeakPtrFactory<View> weak_factory_{this};
};

// A weak reference to a view that clears itself when the view is deleted.
class ViewTracker : public ViewObserver {
 public:
  explicit ViewTracker(View* view = nullptr) { SetView(view); }
  ~ViewTracker() override { SetView(nullptr); }
  ViewTracker(const ViewTracker&) = delete;
  ViewTracker& operator=(const ViewTracker&) = delete;

  void SetView(View* view);
  View* view() const { return view_; }

  void OnViewIsDeleting(View* observed) override;

 private:
  View* view_ = nullptr;
};

}  // namespace platform::views
