// An integer 2-D region: any set of pixels that rectangles can build with
// union and difference. It is kept in one canonical form (horizontal bands
// from top to bottom, each a sorted list of disjoint spans, touching bands
// with the same spans merged), so two regions covering the same pixels
// compare equal and list the same rectangles however they were built.
//
// Edges are those of Rect: left and top inclusive, right and bottom
// exclusive, right and bottom saturated to the 32-bit range.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ui/geometry.h"

namespace platform::ui {

class Region {
 public:
  Region() = default;
  explicit Region(const Rect& rect) { Union(rect); }

  void Union(const Rect& rect);
  void Union(const Region& other);
  void Subtract(const Rect& rect);
  void Subtract(const Region& other);
  void Intersect(const Region& other);

  bool IsEmpty() const { return bands_.empty(); }
  bool Contains(const Point& point) const;
  // The smallest rectangle holding the whole region; empty for an empty
  // region.
  Rect GetBounds() const;
  // The region as disjoint rectangles, band by band from the top, each band
  // from the left.
  std::vector<Rect> GetRects() const;

  bool operator==(const Region&) const = default;

 private:
  struct Span {
    int32_t left = 0;
    int32_t right = 0;
    bool operator==(const Span&) const = default;
  };
  struct Band {
    int32_t top = 0;
    int32_t bottom = 0;
    std::vector<Span> spans;
    bool operator==(const Band&) const = default;
  };
  enum class Op { kUnion, kSubtract, kIntersect };

  static Region FromRect(const Rect& rect);
  void Combine(const Region& other, Op op);
  static const std::vector<Span>* SpansAt(const std::vector<Band>& bands, int32_t y);
  static std::vector<Span> CombineSpans(const std::vector<Span>* a, const std::vector<Span>* b,
                                        Op op);

  std::vector<Band> bands_;
};

}  // namespace platform::ui
