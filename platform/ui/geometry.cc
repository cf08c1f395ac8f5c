/*
 * Keeps geometry arithmetic within 32 bits: floating values are made whole and then limited,
 * integer sums are taken in 64 bits and then limited, and insets and rectangle rounding build on
 * those two.
 */
#include "platform/ui/geometry.h"

#include <cmath>

namespace platform::ui {
namespace {

constexpr double kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kIntMax = std::numeric_limits<int32_t>::max();

// `value` is already a whole number (or NaN or an infinity).
int32_t SaturateWhole(double value) {
  // NaN must go first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  if (value <= kIntMin) return std::numeric_limits<int32_t>::min();
  if (value >= kIntMax) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

int32_t Saturate(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t ClampToInt(double value) { return SaturateWhole(std::trunc(value)); }
int32_t ClampRound(double value) { return SaturateWhole(std::round(value)); }
int32_t ClampFloor(double value) { return SaturateWhole(std::floor(value)); }
int32_t ClampCeil(double value) { return SaturateWhole(std::ceil(value)); }

int32_t ClampAdd(int32_t a, int32_t b) { return Saturate(int64_t{a} + b); }
int32_t ClampSub(int32_t a, int32_t b) { return Saturate(int64_t{a} - b); }

std::string Point::ToString() const { return std::to_string(x) + "," + std::to_string(y); }

std::string Size::ToString() const {
  return std::to_string(width_) + "x" + std::to_string(height_);
}

std::string Rect::ToString() const { return origin_.ToString() + " " + size_.ToString(); }

// The right edge follows from the rounded parts: x 0.4 and width 1.2 give 0 and 1, so right() is
// 1, though 1.6 would round to 2.
Rect ToRoundedRect(const RectF& rect) {
  return Rect(ClampRound(rect.x()), ClampRound(rect.y()), ClampRound(rect.width()),
              ClampRound(rect.height()));
}

Insets Insets::TLBR(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  Insets insets;
  insets.set_top(top);
  insets.set_left(left);
  insets.set_bottom(bottom);
  insets.set_right(right);
  return insets;
}

// Storing bottom_ again trims it to the new top; a later, smaller top does not bring the trimmed
// part back.
void Insets::set_top(int32_t top) {
  top_ = top;
  set_bottom(bottom_);
}

void Insets::set_left(int32_t left) {
  left_ = left;
  set_right(right_);
}

// With top_ at 2147483647 and bottom 10, the sum saturates at 2147483647 and taking top_ off
// leaves 0.
void Insets::set_bottom(int32_t bottom) { bottom_ = ClampSub(ClampAdd(top_, bottom), top_); }

void Insets::set_right(int32_t right) { right_ = ClampSub(ClampAdd(left_, right), left_); }

}  // namespace platform::ui
