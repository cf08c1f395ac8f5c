// Plain geometry values: integer and floating points, sizes, rectangles and
// insets, and the conversions from floating values to integers that every
// caller must use, because a plain cast of NaN, an infinity or a value
// beyond the 32-bit range is undefined behaviour.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace platform::ui {

// Floating values to signed 32-bit integers: NaN gives 0, values beyond the
// range (infinities included) give the nearest limit.
int32_t ClampToInt(double value);  // toward zero
int32_t ClampRound(double value);  // to the nearest, halves away from zero
int32_t ClampFloor(double value);
int32_t ClampCeil(double value);
int32_t ClampAdd(int32_t a, int32_t b);
int32_t ClampSub(int32_t a, int32_t b);

struct Point {
  int32_t x = 0;
  int32_t y = 0;

  bool operator==(const Point&) const = default;
  std::string ToString() const;
};

struct PointF {
  float x = 0;
  float y = 0;

  bool operator==(const PointF&) const = default;
};

// Width and height are never negative: a negative value is stored as 0.
class Size {
 public:
  constexpr Size() = default;
  constexpr Size(int32_t width, int32_t height)
      : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height) {}

  constexpr int32_t width() const { return width_; }
  constexpr int32_t height() const { return height_; }
  void set_width(int32_t width) { width_ = width < 0 ? 0 : width; }
  void set_height(int32_t height) { height_ = height < 0 ? 0 : height; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0; }

  bool operator==(const Size&) const = default;
  std::string ToString() const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// A floating size keeps no side at or below kMinimumSide (NaN included):
// such a side is stored as 0, so that rounding noise never makes a size
// that is "almost empty" but not empty.
class SizeF {
 public:
  static constexpr float kMinimumSide = 8 * std::numeric_limits<float>::epsilon();

  constexpr SizeF() = default;
  constexpr SizeF(float width, float height) : width_(Clamp(width)), height_(Clamp(height)) {}

  constexpr float width() const { return width_; }
  constexpr float height() const { return height_; }

  bool operator==(const SizeF&) const = default;

 private:
  static constexpr float Clamp(float side) { return side > kMinimumSide ? side : 0; }

  float width_ = 0;
  float height_ = 0;
};

class Rect {
 public:
  constexpr Rect() = default;
  constexpr Rect(int32_t x, int32_t y, int32_t width, int32_t height)
      : origin_{x, y}, size_(width, height) {}
  constexpr Rect(Point origin, Size size) : origin_(origin), size_(size) {}

  int32_t x() const { return origin_.x; }
  int32_t y() const { return origin_.y; }
  int32_t width() const { return size_.width(); }
  int32_t height() const { return size_.height(); }
  // Saturating: a rectangle near the end of the range never overflows.
  int32_t right() const { return ClampAdd(origin_.x, size_.width()); }
  int32_t bottom() const { return ClampAdd(origin_.y, size_.height()); }
  const Point& origin() const { return origin_; }
  const Size& size() const { return size_; }
  bool IsEmpty() const { return size_.IsEmpty(); }

  bool operator==(const Rect&) const = default;
  std::string ToString() const;

 private:
  Point origin_;
  Size size_;
};

class RectF {
 public:
  constexpr RectF() = default;
  constexpr RectF(float x, float y, float width, float height)
      : origin_{x, y}, size_(width, height) {}

  float x() const { return origin_.x; }
  float y() const { return origin_.y; }
  float width() const { return size_.width(); }
  float height() const { return size_.height(); }
  const PointF& origin() const { return origin_; }
  const SizeF& size() const { return size_; }

  bool operator==(const RectF&) const = default;

 private:
  PointF origin_;
  SizeF size_;
};

// Each of x, y, width and height rounded on its own (ClampRound), so a
// rectangle given in whole numbers comes back exactly as given.
Rect ToRoundedRect(const RectF& rect);

// Edges of a border. top + bottom and left + right always fit in 32 bits:
// setting bottom or right stores the part of the value that does, so that
// code adding the edges together can never overflow.
class Insets {
 public:
  constexpr Insets() = default;
  static Insets TLBR(int32_t top, int32_t left, int32_t bottom, int32_t right);

  int32_t top() const { return top_; }
  int32_t left() const { return left_; }
  int32_t bottom() const { return bottom_; }
  int32_t right() const { return right_; }
  int32_t width() const { return left_ + right_; }
  int32_t height() const { return top_ + bottom_; }

  void set_top(int32_t top);
  void set_left(int32_t left);
  void set_bottom(int32_t bottom);
  void set_right(int32_t right);

  bool operator==(const Insets&) const = default;

 private:
  int32_t top_ = 0;
  int32_t left_ = 0;
  int32_t bottom_ = 0;
  int32_t right_ = 0;
};

}  // namespace platform::ui
