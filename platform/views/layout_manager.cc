/*
 * Computes where a host view's visible children go, from size bounds in which each axis is fixed
 * or open, and applies the result for the host's current size. The base class's size queries run
 * the same computation under other bounds and keep only host_size, while Layout uses the child
 * entries. The three arrangements read the host stored by Installed and return a default layout
 * without one. The two that form a row or column work along a main and a cross axis: they gather
 * preferred sizes, hand out surplus or shortage, then place the children one after another.
 */
#include "platform/views/layout_manager.h"

#include <algorithm>
#include <numeric>

#include "platform/views/view.h"

namespace platform::views {

namespace {

// Main and cross axis views of the geometry values, so one algorithm serves
// both orientations.
struct Span {
  // Left or top; trailing is right or bottom. Nothing here mirrors for right-to-left text.
  int32_t leading = 0;
  int32_t trailing = 0;
};

int32_t Main(LayoutOrientation o, const ui::Size& s) {
  return o == LayoutOrientation::kHorizontal ? s.width() : s.height();
}
int32_t Cross(LayoutOrientation o, const ui::Size& s) {
  return o == LayoutOrientation::kHorizontal ? s.height() : s.width();
}
Span MainSpan(LayoutOrientation o, const ui::Insets& i) {
  return o == LayoutOrientation::kHorizontal ? Span{i.left(), i.right()} : Span{i.top(), i.bottom()};
}
Span CrossSpan(LayoutOrientation o, const ui::Insets& i) {
  return o == LayoutOrientation::kHorizontal ? Span{i.top(), i.bottom()} : Span{i.left(), i.right()};
}
std::optional<int32_t> MainBound(LayoutOrientation o, const SizeBounds& b) {
  return o == LayoutOrientation::kHorizontal ? b.width : b.height;
}
std::optional<int32_t> CrossBound(LayoutOrientation o, const SizeBounds& b) {
  return o == LayoutOrientation::kHorizontal ? b.height : b.width;
}
// Turns axis values back into x and y. Vertically, main position 10, cross position 4, main size
// 30 and cross size 20 give x 4, y 10, width 20, height 30.
ui::Rect MakeRect(LayoutOrientation o, int32_t main_pos, int32_t cross_pos, int32_t main_size,
                  int32_t cross_size) {
  return o == LayoutOrientation::kHorizontal ? ui::Rect(main_pos, cross_pos, main_size, cross_size)
                                             : ui::Rect(cross_pos, main_pos, cross_size, main_size);
}
ui::Size MakeSize(LayoutOrientation o, int32_t main, int32_t cross) {
  return o == LayoutOrientation::kHorizontal ? ui::Size(main, cross) : ui::Size(cross, main);
}

}  // namespace

bool LayoutManager::IsChildIncludedInLayout(const View* child) { return child->GetVisible(); }

// Works from a finished proposal held in a local, so changes to the child list while bounds are
// being set cannot disturb the iteration.
void LayoutManager::Layout(View* host) {
  const ProposedLayout layout = CalculateProposedLayout(SizeBounds(host->size()));
  for (const ChildLayout& entry : layout.child_layouts) {
    // Only the host's current children: an entry may name a view that was
    // never a child or has been removed meanwhile. GetIndexOf compares the
    // pointer without touching the view.
    if (!host->GetIndexOf(entry.child_view)) continue;
    // Taken anew before each SetBoundsRect, in case that call ends the host's life. The check
    // after it must stay ahead of the next use of host.
    base::WeakPtr<View> host_alive = host->GetWeakPtr();
    // A child with no room gets an empty rect at its place instead of having its visibility
    // changed, so IsChildIncludedInLayout still counts it next time and it can come back when
    // there is room.
    const ui::Rect bounds =
        entry.visible ? entry.bounds : ui::Rect(entry.bounds.origin(), ui::Size());
    entry.child_view->SetBoundsRect(bounds);
    if (!host_alive) return;
  }
}

ui::Size LayoutManager::GetPreferredSize(const View* host) const {
  return GetPreferredSize(host, SizeBounds());
}

// The view argument is not used; the computation reads host(), so Installed must have run first.
// In the managers below a fixed bound comes back unchanged in host_size, and only an open one is
// computed from the children.
ui::Size LayoutManager::GetPreferredSize(const View*, const SizeBounds& bounds) const {
  return CalculateProposedLayout(bounds).host_size;
}

ui::Size LayoutManager::GetMinimumSize(const View*) const {
  return CalculateProposedLayout(SizeBounds(0, 0)).host_size;
}

// The width is fixed and the height left open, so the height is the one the manager computes from
// its children.
int32_t LayoutManager::GetPreferredHeightForWidth(const View*, int32_t width) const {
  return CalculateProposedLayout(SizeBounds(width, std::nullopt)).host_size.height();
}

// Fill ----------------------------------------------------------------------

ProposedLayout FillLayout::CalculateProposedLayout(const SizeBounds& bounds) const {
  ProposedLayout layout;
  const View* h = host();
  if (!h) return layout;
  const ui::Insets& insets = h->GetInsets();
  // The host must hold the largest child in each axis separately. Children of 30x20 and 50x10 with
  // insets of 5 on every side give 60x30 when both bounds are open.
  int32_t width = 0, height = 0;
  for (View* child : h->children()) {
    if (!IsChildIncludedInLayout(child)) continue;
    const ui::Size preferred = child->GetPreferredSize();
    width = std::max(width, preferred.width());
    height = std::max(height, preferred.height());
  }
  layout.host_size = ui::Size(bounds.width.value_or(ui::ClampAdd(width, insets.width())),
                              bounds.height.value_or(ui::ClampAdd(height, insets.height())));
  // Child entries need a definite contents rect, so they are made only when both axes are fixed. A
  // query with an open axis gets host_size alone.
  if (bounds.width && bounds.height) {
    const ui::Rect contents(insets.left(), insets.top(), layout.host_size.width() - insets.width(),
                            layout.host_size.height() - insets.height());
    for (View* child : h->children()) {
      if (!IsChildIncludedInLayout(child)) continue;
      layout.child_layouts.push_back({child, true, contents});
    }
  }
  return layout;
}

// Box -----------------------------------------------------------------------

void BoxLayout::SetFlexForView(const View* view, int32_t flex) { flex_[view] = flex < 0 ? 0 : flex; }

// An entry of 0 differs from no entry: it keeps the view at its preferred size even when
// default_flex_ is positive. The pointer serves only as a key and is not dereferenced.
int32_t BoxLayout::GetFlexForView(const View* view) const {
  auto it = flex_.find(view);
  return it == flex_.end() ? default_flex_ : it->second;
}

ProposedLayout BoxLayout::CalculateProposedLayout(const SizeBounds& bounds) const {
  ProposedLayout layout;
  const View* h = host();
  if (!h) return layout;
  const LayoutOrientation o = orientation_;
  // The host's own insets and the inside border add up on each side, and both are taken off before
  // any child gets space.
  const ui::Insets insets = [&] {
    ui::Insets i = h->GetInsets();
    return ui::Insets::TLBR(i.top() + inside_border_.top(), i.left() + inside_border_.left(),
                            i.bottom() + inside_border_.bottom(), i.right() + inside_border_.right());
  }();
  const Span main_insets = MainSpan(o, insets);
  const Span cross_insets = CrossSpan(o, insets);

  std::vector<View*> children;
  for (View* child : h->children()) {
    if (IsChildIncludedInLayout(child)) children.push_back(child);
  }
  // Main-axis sums are kept in 64 bits, so many large children cannot overflow them; values are
  // clamped to 32 bits only when sizes and rects are built.
  std::vector<int64_t> sizes;
  int64_t total = 0;
  int32_t cross_max = 0;
  for (View* child : children) {
    const ui::Size preferred = child->GetPreferredSize();
    sizes.push_back(Main(o, preferred));
    total += Main(o, preferred);
    cross_max = std::max(cross_max, Cross(o, preferred));
  }
  // One gap fewer than there are children. The empty case is separate because size() - 1 is
  // unsigned and would wrap around at zero.
  const int64_t spacing = children.empty() ? 0 : int64_t{spacing_} * int64_t(children.size() - 1);
  const int64_t content_main = total + spacing;
  const int64_t preferred_main = content_main + main_insets.leading + main_insets.trailing;
  // The minimum applies to the content, so the insets are added on top of it below.
  cross_max = std::max(cross_max, minimum_cross_axis_size_);

  const std::optional<int32_t> main_bound = MainBound(o, bounds);
  const std::optional<int32_t> cross_bound = CrossBound(o, bounds);
  const int32_t host_main = main_bound.value_or(ui::ClampToInt(double(preferred_main)));
  const int32_t host_cross =
      cross_bound.value_or(ui::ClampAdd(cross_max, cross_insets.leading + cross_insets.trailing));
  layout.host_size = MakeSize(o, host_main, host_cross);

  // Free space (or a shortage) goes to the flexing children by weight.
  const int64_t available = int64_t{host_main} - main_insets.leading - main_insets.trailing;
  // Negative when the preferred sizes and the spacing do not fit.
  int64_t free = available - content_main;
  int64_t total_flex = 0;
  for (View* child : children) total_flex += GetFlexForView(child);
  if (main_bound && free != 0 && total_flex > 0) {
    if (free > 0) {
      int64_t given = 0, flex_seen = 0;
      for (size_t i = 0; i < children.size(); ++i) {
        const int32_t flex = GetFlexForView(children[i]);
        if (flex == 0) continue;
        flex_seen += flex;
        // Each share is the rounded running total minus what was already given, so the shares add
        // up to exactly free. With 10 to share among three weights of 1, the totals 3, 6 and 10
        // give 3, 3 and 4.
        const int64_t share = free * flex_seen / total_flex - given;  // no rounding drift
        given += share;
        sizes[i] += share;
      }
    } else {
      // Shrink the flexing children in proportion, none below its minimum;
      // what a child cannot give is asked of the others in further rounds.
      int64_t shortage = -free;
      // Two children of 50 with equal flex, minimums 40 and 0, and a shortage of 30: the first
      // round asks 15 of each but gets 10 and 15, and the second takes the last 5 from the other
      // child, leaving 40 and 30. Shortage that remains after the last round stays, and the
      // children then run past the content area.
      for (int round = 0; round < 8 && shortage > 0; ++round) {
        int64_t weights = 0;
        for (size_t i = 0; i < children.size(); ++i) {
          const int32_t flex = GetFlexForView(children[i]);
          // Only children still above their minimum count. The test must match the one in the
          // cutting loop below, or flex_seen would not end at weights and the wants would not add
          // up to the shortage.
          if (flex > 0 && sizes[i] > Main(o, children[i]->GetMinimumSize())) weights += flex;
        }
        if (weights == 0) break;
        int64_t taken = 0, flex_seen = 0, cut_total = 0;
        for (size_t i = 0; i < children.size(); ++i) {
          const int32_t flex = GetFlexForView(children[i]);
          const int64_t minimum = Main(o, children[i]->GetMinimumSize());
          if (flex == 0 || sizes[i] <= minimum) continue;
          flex_seen += flex;
          const int64_t want = shortage * flex_seen / weights - taken;
          // Counts what was asked, not what was cut, so that the running total stays exact; the
          // difference is left in shortage for the next round.
          taken += want;
          const int64_t cut = std::min(want, sizes[i] - minimum);
          sizes[i] -= cut;
          cut_total += cut;
        }
        shortage -= cut_total;
        if (cut_total == 0) break;
      }
      free = -shortage;
    }
  }
  int64_t used = spacing;
  for (int64_t s : sizes) used += s;
  int64_t position = main_insets.leading;
  // Zero when the children overfill the host, so centred or end-aligned content starts at the
  // leading inset instead of moving in front of it.
  const int64_t leftover = std::max<int64_t>(0, available - used);
  if (main_bound) {
    if (main_alignment_ == MainAxisAlignment::kCenter) position += leftover / 2;
    if (main_alignment_ == MainAxisAlignment::kEnd) position += leftover;
  }
  const int32_t cross_space = host_cross - cross_insets.leading - cross_insets.trailing;
  for (size_t i = 0; i < children.size(); ++i) {
    const int32_t preferred_cross = Cross(o, children[i]->GetPreferredSize());
    int32_t cross_size = cross_alignment_ == CrossAxisAlignment::kStretch
                             ? cross_space
                             : std::min(preferred_cross, std::max(cross_space, 0));
    int32_t cross_pos = cross_insets.leading;
    // With 50 of cross space and a preferred size of 20, centring moves the child 15 past the
    // leading inset.
    if (cross_alignment_ == CrossAxisAlignment::kCenter) cross_pos += (cross_space - cross_size) / 2;
    if (cross_alignment_ == CrossAxisAlignment::kEnd) cross_pos += cross_space - cross_size;
    layout.child_layouts.push_back(
        {children[i], true,
         MakeRect(o, ui::ClampToInt(double(position)), cross_pos,
                  ui::ClampToInt(double(sizes[i])), cross_size)});
    position += sizes[i] + spacing_;
  }
  return layout;
}

// Flex ----------------------------------------------------------------------

ProposedLayout FlexLayout::CalculateProposedLayout(const SizeBounds& bounds) const {
  ProposedLayout layout;
  const View* h = host();
  if (!h) return layout;
  const LayoutOrientation o = orientation_;

  // Working values for one child. The size starts at minimum, grows to preferred and goes beyond
  // it only if unbounded is set; with an open main bound it is simply preferred.
  struct Item {
    View* view;
    Span main_margin;
    Span cross_margin;
    int64_t preferred;
    int64_t minimum;
    bool unbounded;
    int32_t order;
    int32_t weight;
    int64_t size;
    LayoutAlignment cross_alignment;
  };
  std::vector<Item> items;
  for (View* child : h->children()) {
    if (!IsChildIncludedInLayout(child)) continue;
    const ui::Size preferred = child->GetPreferredSize();
    const auto& spec = child->flex_specification();
    // Without a flex rule the minimum equals the preferred size and unbounded is false, so neither
    // pass below can change such a child.
    Item item{child, {}, {}, Main(o, preferred), Main(o, preferred), false, 0, 0, 0, cross_alignment_};
    const ui::Insets margins = child->margins().value_or(default_child_margins_);
    item.main_margin = MainSpan(o, margins);
    item.cross_margin = CrossSpan(o, margins);
    if (spec) {
      if (spec->minimum == MinimumFlexSizeRule::kScaleToMinimum) {
        // Capped at the preferred size, because a larger minimum would make the growth step below
        // compute a negative amount.
        item.minimum = std::min<int64_t>(item.preferred, Main(o, child->GetMinimumSize()));
      } else if (spec->minimum == MinimumFlexSizeRule::kScaleToZero) {
        item.minimum = 0;
      }
      item.unbounded = spec->maximum == MaximumFlexSizeRule::kUnbounded;
      item.order = spec->order;
      item.weight = spec->weight;
      if (spec->cross_alignment) item.cross_alignment = *spec->cross_alignment;
    }
    items.push_back(item);
  }
  if (ignore_default_main_margins_ && !items.empty()) {
    // First and last are meant among the visible children, so hiding an end child passes the rule
    // to its neighbour. Margins set on the view itself are kept, even when they are zero.
    if (!items.front().view->margins()) items.front().main_margin.leading = 0;
    if (!items.back().view->margins()) items.back().main_margin.trailing = 0;
  }

  // The edges: interior margin, with the host's insets either part of it
  // (collapsing with the children's margins) or taken off beforehand.
  const ui::Insets& host_insets = h->GetInsets();
  Span main_edge = MainSpan(o, interior_margin_);
  Span cross_edge = CrossSpan(o, interior_margin_);
  Span main_outer = MainSpan(o, host_insets);
  Span cross_outer = CrossSpan(o, host_insets);
  // Once the insets are merged into the edges, the outer spans are cleared so they are not counted
  // twice. With collapsing, an interior margin of 4, an inset of 6 and a child margin of 8 give
  // max(10, 8) = 10 when merged, and 6 + max(4, 8) = 14 otherwise.
  if (include_host_insets_) {
    main_edge = {main_edge.leading + main_outer.leading, main_edge.trailing + main_outer.trailing};
    cross_edge = {cross_edge.leading + cross_outer.leading,
                  cross_edge.trailing + cross_outer.trailing};
    main_outer = cross_outer = Span{};
  }
  auto join = [&](int64_t a, int64_t b) { return collapse_margins_ ? std::max(a, b) : a + b; };

  // Gaps along the main axis: before each child, and after the last one.
  std::vector<int64_t> gaps;
  // Each gap sits before the child of the same index, and the placement loop at the end relies on
  // that pairing.
  for (size_t i = 0; i < items.size(); ++i) {
    gaps.push_back(i == 0 ? join(main_edge.leading, items[i].main_margin.leading)
                          : join(items[i - 1].main_margin.trailing, items[i].main_margin.leading));
  }
  // With no children there is nothing to collapse against, so both edges count in full.
  const int64_t tail = items.empty() ? int64_t{main_edge.leading} + main_edge.trailing
                                     : join(items.back().main_margin.trailing, main_edge.trailing);
  const int64_t margins_total =
      std::accumulate(gaps.begin(), gaps.end(), int64_t{0}) + tail + main_outer.leading +
      main_outer.trailing;

  int64_t preferred_total = 0;
  for (const Item& item : items) preferred_total += item.preferred;

  const std::optional<int32_t> main_bound = MainBound(o, bounds);
  if (!main_bound) {
    for (Item& item : items) item.size = item.preferred;
  } else {
    // Everyone starts at the minimum; the rest is handed out by order, and
    // within an order in allocation order, first up to the preferred
    // sizes, then beyond them to the children that may grow.
    int64_t remaining = int64_t{*main_bound} - margins_total;
    for (Item& item : items) {
      item.size = item.minimum;
      remaining -= item.minimum;
    }
    // Holds indices so that items itself stays in child order, which the gaps and the placement
    // need.
    std::vector<size_t> sequence(items.size());
    std::iota(sequence.begin(), sequence.end(), size_t{0});
    // Reversing must come before the stable sort, which keeps the reversed order among equals.
    // Orders 1, 2, 1 give the index sequence 2, 0, 1.
    if (allocation_order_ == FlexAllocationOrder::kReverse) {
      std::reverse(sequence.begin(), sequence.end());
    }
    std::stable_sort(sequence.begin(), sequence.end(),
                     [&](size_t a, size_t b) { return items[a].order < items[b].order; });
    // Earlier children are filled up first: with 30 remaining and two children each 20 short of
    // their preferred size, the first gets 20 and the second 10.
    for (size_t index : sequence) {
      if (remaining <= 0) break;
      Item& item = items[index];
      const int64_t grow = std::min(item.preferred - item.size, remaining);
      item.size += grow;
      remaining -= grow;
    }
    // Space is left here only once every child has its preferred size. Each step takes a run of
    // equal order, and the first run with a positive weight total uses up everything.
    for (size_t start = 0; start < sequence.size() && remaining > 0;) {
      size_t end = start;
      while (end < sequence.size() && items[sequence[end]].order == items[sequence[start]].order) {
        ++end;
      }
      int64_t weights = 0;
      for (size_t k = start; k < end; ++k) {
        if (items[sequence[k]].unbounded) weights += items[sequence[k]].weight;
      }
      if (weights > 0) {
        int64_t given = 0, seen = 0;
        for (size_t k = start; k < end; ++k) {
          Item& item = items[sequence[k]];
          if (!item.unbounded || item.weight == 0) continue;
          seen += item.weight;
          // Running totals again keep the sum exact: 50 shared by weights 1 and 3 gives 12 and 38.
          const int64_t share = remaining * seen / weights - given;
          given += share;
          item.size += share;
        }
        remaining = 0;
      }
      start = end;
    }
  }

  int64_t used = margins_total;
  for (const Item& item : items) used += item.size;
  // Starts at the outer inset only, as the interior margin is already part of the first gap.
  int64_t position = main_outer.leading;
  if (main_bound && used < *main_bound) {
    const int64_t leftover = *main_bound - used;
    // Leftover space exists only when no child could take it. Alignments other than kCenter and
    // kEnd leave the children at the start.
    if (main_alignment_ == LayoutAlignment::kCenter) position += leftover / 2;
    if (main_alignment_ == LayoutAlignment::kEnd) position += leftover;
  }

  // Cross axis.
  int32_t cross_content = 0;
  // The child that needs the most room, with its own margins joined to the edges, sets the cross
  // size. The minimum is applied before the outer insets are added.
  for (const Item& item : items) {
    const int64_t c = int64_t{Cross(o, item.view->GetPreferredSize())} +
                      join(cross_edge.leading, item.cross_margin.leading) +
                      join(item.cross_margin.trailing, cross_edge.trailing);
    cross_content = std::max(cross_content, ui::ClampToInt(double(c)));
  }
  if (items.empty()) cross_content = cross_edge.leading + cross_edge.trailing;
  cross_content = std::max(cross_content, minimum_cross_axis_size_);
  const std::optional<int32_t> cross_bound = CrossBound(o, bounds);
  const int32_t host_cross =
      cross_bound.value_or(ui::ClampAdd(cross_content, cross_outer.leading + cross_outer.trailing));
  const int32_t host_main = main_bound.value_or(ui::ClampToInt(double(used)));
  layout.host_size = MakeSize(o, host_main, host_cross);

  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    position += gaps[i];
    const int64_t lead = join(cross_edge.leading, item.cross_margin.leading);
    const int64_t trail = join(item.cross_margin.trailing, cross_edge.trailing);
    // Never negative, so a host too narrow for the margins gives children a zero cross size.
    const int64_t space =
        std::max<int64_t>(0, int64_t{host_cross} - cross_outer.leading - cross_outer.trailing -
                                 lead - trail);
    const int64_t preferred_cross = Cross(o, item.view->GetPreferredSize());
    int64_t cross_size = item.cross_alignment == LayoutAlignment::kStretch
                             ? space
                             : std::min(preferred_cross, space);
    int64_t cross_pos = cross_outer.leading + lead;
    if (item.cross_alignment == LayoutAlignment::kCenter) cross_pos += (space - cross_size) / 2;
    if (item.cross_alignment == LayoutAlignment::kEnd) cross_pos += space - cross_size;
    // A child squeezed to zero is reported as not visible, while one that prefers zero has lost
    // nothing and stays visible.
    const bool visible = item.size > 0 || item.preferred == 0;
    layout.child_layouts.push_back(
        {item.view, visible,
         MakeRect(o, ui::ClampToInt(double(position)), ui::ClampToInt(double(cross_pos)),
                  ui::ClampToInt(double(item.size)), ui::ClampToInt(double(cross_size)))});
    // Only the size is added, since the next gap is added at the top of the loop. The gaps were
    // fixed before the sizes, so a child squeezed to zero still takes up its margins.
    position += item.size;
  }
  return layout;
}

}  // namespace platform::views
