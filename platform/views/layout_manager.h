// Layout managers. Every manager computes a proposed layout for given size
// bounds (CalculateProposedLayout) and the base applies the one for the
// host's current size; preferred, minimum and height-for-width answers come
// from the same computation, so they can never disagree with the layout.
#pragma once

#include <map>

#include "platform/ui/geometry.h"
#include "platform/views/layout_types.h"

namespace platform::views {

class View;

class LayoutManager {
 public:
  virtual ~LayoutManager() = default;

  // The host, once installed.
  View* host() const { return host_; }
  virtual void Installed(View* host) { host_ = host; }

  virtual ProposedLayout CalculateProposedLayout(const SizeBounds& bounds) const = 0;

  // Lays the host's children out for the host's size. Entries naming a view
  // that is not (or no longer) a child of the host are skipped.
  virtual void Layout(View* host);
  virtual ui::Size GetPreferredSize(const View* host) const;
  virtual ui::Size GetPreferredSize(const View* host, const SizeBounds& bounds) const;
  virtual ui::Size GetMinimumSize(const View* host) const;
  virtual int32_t GetPreferredHeightForWidth(const View* host, int32_t width) const;
  virtual void InvalidateLayout() {}

 protected:
  // Children that take part: the visible ones.
  static bool IsChildIncludedInLayout(const View* child);

 private:
  View* host_ = nullptr;
};

// Every visible child fills the host's contents bounds.
class FillLayout : public LayoutManager {
 public:
  ProposedLayout CalculateProposedLayout(const SizeBounds& bounds) const override;
};

// Children in a row or column with spacing; per-child flex weights share
// the free space (or the shortage, down to each child's minimum).
class BoxLayout : public LayoutManager {
 public:
  enum class MainAxisAlignment : int32_t { kStart, kCenter, kEnd };
  enum class CrossAxisAlignment : int32_t { kStretch, kStart, kCenter, kEnd };

  explicit BoxLayout(LayoutOrientation orientation = LayoutOrientation::kHorizontal,
                     ui::Insets inside_border = {}, int32_t between_child_spacing = 0)
      : orientation_(orientation), inside_border_(inside_border), spacing_(between_child_spacing) {}

  void set_main_axis_alignment(MainAxisAlignment a) { main_alignment_ = a; }
  void set_cross_axis_alignment(CrossAxisAlignment a) { cross_alignment_ = a; }
  void set_minimum_cross_axis_size(int32_t size) { minimum_cross_axis_size_ = size; }
  // 0 means the child keeps its preferred main size.
  void SetFlexForView(const View* view, int32_t flex);
  void ClearFlexForView(const View* view) { flex_.erase(view); }
  void SetDefaultFlex(int32_t flex) { default_flex_ = flex < 0 ? 0 : flex; }
  int32_t GetFlexForView(const View* view) const;

  ProposedLayout CalculateProposedLayout(const SizeBounds& bounds) const override;

 private:
  LayoutOrientation orientation_;
  ui::Insets inside_border_;
  int32_t spacing_;
  MainAxisAlignment main_alignment_ = MainAxisAlignment::kStart;
  CrossAxisAlignment cross_alignment_ = CrossAxisAlignment::kStretch;
  int32_t minimum_cross_axis_size_ = 0;
  int32_t default_flex_ = 0;
  std::map<const View*, int32_t> flex_;
};

// The flexible layout, with nine settings:
//   orientation, main-axis alignment, cross-axis alignment (of children
//   without their own), interior margin, minimum cross-axis size, margin
//   collapsing, host insets in the layout, ignoring default main-axis
//   margins at the ends, and the allocation order.
// A child's margins are its own (View::SetMargins) or the layout's default
// child margins. Between neighbours, and between the interior margin and
// a child, margins add up, or with collapsing the larger one counts. With
// host insets included, the host's insets count as part of the interior
// margin (and so collapse with the children's margins); otherwise they are
// taken off first. Ignoring default main-axis margins drops the first
// child's leading and the last child's trailing main-axis margin when they
// are the default ones, so that the interior margin alone sets the ends.
class FlexLayout : public LayoutManager {
 public:
  FlexLayout() = default;

  FlexLayout& SetOrientation(LayoutOrientation o) { orientation_ = o; return *this; }
  FlexLayout& SetMainAxisAlignment(LayoutAlignment a) { main_alignment_ = a; return *this; }
  FlexLayout& SetCrossAxisAlignment(LayoutAlignment a) { cross_alignment_ = a; return *this; }
  FlexLayout& SetInteriorMargin(const ui::Insets& m) { interior_margin_ = m; return *this; }
  FlexLayout& SetMinimumCrossAxisSize(int32_t s) { minimum_cross_axis_size_ = s < 0 ? 0 : s; return *this; }
  FlexLayout& SetCollapseMargins(bool c) { collapse_margins_ = c; return *this; }
  FlexLayout& SetIncludeHostInsetsInLayout(bool i) { include_host_insets_ = i; return *this; }
  FlexLayout& SetIgnoreDefaultMainAxisMargins(bool i) { ignore_default_main_margins_ = i; return *this; }
  FlexLayout& SetFlexAllocationOrder(FlexAllocationOrder o) { allocation_order_ = o; return *this; }
  FlexLayout& SetDefaultChildMargins(const ui::Insets& m) { default_child_margins_ = m; return *this; }

  LayoutOrientation orientation() const { return orientation_; }
  LayoutAlignment main_axis_alignment() const { return main_alignment_; }
  LayoutAlignment cross_axis_alignment() const { return cross_alignment_; }
  const ui::Insets& interior_margin() const { return interior_margin_; }
  int32_t minimum_cross_axis_size() const { return minimum_cross_axis_size_; }
  bool collapse_margins() const { return collapse_margins_; }
  bool include_host_insets_in_layout() const { return include_host_insets_; }
  bool ignore_default_main_axis_margins() const { return ignore_default_main_margins_; }
  FlexAllocationOrder flex_allocation_order() const { return allocation_order_; }

  ProposedLayout CalculateProposedLayout(const SizeBounds& bounds) const override;

 private:
  LayoutOrientation orientation_ = LayoutOrientation::kHorizontal;
  LayoutAlignment main_alignment_ = LayoutAlignment::kStart;
  LayoutAlignment cross_alignment_ = LayoutAlignment::kStretch;
  ui::Insets interior_margin_;
  int32_t minimum_cross_axis_size_ = 0;
  bool collapse_margins_ = false;
  bool include_host_insets_ = false;
  bool ignore_default_main_margins_ = false;
  FlexAllocationOrder allocation_order_ = FlexAllocationOrder::kNormal;
  ui::Insets default_child_margins_;
};

}  // namespace platform::views
