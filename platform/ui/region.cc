/*
 * Does set arithmetic on pixels by cutting both operands at every edge either of them has. Combine
 * cuts the plane into horizontal strips, SpansAt finds what each operand covers in a strip, and
 * CombineSpans repeats the cutting along x and applies the operation piece by piece. Neighbours
 * that come out alike are joined again at both levels, which the defaulted equality relies on.
 * Rectangles are first turned into regions of one band, so there is a single path for all
 * operations.
 */
#include "platform/ui/region.h"

#include <algorithm>
#include <utility>

namespace platform::ui {
namespace {

template <typename T>
void SortUnique(std::vector<T>* values) {
  std::sort(values->begin(), values->end());
  // std::unique drops only adjacent duplicates, hence the sort before it.
  values->erase(std::unique(values->begin(), values->end()), values->end());
}

}  // namespace

void Region::Union(const Rect& rect) { Union(Region::FromRect(rect)); }
void Region::Union(const Region& other) { Combine(other, Op::kUnion); }
void Region::Subtract(const Rect& rect) { Subtract(Region::FromRect(rect)); }
void Region::Subtract(const Region& other) { Combine(other, Op::kSubtract); }
void Region::Intersect(const Region& other) { Combine(other, Op::kIntersect); }

Region Region::FromRect(const Rect& rect) {
  // A rectangle without width or height gives a region with no bands, so no empty span or band is
  // ever stored.
  Region region;
  // right() and bottom() saturate, so a rectangle at the end of the range
  // may lose its last pixels but never wraps around.
  if (rect.x() < rect.right() && rect.y() < rect.bottom())
    region.bands_.push_back({rect.y(), rect.bottom(), {{rect.x(), rect.right()}}});
  return region;
}

bool Region::Contains(const Point& point) const {
  const std::vector<Span>* spans = SpansAt(bands_, point.y);
  if (!spans) return false;
  return std::any_of(spans->begin(), spans->end(), [&](const Span& span) {
    return span.left <= point.x && point.x < span.right;
  });
}

Rect Region::GetBounds() const {
  if (bands_.empty()) return Rect();
  // Spans are sorted within a band, so its first left and last right are its extremes; across
  // bands those still have to be compared.
  int32_t left = bands_.front().spans.front().left;
  int32_t right = bands_.front().spans.back().right;
  for (const Band& band : bands_) {
    left = std::min(left, band.spans.front().left);
    right = std::max(right, band.spans.back().right);
  }
  const int32_t top = bands_.front().top;
  const int32_t bottom = bands_.back().bottom;
  // Edges come from saturated rectangles, so the differences fit unless the
  // region spans more than the 32-bit range; then the size saturates.
  return Rect(left, top, ClampSub(right, left), ClampSub(bottom, top));
}

std::vector<Rect> Region::GetRects() const {
  std::vector<Rect> rects;
  for (const Band& band : bands_) {
    for (const Span& span : band.spans)
      rects.emplace_back(span.left, band.top, ClampSub(span.right, span.left),
                         ClampSub(band.bottom, band.top));
  }
  return rects;
}

const std::vector<Region::Span>* Region::SpansAt(const std::vector<Band>& bands, int32_t y) {
  // Finds the first band that ends below y, then checks that it has begun. With bands 0-10 and
  // 20-30, y = 10 skips the first, whose bottom is exclusive, and lands in the gap before the
  // second: null.
  auto it = std::upper_bound(bands.begin(), bands.end(), y,
                             [](int32_t value, const Band& band) { return value < band.bottom; });
  if (it == bands.end() || y < it->top) return nullptr;
  return &it->spans;
}

std::vector<Region::Span> Region::CombineSpans(const std::vector<Span>* a,
                                               const std::vector<Span>* b, Op op) {
  static const std::vector<Span> kNone;
  if (!a) a = &kNone;
  if (!b) b = &kNone;
  std::vector<int32_t> xs;
  for (const std::vector<Span>* list : {a, b}) {
    for (const Span& span : *list) {
      xs.push_back(span.left);
      xs.push_back(span.right);
    }
  }
  SortUnique(&xs);
  auto inside = [](const std::vector<Span>& spans, int32_t x) {
    return std::any_of(spans.begin(), spans.end(),
                       [x](const Span& span) { return span.left <= x && x < span.right; });
  };
  std::vector<Span> result;
  // No edge lies inside a piece, so testing its left end decides all of it. Subtracting 3-5 from
  // 0-10 gives the cuts 0, 3, 5, 10; the middle piece drops out and 0-3 and 5-10 remain.
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const bool in_a = inside(*a, xs[i]);
    const bool in_b = inside(*b, xs[i]);
    bool in = false;
    switch (op) {
      case Op::kUnion: in = in_a || in_b; break;
      case Op::kSubtract: in = in_a && !in_b; break;
      case Op::kIntersect: in = in_a && in_b; break;
    }
    if (!in) continue;
    if (!result.empty() && result.back().right == xs[i])
      result.back().right = xs[i + 1];
    else
      result.push_back({xs[i], xs[i + 1]});
  }
  return result;
}

void Region::Combine(const Region& other, Op op) {
  std::vector<int32_t> ys;
  for (const std::vector<Band>* bands : {&std::as_const(bands_), &other.bands_}) {
    for (const Band& band : *bands) {
      ys.push_back(band.top);
      ys.push_back(band.bottom);
    }
  }
  SortUnique(&ys);
  // Built apart from bands_, because SpansAt returns pointers into the old bands; this also lets a
  // region be combined with itself.
  std::vector<Band> result;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    std::vector<Span> spans = CombineSpans(SpansAt(bands_, ys[i]), SpansAt(other.bands_, ys[i]), op);
    if (spans.empty()) continue;
    // Bands that touch and have equal spans become one: 0-10 over 10-15 with the same spans is
    // stored as 0-15.
    if (!result.empty() && result.back().bottom == ys[i] && result.back().spans == spans)
      result.back().bottom = ys[i + 1];
    else
      result.push_back({ys[i], ys[i + 1], std::move(spans)});
  }
  bands_ = std::move(result);
}

}  // namespace platform::ui
