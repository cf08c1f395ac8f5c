// The values layout managers work with: size bounds, orientations,
// alignments, per-child flex rules and the proposed layout a manager
// computes before applying it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::views {

class View;

// An available size: each dimension a number of DIP, or unbounded.
struct SizeBounds {
  std::optional<int32_t> width;
  std::optional<int32_t> height;

  SizeBounds() = default;
  SizeBounds(std::optional<int32_t> w, std::optional<int32_t> h) : width(w), height(h) {}
  explicit SizeBounds(const ui::Size& size) : width(size.width()), height(size.height()) {}
  bool operator==(const SizeBounds&) const = default;
};

enum class LayoutOrientation : int32_t { kHorizontal = 0, kVertical = 1 };
enum class LayoutAlignment : int32_t {
  kStart = 0,
  kCenter = 1,
  kEnd = 2,
  kStretch = 3,
  kBaseline = 4,  // no text baselines here: placed as kStart
};
enum class FlexAllocationOrder : int32_t { kNormal = 0, kReverse = 1 };

// How small a flexing child may get along the main axis.
enum class MinimumFlexSizeRule : int32_t {
  kPreferred,       // never below its preferred size
  kScaleToMinimum,  // down to its minimum size (caption buttons: may shrink)
  kScaleToZero,     // down to nothing; hidden at zero
};
// How large it may get.
enum class MaximumFlexSizeRule : int32_t {
  kPreferred,  // never beyond its preferred size
  kUnbounded,  // takes any space given to it
};

// A child's flex rule in a flex layout. A child without one keeps its
// preferred size. Space is handed out by order (lower first), within an
// order by the layout's allocation order; space beyond the preferred sizes
// goes to the lowest order whose children can grow, shared by weight.
struct FlexSpecification {
  MinimumFlexSizeRule minimum = MinimumFlexSizeRule::kScaleToMinimum;
  MaximumFlexSizeRule maximum = MaximumFlexSizeRule::kPreferred;
  int32_t order = 1;
  int32_t weight = 1;
  std::optional<LayoutAlignment> cross_alignment;  // overrides the layout's

  FlexSpecification() = default;
  FlexSpecification(MinimumFlexSizeRule min, MaximumFlexSizeRule max) : minimum(min), maximum(max) {}
  FlexSpecification WithOrder(int32_t o) const {
    FlexSpecification s = *this;
    s.order = o;
    return s;
  }
  FlexSpecification WithWeight(int32_t w) const {
    FlexSpecification s = *this;
    s.weight = w < 0 ? 0 : w;
    return s;
  }
  bool operator==(const FlexSpecification&) const = default;
};

struct ChildLayout {
  View* child_view = nullptr;
  bool visible = true;
  ui::Rect bounds;  // in the host's coordinates
};

struct ProposedLayout {
  ui::Size host_size;
  std::vector<ChildLayout> child_layouts;
};

}  // namespace platform::views
